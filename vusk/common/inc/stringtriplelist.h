// StringTripleList: entries of three strings each, kept in a
// StringTripleListProto, with a one-byte flag beside them.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

class StringTripleListProto;
class StringTripleProto;

// One entry as handed to StringTripleList::Set.
struct StringTriple {
  GString first;
  GString second;
  GString third;
};

class StringTripleList {
 public:
  StringTripleList() = default;
  virtual ~StringTripleList();
  StringTripleList(const StringTripleList&) = delete;
  StringTripleList& operator=(const StringTripleList&) = delete;

  // Replaces every entry by the records (not kept), in order, and keeps the
  // flag.
  virtual void Set(const GVector<const StringTriple*>& records, uint8_t flag);
  // Whether Set has been called since creation or the last Clear.
  virtual bool HasData() const;
  virtual int Count() const;
  // Back to the state of a new list: no entries, flag 0.
  virtual void Clear();
  // The entry's string; empty for an index outside 0 to Count() - 1.
  virtual GString GetFirst(int index) const;
  virtual GString GetSecond(int index) const;
  virtual GString GetThird(int index) const;
  // The flag.
  virtual uint8_t GetValue() const;
  // Fatal unless the list is empty.
  virtual void CheckEmpty() const;

 private:
  // The entry, or null for an index outside the entries.
  const StringTripleProto* Entry(int index) const;

  StringTripleListProto* message_ = nullptr;
  uint8_t flag_ = 0;
};
