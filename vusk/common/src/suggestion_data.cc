// Suggestion data kinds: comparison, filtering against the typed query,
// cloning and the stored data and item forms; Suggestion and its vector.
#include "common/base/public/logging.h"
#include "vusk/common/inc/suggestservice.h"

namespace {

// Implements the suggestion kinds and the owning containers around them. Each data class decides
// how it compares, whether a typed query excludes it, and how it is stored; a Suggestion owns one
// data object and clones it when copied, and a SuggestionVector owns heap copies of its
// Suggestions. In storage an item is its kind, then a signature, then its strings, and the reader
// uses the kind to choose the class that consumes the rest.
int CompareStrings(const GString& a, const GString& b, bool by_locale) {
  return by_locale ? a.CompareIgnoreCaseLocale(b) : a.CompareIgnoreCase(b);
}

// "://" followed by the query, or "://www." followed by it.
bool AddressContainsHost(const GString& address, const GString& query) {
  GString plain = GString::FromUtf8("://");
  plain.Append(query);
  GString www = GString::FromUtf8("://www.");
  www.Append(query);
  return address.IndexOf(plain) >= 0 || address.IndexOf(www) >= 0;
}

}  // namespace

SuggestionData::~SuggestionData() {}

int SuggestionData::Compare(const SuggestionData& other) const {
  KDASSERT(kind_ == other.kind_);
  return CompareStrings(text_, other.text_, ComparesByLocale());
}

int SuggestionData::CompareIgnoreCase(const SuggestionData& other) const {
  KDASSERT(kind_ == other.kind_);
  return text_.CompareIgnoreCase(other.text_);
}

void SuggestionData::Write(DataWriter* writer) const {
  writer->WriteUint32(Signature());
  writer->WriteUtf(text_);
}

bool SuggestionData::Read(DataReader* reader) {
  // The signature is consumed even when it does not match; the text is then left unread and text_
  // keeps its value.
  uint32_t signature = reader->ReadUint32();
  if (signature != Signature()) {
    LogWarningIfEnabled(SignatureWarning(), static_cast<int32_t>(signature));
    return false;
  }
  text_ = reader->ReadUtf();
  return true;
}

SuggestionData* TextSuggestionData::Clone() const { return new TextSuggestionData(kind_, text_); }

bool TextSuggestionData::ExcludedBy(const GString& query) const {
  // Only the text is lowered, so query must already be lower case to match. "Pizza" stays for
  // "piz" but is excluded for "pizza", where it would add nothing to what was typed.
  GString lower = text_.ToLower();
  return !lower.StartsWith(query) || lower.Equals(query);
}

const char* TextSuggestionData::SignatureWarning() const { return "Unknown text suggestion data signature '%d'"; }

SuggestionData* NavSuggestionData::Clone() const { return new NavSuggestionData(text_, title_); }

bool NavSuggestionData::ExcludedBy(const GString& query) const {
  // Either match is enough to keep the item: a title beginning with the query, or an address whose
  // host does.
  return !title_.ToLower().StartsWith(query) && !AddressContainsHost(text_, query);
}

int NavSuggestionData::Compare(const SuggestionData& other) const {
  KDASSERT(kind_ == other.kind());
  // The cast relies on both sides having the same kind, which Suggestion::Compare establishes
  // before it calls here.
  const NavSuggestionData& nav = static_cast<const NavSuggestionData&>(other);
  // The address only breaks ties: titles "Pizza" and "pizza" compare equal without case, so their
  // addresses decide the order.
  int by_title = title_.CompareIgnoreCaseLocale(nav.title_);
  return by_title != 0 ? by_title : text_.CompareIgnoreCaseLocale(nav.text_);
}

int NavSuggestionData::CompareIgnoreCase(const SuggestionData& other) const {
  KDASSERT(kind_ == other.kind());
  const NavSuggestionData& nav = static_cast<const NavSuggestionData&>(other);
  int by_title = title_.CompareIgnoreCase(nav.title_);
  return by_title != 0 ? by_title : text_.CompareIgnoreCase(nav.text_);
}

void NavSuggestionData::Write(DataWriter* writer) const {
  // The base part must come first, because Read checks the signature before it takes the title.
  SuggestionData::Write(writer);
  writer->WriteUtf(title_);
}

bool NavSuggestionData::Read(DataReader* reader) {
  if (!SuggestionData::Read(reader)) return false;
  title_ = reader->ReadUtf();
  return true;
}

const char* NavSuggestionData::SignatureWarning() const { return "Unknown nav suggestion data signature '%d'"; }

SuggestionData* BrnqSuggestionData::Clone() const { return new BrnqSuggestionData(text_); }

const char* BrnqSuggestionData::SignatureWarning() const { return "Unknown BRNQ data signature '%d'"; }

SuggestionData* LocalAdSuggestionData::Clone() const { return new LocalAdSuggestionData(text_); }

const char* LocalAdSuggestionData::SignatureWarning() const { return "Unknown Local Ad data signature '%d'"; }

SuggestionData* ZorapSuggestionData::Clone() const { return new ZorapSuggestionData(text_); }

// Unlike the text kinds, the text is compared without lowering, and one equal to the query is
// kept.
bool ZorapSuggestionData::ExcludedBy(const GString& query) const { return !text_.StartsWith(query); }

