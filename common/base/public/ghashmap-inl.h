// Template bodies of GHashMap and its iterator.
#pragma once

#include "common/base/public/logging.h"

// The table is a vector of entry pointers in which null means empty, and lookup, insertion,
// removal and iteration all rest on that. FindSlot walks a probe run up to the key or the first
// empty bucket, and InsertNew stores at the bucket it reports. Insert and Erase add resizing
// through Rehash, which places entries with InsertNew again.
template <typename Entry, typename Keys>
GHashMap<Entry, Keys>::Iterator::Iterator(const GVector<Entry*>* buckets) : buckets_(buckets) {
  KDEXPECT(buckets != nullptr);
  Reset();
}

template <typename Entry, typename Keys>
int GHashMap<Entry, Keys>::Iterator::Occupied(int from, int step) const {
  int size = buckets_ == nullptr ? 0 : buckets_->count();
  for (int i = from; i >= 0 && i < size; i += step) {
    if ((*buckets_)[i] != nullptr) return i;
  }
  // The end marks are the size going forwards and -1 going backwards, which HasNext and
  // HasPrevious test for.
  return step > 0 ? size : -1;
}

template <typename Entry, typename Keys>
bool GHashMap<Entry, Keys>::Iterator::HasNext() const {
  return buckets_ != nullptr && forward_ < buckets_->count();
}

template <typename Entry, typename Keys>
Entry* GHashMap<Entry, Keys>::Iterator::Next() {
  if (!HasNext()) return nullptr;
  last_ = forward_;
  // The cursor looks ahead to the next occupied bucket, so HasNext needs no search.
  forward_ = Occupied(forward_ + 1, 1);
  return (*buckets_)[last_];
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::Iterator::Reset() {
  forward_ = Occupied(0, 1);
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::Iterator::ResetToEnd() {
  // The backward cursor is separate and stays at -1 until this call, so a new iterator has no
  // previous entry.
  backward_ = buckets_ == nullptr ? -1 : Occupied(buckets_->count() - 1, -1);
}

template <typename Entry, typename Keys>
bool GHashMap<Entry, Keys>::Iterator::HasPrevious() const {
  return backward_ >= 0;
}

template <typename Entry, typename Keys>
Entry* GHashMap<Entry, Keys>::Iterator::Previous() {
  if (!HasPrevious()) return nullptr;
  last_ = backward_;
  backward_ = Occupied(backward_ - 1, -1);
  return (*buckets_)[last_];
}

template <typename Entry, typename Keys>
GHashMap<Entry, Keys>::GHashMap(int entries) {
  buckets_.ResizeZeroFill(TableSizeFor(entries));
}

template <typename Entry, typename Keys>
int GHashMap<Entry, Keys>::NextProbe(int index) const {
  KDEXPECT(index >= 0 && index < size());
  return index + 1 >= size() ? 0 : index + 1;
}

template <typename Entry, typename Keys>
Entry* GHashMap<Entry, Keys>::FindSlot(const Key& key, int* index) const {
  int i = static_cast<int>(Keys::Hash(key) % static_cast<uint32_t>(size()));
  Entry* found = nullptr;
  // The loop relies on at least one empty bucket to end a search for an absent key.
  for (Entry* e; (e = buckets_[i]) != nullptr; i = NextProbe(i)) {
    if (Keys::Equal(Keys::KeyOf(e), key)) {
      found = e;
      break;
    }
  }
  if (index != nullptr) *index = i;
  return found;
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::InsertNew(Entry* entry) {
  int index;
  Entry* existing = FindSlot(Keys::KeyOf(entry), &index);
  KDEXPECT(existing == nullptr);
  if (existing != nullptr) --count_;  // the new entry takes the old one's bucket
  buckets_[index] = entry;
  ++count_;
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::Insert(Entry* entry) {
  int limit = GHashMapEntryLimit(size());
  // The check comes before the insertion: with a limit of 8, a ninth entry still fits, and the
  // tenth makes the table grow to room for 16.
  if (limit < count_) Rehash(2 * limit);
  InsertNew(entry);
}

template <typename Entry, typename Keys>
Entry* GHashMap<Entry, Keys>::Erase(const Key& key) {
  int index;
  Entry* entry = FindSlot(key, &index);
  KDASSERT(entry != nullptr);
  buckets_[index] = nullptr;
  --count_;
  // Emptying a bucket could cut later entries off from their probe start, so the rest of the run
  // is placed again. With 7 buckets and hashes 3, 3, 4 in buckets 3, 4, 5, erasing the first moves
  // the others to 3 and 4.
  for (int i = NextProbe(index); buckets_[i] != nullptr; i = NextProbe(i)) {
    Entry* moved = buckets_[i];
    buckets_[i] = nullptr;
    --count_;
    InsertNew(moved);
  }
  int limit = GHashMapEntryLimit(size());
  // With a limit of 12, 4 entries keep the table and 3 shrink it to room for 6.
  if (3 * count_ < limit) Rehash(limit / 2);
  return entry;
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::Rehash(int n) {
  int new_size = TableSizeFor(n);
  if (new_size == size()) return;
  GVector<Entry*> old;
  old.Swap(&buckets_);
  buckets_.ResizeZeroFill(new_size);
  // InsertNew counts each entry again, so the count must restart at zero.
  count_ = 0;
  for (Entry* e : old) {
    if (e != nullptr) InsertNew(e);
  }
}

template <typename Entry, typename Keys>
void GHashMap<Entry, Keys>::DeleteAll() {
  for (Entry*& e : buckets_) {
    delete e;
    e = nullptr;
  }
  count_ = 0;
}
