// HashMap: capacities, double-hash probing, deletion markers and growth.
#include "common/base/public/hashmap.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/gstring.h"

namespace {

// Drives HashMap with small entries that carry their own key, using integer, string and pair keys.
// The probing test fixes exact slot numbers, so it depends on the hash and step for 17 slots.
// Entries on the stack are taken out again with Remove, while entries made with new go to Clear,
// RemoveAll or an explicit delete.
struct WordEntry {
  uint32_t key;
};
typedef HashMap<WordEntry, WordKeys<WordEntry>> WordMap;

}  // namespace

TEST_CASE("HashMap capacities are the first table prime above the request") {
  struct Case {
    int requested;
    int capacity;
  };
  // A request equal to an entry moves to the next one: 11 gives 17, and 968897 gives the last,
  // 3471899.
  const Case cases[] = {{0, 11}, {11, 17}, {12, 17}, {20, 29}, {34, 47}, {968897, 3471899}};
  for (const Case& c : cases) {
    WordMap map;
    map.Allocate(c.requested);
    CAPTURE(c.requested);
    CHECK(map.capacity() == c.capacity);
    CHECK(map.count() == 0);
  }
}

TEST_CASE("HashMap beyond the last capacity is fatal") {
  ExpectFatal([] {
    WordMap map;
    // The last entry itself already fails, since no entry lies above it.
    map.Allocate(3471899);
  });
}

TEST_CASE("HashMap removal leaves a marker that searches pass and insertions reuse") {
  WordMap map;
  map.Allocate(12);
  // In 17 slots, 0, 17 and 34 all start at slot 9; 17 steps on to slot 7.
  WordEntry zero{0}, seventeen{17}, thirty_four{34};
  map.Add(&zero);
  map.Add(&seventeen);
  CHECK(map.FindIndex(0) == 9);
  CHECK(map.FindIndex(17) == 7);
  CHECK(map.Remove(0) == &zero);
  CHECK(map.count() == 1);
  CHECK(map.At(9) == nullptr);
  CHECK(map.FindIndex(0) == -1);
  // The search for 17 starts at slot 9, now empty to At, and must still step on to slot 7.
  CHECK(map.FindIndex(17) == 7);
  map.Add(&thirty_four);
  CHECK(map.FindIndex(34) == 9);
  CHECK(map.count() == 2);
  map.Remove(17);
  map.Remove(34);
  CHECK(map.count() == 0);
}

TEST_CASE("HashMap grows when the 14th entry of 17 slots is counted") {
  WordMap map;
  map.Allocate(12);
  for (uint32_t k = 0; k < 13; ++k) map.Add(new WordEntry{k});
  CHECK(map.capacity() == 17);
  delete map.Remove(3);
  // The count goes from 13 to 12 and back to 13, so the table keeps its 17 slots.
  map.Add(new WordEntry{3});
  CHECK(map.capacity() == 17);
  map.Add(new WordEntry{13});
  CHECK(map.capacity() == 47);
  CHECK(map.count() == 14);
  for (uint32_t k = 0; k < 14; ++k) CHECK(map.Find(k) != nullptr);
  map.Clear();
  CHECK(map.count() == 0);
  CHECK(map.capacity() == 0);
}

TEST_CASE("HashMap with string and pair keys") {
  struct Named {
    GString key;
    int value;
  };
  HashMap<Named, GStringKeys<Named>> names;
  names.Allocate(12);
  names.Add(new Named{GString::FromUtf8("omx.loc"), 3});
  names.Add(new Named{GString::FromUtf8("cor"), 1});
  Named* found = names.Find(GString::FromUtf8("cor"));
  REQUIRE(found != nullptr);
  CHECK(found->value == 1);
  names.RemoveAll();
  // RemoveAll keeps the slots, whereas Clear in the growth test brings the capacity to 0.
  CHECK(names.capacity() == 17);
  CHECK(names.Find(GString::FromUtf8("cor")) == nullptr);

  struct Cell {
    IntPairKey key;
  };
  HashMap<Cell, IntPairKeys<Cell>> cells;
  cells.Allocate(4);
  Cell a{{1, 2}}, b{{2, 1}};
  cells.Add(&a);
  cells.Add(&b);
  CHECK(IntPairKeys<Cell>::Hash(a.key) == 3);
  CHECK(cells.Find(IntPairKey{2, 1}) == &b);
  // The key {1, 1} shares one half with each entry, so a match needs both halves.
  CHECK(cells.Find(IntPairKey{1, 1}) == nullptr);
  cells.Remove(IntPairKey{1, 2});
  cells.Remove(IntPairKey{2, 1});
}
