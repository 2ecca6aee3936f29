// HashMap: an open-addressing table of caller-allocated entries that hashes
// twice (a start and a step from the key's hash) and is sized from a table of
// primes. A removed entry leaves a deletion marker, which searches pass over
// and insertions reuse; growth drops the markers.
#pragma once

#include <cstdint>

#include "common/base/public/gmemory.h"
#include "common/base/public/hashkeys.h"
#include "common/base/public/logging.h"

// The first table prime strictly greater than n; fatal beyond the table.
uint32_t HashMapCapacityFor(uint32_t n);

template <typename Entry, typename Keys>
class HashMap {
 public:
  typedef typename Keys::Key Key;

  HashMap() = default;
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;
  ~HashMap() { GFree(slots_); }

  int capacity() const { return capacity_; }
  int count() const { return count_; }
  // The slot's entry; null for an empty or removed slot.
  Entry* At(int index) const {
    Entry* e = slots_[index];
    return e == Marker() ? nullptr : e;
  }

  // A zero-filled slot array of the first table prime above n (any old
  // array is freed; its entries are not).
  void Allocate(int n) {
    GFree(slots_);
    capacity_ = static_cast<int32_t>(HashMapCapacityFor(static_cast<uint32_t>(n)));
    size_t bytes = static_cast<size_t>(capacity_) * sizeof(Entry*);
    slots_ = static_cast<Entry**>(GAllocate(bytes));
    for (int i = 0; i < capacity_; ++i) slots_[i] = nullptr;
  }

  // The slot holding key, or -1.
  int FindIndex(const Key& key) const {
    if (slots_ == nullptr) return -1;
    Probe probe(Keys::Hash(key), capacity_);
    for (int n = 0; n < capacity_; ++n, probe.Advance()) {
      Entry* e = slots_[probe.index];
      if (e == nullptr) return -1;
      if (e != Marker() && Keys::Equal(Keys::KeyOf(e), key)) return probe.index;
    }
    return -1;
  }
  Entry* Find(const Key& key) const {
    int index = FindIndex(key);
    return index < 0 ? nullptr : slots_[index];
  }

  // Counts a new entry (whose key is not in the map) and inserts it.
  void Add(Entry* entry) {
    ++count_;
    InsertEntry(entry);
  }
  // Unlinks the entry in slot index (leaving a marker) and returns it for the
  // caller to free.
  Entry* RemoveAt(int index) {
    Entry* e = slots_[index];
    slots_[index] = Marker();
    --count_;
    return e;
  }
  Entry* Remove(const Key& key) {
    int index = FindIndex(key);
    return index < 0 ? nullptr : RemoveAt(index);
  }

  // Twice the capacity; live entries are inserted again, markers dropped.
  void Grow() {
    Entry** old = slots_;
    int old_capacity = capacity_;
    slots_ = nullptr;
    Allocate(2 * old_capacity);
    for (int i = 0; i < old_capacity; ++i) {
      if (old[i] != nullptr && old[i] != Marker()) Place(old[i]);
    }
    GFree(old);
  }

  // Deletes every live entry, count 0, and frees the slot array.
  void Clear() {
    DeleteEntries();
    GFree(slots_);
    slots_ = nullptr;
    capacity_ = 0;
  }
  // Deletes every live entry, count 0; the slot array stays, all empty.
  void RemoveAll() { DeleteEntries(); }

 private:
  // Start (h * 37 + 383) mod capacity, step (h * 67 + 251) mod (capacity - 1)
  // + 1, both products in unsigned 32-bit arithmetic; the step is worked out
  // on the first collision only.
  struct Probe {
    Probe(uint32_t h, int capacity)
        : hash(h), cap(static_cast<uint32_t>(capacity)), index(static_cast<int>((h * 37u + 383u) % cap)) {}
    void Advance() {
      if (step == 0) step = (hash * 67u + 251u) % (cap - 1) + 1;
      index = static_cast<int>((static_cast<uint32_t>(index) + step) % cap);
    }
    uint32_t hash;
    uint32_t cap;
    int index;
    uint32_t step = 0;
  };

  // Inserts an entry already counted; grows first when the count exceeds
  // four fifths of the capacity.
  void InsertEntry(Entry* entry) {
    if (4 * static_cast<int64_t>(capacity_) < 5 * static_cast<int64_t>(count_)) Grow();
    Place(entry);
  }

  Entry* Marker() const { return reinterpret_cast<Entry*>(const_cast<Entry***>(&marker_)); }

  void Place(Entry* entry) {
    Probe probe(Keys::Hash(Keys::KeyOf(entry)), capacity_);
    for (int n = 0; n < capacity_; ++n, probe.Advance()) {
      Entry*& slot = slots_[probe.index];
      if (slot == nullptr || slot == Marker()) {
        slot = entry;
        return;
      }
    }
    KDASSERT(false, "no free slot");
  }

  void DeleteEntries() {
    for (int i = 0; i < capacity_; ++i) {
      if (slots_[i] != Marker()) delete slots_[i];
      slots_[i] = nullptr;
    }
    count_ = 0;
  }

  Entry** slots_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  // Its address marks removed slots, so no entry can equal it.
  Entry** marker_ = nullptr;
};
