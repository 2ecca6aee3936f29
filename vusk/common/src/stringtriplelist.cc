// The three-string list over its message.
#include "vusk/common/inc/stringtriplelist.h"

#include "common/base/public/logging.h"
#include "common/keft/public/stringtripleproto.h"

namespace {

// Builds and reads an owned protobuf-style message of string triples, with a separate flag byte.
// Set replaces the whole message and the flag together, Clear drops both, and the three string
// getters go through Entry for the bounds check and then through PresentOrEmpty. An absent field
// and an index out of range therefore both read as an empty string.
GString PresentOrEmpty(const ProtoStringField& field) { return field.has() ? field.value() : GString(); }

}  // namespace

StringTripleList::~StringTripleList() { delete message_; }

// Every pointer in records must be non-null, as each is dereferenced unchecked. An empty records
// still allocates a message, so HasData is then true while Count is 0.
void StringTripleList::Set(const GVector<const StringTriple*>& records, uint8_t flag) {
  flag_ = flag;
  delete message_;
  message_ = new StringTripleListProto;
  for (const StringTriple* record : records) {
    StringTripleProto* entry = message_->AddEntry();
    entry->first.Set(record->first);
    entry->second.Set(record->second);
    entry->third.Set(record->third);
  }
}

bool StringTripleList::HasData() const { return message_ != nullptr; }

int StringTripleList::Count() const { return message_ == nullptr ? 0 : message_->entries.count(); }

void StringTripleList::Clear() {
  delete message_;
  message_ = nullptr;
  flag_ = 0;
}

// The returned pointer goes into message_, so it dies with the next Set or Clear.
const StringTripleProto* StringTripleList::Entry(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &message_->entries[index];
}

GString StringTripleList::GetFirst(int index) const {
  const StringTripleProto* entry = Entry(index);
  return entry == nullptr ? GString() : PresentOrEmpty(entry->first);
}

GString StringTripleList::GetSecond(int index) const {
  const StringTripleProto* entry = Entry(index);
  return entry == nullptr ? GString() : PresentOrEmpty(entry->second);
}

GString StringTripleList::GetThird(int index) const {
  const StringTripleProto* entry = Entry(index);
  return entry == nullptr ? GString() : PresentOrEmpty(entry->third);
}

uint8_t StringTripleList::GetValue() const { return flag_; }

void StringTripleList::CheckEmpty() const { KDASSERT(Count() == 0, "three-string list not empty"); }
