// GHashMap: an open-addressing table of caller-allocated entries that probes
// linearly and is sized from a table of primes. Removal needs no deletion
// markers: the rest of the probe run is inserted again. Iteration is in
// bucket order, so it depends on the table's size and on the history of
// insertions and removals.
#pragma once

#include <cstdint>

#include "common/base/public/gvector.h"
#include "common/base/public/hashkeys.h"

// The bucket count for n entries: the smallest table prime at or above
// (5n + 3) / 4, or that value | 1 beyond the table.
int GHashMapTableSizeFor(int n);
// The most entries a table of size buckets holds before it grows.
int GHashMapEntryLimit(int size);

template <typename Entry, typename Keys>
class GHashMap {
 public:
  typedef typename Keys::Key Key;

  // Walks the buckets in order, forwards from Reset and backwards from
  // ResetToEnd. A change to the map invalidates it.
  class Iterator {
   public:
    explicit Iterator(const GVector<Entry*>* buckets);
    virtual ~Iterator() = default;
    virtual bool HasNext() const;
    // The entry at the forward cursor (null at the end); the cursor moves on
    // to the next occupied bucket.
    virtual Entry* Next();
    virtual void Reset();
    virtual void ResetToEnd();
    virtual bool HasPrevious() const;
    virtual Entry* Previous();

   private:
    int Occupied(int from, int step) const;

    int last_ = -1;
    int forward_ = 0;
    int backward_ = -1;
    const GVector<Entry*>* buckets_;
  };

  // Room for entries without growing.
  explicit GHashMap(int entries = 0);
  GHashMap(const GHashMap&) = delete;
  GHashMap& operator=(const GHashMap&) = delete;

  static int TableSizeFor(int n) { return GHashMapTableSizeFor(n); }
  int size() const { return buckets_.count(); }
  int count() const { return count_; }
  // index + 1, wrapping to 0 at the size.
  int NextProbe(int index) const;
  // The entry with key, or null; *index (may be null) receives the bucket
  // where it is or would go.
  Entry* FindSlot(const Key& key, int* index) const;
  Entry* Find(const Key& key) const { return FindSlot(key, nullptr); }
  // Adds an entry whose key is not in the map, without growing.
  void InsertNew(Entry* entry);
  // Grows first when the map holds more than its entry limit, then InsertNew.
  void Insert(Entry* entry);
  // Removes the entry with key (fatal when absent) and returns it for the
  // caller to free; the table shrinks when it falls below a third full.
  Entry* Erase(const Key& key);
  // Resizes the table for n entries and inserts every entry again.
  void Rehash(int n);
  // Deletes every entry; the buckets stay, all empty.
  void DeleteAll();
  // A new iterator, Reset; the caller deletes it.
  Iterator* Begin() const { return new Iterator(&buckets_); }

 private:
  GVector<Entry*> buckets_;
  int32_t count_ = 0;
};

// Owns its entries: deletes each through its virtual destructor.
template <typename Entry, typename Keys>
class OwningHashMap {
 public:
  explicit OwningHashMap(int entries = 0) : map_(entries) {}
  virtual ~OwningHashMap() { map_.DeleteAll(); }
  GHashMap<Entry, Keys>& map() { return map_; }
  const GHashMap<Entry, Keys>& map() const { return map_; }

 private:
  GHashMap<Entry, Keys> map_;
};

#include "common/base/public/ghashmap-inl.h"
