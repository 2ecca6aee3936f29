// The three-string list: empty, filled, cleared, and its fatal check.
#include "vusk/common/inc/stringtriplelist.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/internal/gstring_test_text.h"

namespace {

// Exercises the three-string list through its life: new, filled, refilled, cleared, filled with
// nothing, and aborted by its own check. Triple builds the input records, while the free
// CheckEmpty asserts what a list without a message must report and serves both the new and the
// cleared state.
StringTriple Triple(const char* a, const char* b, const char* c) {
  return StringTriple{GString::FromUtf8(a), GString::FromUtf8(b), GString::FromUtf8(c)};
}

// Stricter than the member of the same name, which looks at Count alone: here the message must be
// absent and the flag 0 as well.
void CheckEmpty(const StringTripleList& list) {
  CHECK_FALSE(list.HasData());
  CHECK(list.Count() == 0);
  CHECK(list.GetValue() == 0);
  // With a count of 0 even index 0 is out of range, so all three probes must take the null-entry
  // path.
  for (int index : {-1, 0, 1}) {
    CAPTURE(index);
    CHECK(list.GetFirst(index).IsEmpty());
    CHECK(list.GetSecond(index).IsEmpty());
    CHECK(list.GetThird(index).IsEmpty());
  }
}

}  // namespace

TEST_CASE("a new list is empty") {
  StringTripleList list;
  CheckEmpty(list);
  list.CheckEmpty();
}

TEST_CASE("Set keeps the records in order and the flag, Clear empties") {
  StringTripleList list;
  StringTriple a = Triple("a1", "a2", "a3");
  StringTriple b = Triple("b1", "b2", "b3");
  GVector<const StringTriple*> records;
  records.Append(&a);
  records.Append(&b);
  list.Set(records, 1);
  CHECK(list.HasData());
  CHECK(list.Count() == 2);
  CHECK(list.GetValue() == 1);
  CHECK(Utf8Text(list.GetFirst(0)) == "a1");
  CHECK(Utf8Text(list.GetSecond(0)) == "a2");
  CHECK(Utf8Text(list.GetThird(0)) == "a3");
  CHECK(Utf8Text(list.GetFirst(1)) == "b1");
  CHECK(Utf8Text(list.GetSecond(1)) == "b2");
  CHECK(Utf8Text(list.GetThird(1)) == "b3");
  // Index 2 equals the count and is the first one past the end; -1 tests the lower bound.
  for (int index : {-1, 2, 1000}) {
    CAPTURE(index);
    CHECK(list.GetFirst(index).IsEmpty());
    CHECK(list.GetThird(index).IsEmpty());
  }

  // A second Set replaces everything.
  records.Resize(1);
  // Index 0 held a before, so reading b1 there with a count of 1 shows replacement, not appending.
  records[0] = &b;
  list.Set(records, 7);
  CHECK(list.Count() == 1);
  CHECK(list.GetValue() == 7);
  CHECK(Utf8Text(list.GetFirst(0)) == "b1");

  list.Clear();
  CheckEmpty(list);
}

TEST_CASE("Set with no records still holds data") {
  StringTripleList list;
  // The flag is kept without any entries, and the member CheckEmpty passes because it counts
  // entries, not messages.
  list.Set(GVector<const StringTriple*>(), 3);
  CHECK(list.HasData());
  CHECK(list.Count() == 0);
  CHECK(list.GetValue() == 3);
  list.CheckEmpty();
}

TEST_CASE("the check is fatal once the list has entries") {
  // The list is built inside the lambda, so the fatal check runs on one holding a single entry.
  ExpectFatal([] {
    StringTripleList list;
    StringTriple a = Triple("a", "b", "c");
    GVector<const StringTriple*> records;
    records.Append(&a);
    list.Set(records, 0);
    list.CheckEmpty();
  });
}
