// GHashMap: sizing, growth and shrinking, probe runs after removal, bucket
// order of iteration, owning maps.
#include "common/base/public/ghashmap.h"

#include <doctest/doctest.h>

#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/gstring.h"

namespace {

// Exercises the map with small integer keys, whose buckets can be worked out by hand, and then
// with string keys and owned entries. WordMap itself leaves its entries alone, so the tests keep
// them in an Entries object declared before the map, which therefore outlives it. Forward and
// Backward list the keys in bucket order, which makes the effect of a removal visible.
struct WordEntry {
  uint32_t key;
};
typedef GHashMap<WordEntry, WordKeys<WordEntry>> WordMap;

// Owns the entries of a test map.
struct Entries {
  std::vector<WordEntry*> all;
  ~Entries() {
    for (WordEntry* e : all) delete e;
  }
  WordEntry* Make(uint32_t key) {
    all.push_back(new WordEntry{key});
    return all.back();
  }
};

// Walks the whole map and also checks that Next answers null once the end is reached. The caller
// of Begin deletes the iterator.
std::vector<uint32_t> Forward(const WordMap& map) {
  std::vector<uint32_t> keys;
  WordMap::Iterator* it = map.Begin();
  while (it->HasNext()) keys.push_back(it->Next()->key);
  CHECK(it->Next() == nullptr);
  delete it;
  return keys;
}

std::vector<uint32_t> Backward(const WordMap& map) {
  std::vector<uint32_t> keys;
  WordMap::Iterator* it = map.Begin();
  it->ResetToEnd();
  while (it->HasPrevious()) keys.push_back(it->Previous()->key);
  delete it;
  return keys;
}

}  // namespace

TEST_CASE("GHashMap table sizes and entry limits") {
  struct Case {
    int entries;
    int size;
  };
  // The last two rows go past the largest listed prime, where the size is b | 1: for 3000 entries
  // b is 15003 / 4 = 3750, giving 3751.
  const Case cases[] = {{0, 11}, {8, 11}, {9, 23}, {14, 23}, {16, 23}, {29, 37}, {2864, 3581}, {3000, 3751},
                        {60000, 75001}};
  for (const Case& c : cases) {
    CAPTURE(c.entries);
    CHECK(WordMap::TableSizeFor(c.entries) == c.size);
  }
  CHECK(GHashMapEntryLimit(11) == 8);
  CHECK(GHashMapEntryLimit(23) == 18);
  CHECK(GHashMapEntryLimit(37) == 29);
}

// The limit of an 11-bucket table is 8, yet the ninth insert still leaves the size alone; the
// tenth moves the map to 23 buckets.
TEST_CASE("GHashMap of 11 buckets takes 9 entries and grows on the 10th") {
  Entries entries;
  WordMap map;
  CHECK(map.size() == 11);
  for (uint32_t k = 0; k < 9; ++k) map.Insert(entries.Make(k * 100));
  CHECK(map.size() == 11);
  CHECK(map.count() == 9);
  map.Insert(entries.Make(900));
  CHECK(map.size() == 23);
  CHECK(map.count() == 10);
  // Growing changes the bucket of many keys, so each one is looked up again.
  for (uint32_t k = 0; k < 10; ++k) CHECK(map.Find(k * 100) != nullptr);
}

TEST_CASE("GHashMap erase re-inserts the probe run and keeps bucket order") {
  Entries entries;
  WordMap map;
  // 0, 11 and 22 share bucket 0; 1 is pushed on to bucket 3.
  for (uint32_t k : {0u, 11u, 22u, 1u, 5u}) map.Insert(entries.Make(k));
  CHECK(Forward(map) == std::vector<uint32_t>{0, 11, 22, 1, 5});
  CHECK(Backward(map) == std::vector<uint32_t>{5, 1, 22, 11, 0});
  int index = -1;
  CHECK(map.FindSlot(1, &index) != nullptr);
  CHECK(index == 3);

  // Emptying bucket 0 would cut 11, 22 and 1 off from their home buckets, as a lookup stops at a
  // free one. Re-inserted in turn, they land in buckets 0, 1 and 2.
  WordEntry* removed = map.Erase(0);
  CHECK(removed->key == 0);
  CHECK(map.count() == 4);
  CHECK(Forward(map) == std::vector<uint32_t>{11, 22, 1, 5});
  CHECK(map.FindSlot(1, &index) != nullptr);
  CHECK(index == 2);
  for (uint32_t k : {11u, 22u, 1u, 5u}) CHECK(map.Find(k) != nullptr);
  CHECK(map.FindSlot(0, &index) == nullptr);
  // For a missing key the index is where the probe ended: 0, 1 and 2 are taken, so bucket 3.
  CHECK(index == 3);

  map.Erase(22);
  CHECK(Forward(map) == std::vector<uint32_t>{11, 1, 5});
}