const char* ZorapSuggestionData::SignatureWarning() const { return "Unknown Zorap data signature '%d'"; }

void WriteSuggestionItem(const SuggestionData& data, DataWriter* writer) {
  // Written ahead of the data because ReadSuggestionData needs the kind before it can create the
  // object to read into.
  writer->WriteUint32(static_cast<uint32_t>(data.kind()));
  data.Write(writer);
}

// Listings and ads are read back like the other kinds written, so that a
// list of items holding one of them stays readable past it.
SuggestionData* ReadSuggestionData(DataReader* reader) {
  KDASSERT(reader != nullptr);
  int32_t kind = static_cast<int32_t>(reader->ReadUint32());
  SuggestionData* data = nullptr;
  switch (kind) {
    case kSuggestionQuery:
    case kSuggestionFixedText:
      // One class serves both kinds, so the kind just read is passed on to keep them apart.
      data = new TextSuggestionData(kind, GString());
      break;
    case kSuggestionNav:
      data = new NavSuggestionData(GString(), GString());
      break;
    case kSuggestionBrnq:
      data = new BrnqSuggestionData(GString());
      break;
    case kSuggestionLocalAd:
      data = new LocalAdSuggestionData(GString());
      break;
    case kSuggestionZorap:
      data = new ZorapSuggestionData(GString());
      break;
    default:
      if (LogLevel() >= kLogLevelError) LogError("Unknown item type %d read", kind);
      KDEXPECT(false);
      // Only the kind has been consumed at this point, so the reader stands at the start of the
      // unknown item's data. In the other cases the caller receives a new object to delete.
      return nullptr;
  }
  data->Read(reader);
  return data;
}

Suggestion::Suggestion(int32_t kind, const GString& text, double score, const GString& tag,
                       SuggestProvider* provider)
    : score_(score), tag_(tag), provider_(provider), data_(new TextSuggestionData(kind, text)) {}

// Assignment ends in Set, which deletes the old data_, so data_ must already be null when this
// body runs.
Suggestion::Suggestion(const Suggestion& other) { *this = other; }

Suggestion& Suggestion::operator=(const Suggestion& other) {
  if (this != &other) {
    Set(other.score_, other.tag_, other.provider_, other.aux_number_, other.aux_text_, other.cache_flag_,
        other.data_);
  }
  return *this;
}

Suggestion::~Suggestion() { delete data_; }

void Suggestion::Set(double score, const GString& tag, SuggestProvider* provider, int32_t aux_number,
                     const GString& aux_text, int32_t cache_flag, const SuggestionData* data) {
  // Cloned before the delete, since data may point to this object's own data_. A null data is
  // accepted, but GetType, GetText and Compare must not be called afterwards.
  SuggestionData* copy = data == nullptr ? nullptr : data->Clone();
  delete data_;
  data_ = copy;
  score_ = score;
  tag_ = tag;
  provider_ = provider;
  aux_number_ = aux_number;
  aux_text_ = aux_text;
  cache_flag_ = cache_flag;
}

int32_t Suggestion::GetType() const {
  KDASSERT(data_ != nullptr);
  return data_->kind();
}

GString Suggestion::GetText() const {
  int32_t kind = GetType();
  // Other kinds, such as navigation, fail the expectation and yield an empty string; their text is
  // read from the data object instead.
  if (kind == kSuggestionQuery || kind == kSuggestionFixedText || kind == kSuggestionZorap) return data_->GetText();
  KDEXPECT(false);
  return GString();
}

int Suggestion::Compare(const Suggestion& other) const {
  int32_t kind = GetType();
  int32_t other_kind = other.GetType();
  // Differing kinds are ordered by number and never reach the data comparison, which asserts equal
  // kinds.
  if (kind != other_kind) return kind < other_kind ? -1 : 1;
  return data_->Compare(*other.data_);
}

SuggestionVector::SuggestionVector(const SuggestionVector& other) { *this = other; }

SuggestionVector& SuggestionVector::operator=(const SuggestionVector& other) {
  // Without this return, Clear would destroy the very items about to be copied.
  if (this == &other) return *this;
  Clear();
  for (int i = 0; i < other.count(); ++i) Append(other[i]);
  return *this;
}

void SuggestionVector::Insert(int index, const Suggestion& suggestion) {
  // The vector stores its own heap copy, so the caller's suggestion may go away afterwards.
  Suggestion* copy = new Suggestion(suggestion);
  items_.Insert(items_.begin() + index, 1, &copy);
}

void SuggestionVector::Erase(int index) {
  // Deleted while the slot still holds the pointer; index is not checked and must be in range.
  delete items_[index];
  items_.Erase(items_.begin() + index, 1);
}

void SuggestionVector::Clear() {
  for (Suggestion* s : items_) delete s;
  items_.Resize(0);
}

void SuggestionVector::Free() {
  Clear();
  // Clear has to come first, as the stored pointers are what it deletes the items through.
  items_.SetCapacity(0);
}

SuggestProviderListener::~SuggestProviderListener() {}

SuggestProvider::~SuggestProvider() {}

SuggestServiceListener::~SuggestServiceListener() {}

SuggestService::~SuggestService() {}