TEST_CASE("GHashMap shrinks when erasing leaves it under a third of its limit") {
  Entries entries;
  // Room for 29 entries means 37 buckets, and a third of 29 is a little under 10.
  WordMap map(29);
  CHECK(map.size() == 37);
  for (uint32_t k = 0; k < 20; ++k) map.Insert(entries.Make(k));
  for (uint32_t k = 0; k < 10; ++k) map.Erase(k);
  CHECK(map.count() == 10);
  CHECK(map.size() == 37);
  // Nine entries are below that third, so this erase shrinks the table, while ten did not.
  map.Erase(10);
  CHECK(map.size() == 23);
  for (uint32_t k = 11; k < 16; ++k) map.Erase(k);
  CHECK(map.count() == 4);
  // Four is also under a third of this table's limit of 18, but the size is expected to stay at
  // 23.
  CHECK(map.size() == 23);
  CHECK(Forward(map) == std::vector<uint32_t>{16, 17, 18, 19});
}

TEST_CASE("GHashMap iterators on an empty map") {
  WordMap map;
  WordMap::Iterator* it = map.Begin();
  CHECK_FALSE(it->HasNext());
  CHECK(it->Next() == nullptr);
  it->ResetToEnd();
  CHECK_FALSE(it->HasPrevious());
  CHECK(it->Previous() == nullptr);
  delete it;
}

TEST_CASE("GHashMap with string keys") {
  struct Named {
    GString key;
    GVector<uint8_t> bytes;
  };
  GHashMap<Named, GStringKeys<Named>> map;
  for (const char* name : {"alpha", "beta", "gamma"}) {
    Named* e = new Named{GString::FromUtf8(name), GVector<uint8_t>(3)};
    map.Insert(e);
  }
  Named* found = map.Find(GString::FromUtf8("beta"));
  REQUIRE(found != nullptr);
  CHECK(found->key.EqualsUtf8("beta"));
  CHECK(map.Find(GString::FromUtf8("delta")) == nullptr);
  map.DeleteAll();
  CHECK(map.count() == 0);
  // The emptied map remains usable: it has its 11 buckets and lookups answer null.
  CHECK(map.size() == 11);
  CHECK(map.Find(GString::FromUtf8("beta")) == nullptr);
}

TEST_CASE("OwningHashMap deletes its entries through their destructors") {
  struct Base {
    uint32_t key;
    explicit Base(uint32_t k) : key(k) {}
    // Entries are deleted through Base pointers, so the destructor must be virtual for Counted's
    // to run.
    virtual ~Base() = default;
  };
  // Static because a member function of a local class can't use the enclosing function's automatic
  // variables.
  static int destroyed = 0;
  struct Counted : Base {
    using Base::Base;
    ~Counted() override { ++destroyed; }
  };
  {
    OwningHashMap<Base, WordKeys<Base>> owning;
    // Twelve inserts also make the table grow, and each entry must still be destroyed exactly
    // once.
    for (uint32_t k = 0; k < 12; ++k) owning.map().Insert(new Counted(k));
    CHECK(owning.map().count() == 12);
  }
  CHECK(destroyed == 12);
}

TEST_CASE("GHashMap erasing a missing key is fatal") {
  ExpectFatal([] {
    WordMap map;
    map.Erase(7);
  });
}
