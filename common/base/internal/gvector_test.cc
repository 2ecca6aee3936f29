// Tests of the raw vector, its typed uses, the vector of strings and the
// base library's heap.
#include "common/base/public/gvector.h"

#include <doctest/doctest.h>

#include <cstring>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/gmemory.h"
#include "common/base/public/gstring.h"

// Lets the allocation of an impossible size fail with null under the address
// sanitizer too, as malloc does without it.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The capacity is set first and survives because Resize leaves it alone when growing within it. A
// count of 0 would free it again, so the cases pair 0 with a capacity of 0.
GVector<> WithCapacity(int capacity, int count) {
  GVector<> v(1);
  v.SetCapacity(capacity);
  v.Resize(count);
  return v;
}

}  // namespace

TEST_CASE("GVector resize chooses the capacity") {
  struct Case {
    int capacity, count, resize_to, expected_capacity;
  };
  // Half of 16 is the limit for shrinking: 8 gives memory back, 9 does not. Growing past the
  // capacity doubles it unless more is asked for, as with 20 from 4, and an empty vector gets
  // exactly what it needs.
  Case cases[] = {
      {16, 10, 8, 8}, {16, 10, 9, 16}, {16, 10, 0, 0}, {4, 4, 5, 8},
      {4, 4, 20, 20}, {0, 0, 1, 1},    {16, 10, 12, 16}, {16, 16, 17, 32},
  };
  for (const Case& c : cases) {
    CAPTURE(c.capacity);
    CAPTURE(c.count);
    CAPTURE(c.resize_to);
    GVector<> v = WithCapacity(c.capacity, c.count);
    // Guards the setup, since a wrong starting capacity would make the expected one meaningless.
    REQUIRE(v.capacity() == c.capacity);
    v.Resize(c.resize_to);
    CHECK(v.count() == c.resize_to);
    CHECK(v.capacity() == c.expected_capacity);
    // Null data and zero capacity must go together.
    CHECK((v.data() == nullptr) == (c.expected_capacity == 0));
  }
}

TEST_CASE("GVector insert, erase and compare") {
  const int source[] = {1, 2, 3, 4};
  GVector<int> v(4, source);
  CHECK(v.element_size() == static_cast<int>(sizeof(int)));
  const int middle[] = {7, 8};
  // Two elements go in before index 1, so 2, 3 and 4 move up by two.
  int* at = v.Insert(v.data() + 1, 2, middle);
  CHECK(at == v.data() + 1);
  const int after_insert[] = {1, 7, 8, 2, 3, 4};
  CHECK(v.Equals(GVector<int>(6, after_insert)));

  // Removes 8, 2 and 3; the returned pointer stands at the element that followed them.
  int* next = v.Erase(v.data() + 2, 3);
  CHECK(*next == 4);
  const int after_erase[] = {1, 7, 4};
  CHECK(v.Equals(GVector<int>(3, after_erase)));
  CHECK_FALSE(v.Equals(GVector<int>(2, after_erase)));

  int capacity = v.capacity();
  // Inserting or erasing nothing must not reallocate, so the position passed in comes back and the
  // capacity stays.
  CHECK(v.Insert(v.end(), 0, nullptr) == v.end());
  CHECK(v.Erase(v.data(), 0) == v.data());
  CHECK(v.count() == 3);
  CHECK(v.capacity() == capacity);

  GVector<int> empty;
  // An empty vector has null data, and its end is null as well.
  CHECK(empty.Insert(empty.end(), 0, nullptr) == nullptr);
  CHECK(empty.capacity() == 0);

  v.ResizeZeroFill(5);
  CHECK(v[3] == 0);
  CHECK(v[4] == 0);
  // Asking for less than the count must not cut off any of the five elements.
  v.Reserve(2);
  CHECK(v.capacity() >= 5);
  v.Reserve(40);
  CHECK(v.capacity() == 40);

  GVector<int> other(1, source);
  v.Swap(&other);
  CHECK(v.count() == 1);
  CHECK(other.count() == 5);

  GVector<int> copy(other);
  // Copying an owning vector duplicates the elements, in contrast to the view below.
  CHECK(copy.data() != other.data());
  CHECK(copy.Equals(other));
}

TEST_CASE("GVector views over foreign memory") {
  uint8_t bytes[] = {1, 2, 3};
  GVector<uint8_t> view = GVector<uint8_t>::Borrow(bytes, 3);
  CHECK(view.IsBorrowed());
  CHECK(view.data() == bytes);
  CHECK(view[2] == 3);
  GVector<uint8_t> copy(view);
  // The copy of a view still points at the caller's array.
  CHECK(copy.data() == bytes);
  CHECK(GVector<>::Borrow(1, nullptr, 0).count() == 0);

  // Each operation gets a body of its own, so one failing check cannot hide that another is
  // missing.
  ExpectFatal([] {
    uint8_t b[] = {1, 2};
    GVector<uint8_t>::Borrow(b, 2).Resize(1);
  });
  ExpectFatal([] {
    uint8_t b[] = {1, 2};
    GVector<uint8_t>::Borrow(b, 2).Reserve(8);
  });
  ExpectFatal([] {
    uint8_t b[] = {1, 2};
    GVector<uint8_t>::Borrow(b, 2).SetCapacity(8);
  });
  ExpectFatal([] {
    uint8_t b[] = {1, 2};
    GVector<uint8_t> v = GVector<uint8_t>::Borrow(b, 2);
    // The position and count are valid here, which leaves borrowing as the reason for the failure.
    v.Insert(v.data(), 1, b);
  });
  ExpectFatal([] {
    uint8_t b[] = {1, 2};
    GVector<uint8_t> v = GVector<uint8_t>::Borrow(b, 2);
    v.Erase(v.data(), 1);
  });
  ExpectFatal([] { GVector<>::Borrow(1, nullptr, 1); });
}

TEST_CASE("GVector misuse is fatal") {
  std::string text = ExpectFatal([] {
    GVector<int> v(3);
    // The start is valid but just two elements remain from index 1, so the length is what fails.
    v.Erase(v.data() + 1, 3);
  });
  // The message has to name the source file of the failed check.
  CHECK(text.find("gvector.cc:") != std::string::npos);
  ExpectFatal([] { GVector<int>(2).CheckIndex(2); });
  ExpectFatal([] { GVector<int>(2).CheckIndex(-1); });
  ExpectFatal([] {
    GVector<int> v(2);
    // The end is a valid place to insert but has nothing to erase.
    v.Erase(v.end(), 1);
  });
  ExpectFatal([] {
    GVector<int> v(2);
    // One byte into the first int is inside the vector but not on an element boundary.
    v.Insert(reinterpret_cast<int*>(reinterpret_cast<char*>(v.data()) + 1), 1, nullptr);
  });
  ExpectFatal([] {
    GVector<int> v(2);
    // Byte offset 12 lies past the end at 8, taking an int as four bytes.
    v.Insert(v.end() + 1, 1, nullptr);
  });
  ExpectFatal([] { GVector<int>(1).Equals(GVector<uint8_t>(1)); });
  ExpectFatal([] {
    GVector<int> a(1);
    GVector<uint8_t> b(1);
    a.Swap(&b);
  });
}

TEST_CASE("GVector<GString> shares and releases its strings") {
  GString a = GString::FromUtf8("a");
  GVector<GString> v;
  v.Append(a);
  v.Append(GString::FromUtf8("b"));
  // One reference is held by a and one by the vector's element.
  CHECK(a.storage()->GetRefCount() == 2);
  {
    GVector<GString> copy(v);
    CHECK(copy[0].storage() == a.storage());
    // The copied vector adds a handle to the same storage, and leaving the block releases it
    // again.
    CHECK(a.storage()->GetRefCount() == 3);
  }
  CHECK(a.storage()->GetRefCount() == 2);

  v.Resize(4);
  CHECK(v.count() == 4);
  CHECK(v[2].IsEmpty());
  CHECK(v[3].IsEmpty());

  int index = -1;
  CHECK(v.Find(GString::FromUtf8("b"), &index));
  CHECK(index == 1);
  CHECK_FALSE(v.Find(GString::FromUtf8("c"), &index));

  GVector<GString> other;
  other.Append(GString::FromUtf8("x"));
  other.Assign(v);
  // Assigning to itself must return early, or Clear would destroy the strings before they are
  // copied.
  other.Assign(other);
  CHECK(other.count() == 4);
  // Held by a, v and other; the two clearing calls below bring it back to 1.
  CHECK(a.storage()->GetRefCount() == 3);

  v.Resize(0);
  other.Clear();
  CHECK(other.count() == 0);
  CHECK(a.storage()->GetRefCount() == 1);
  // Appending an element of the vector itself survives the growth.
  v.Append(a);
  // The argument refers into the vector, whose single slot is full, so growing reallocates while
  // the reference is in use.
  v.Append(v[0]);
  CHECK(v[1].storage() == a.storage());
}

TEST_CASE("Allocation: size 0 gives null, exhaustion ends the process after one reclaim") {
  CHECK(GAllocate(0) == nullptr);
  void* block = GAllocate(10);
  CHECK(block != nullptr);
  block = GReallocate(block, 1000);
  std::memset(block, 0, 1000);
  GFree(block);

  // The first asks the allocator directly. The second gets there through a vector: 2^20 bytes per
  // element times 2^21 elements is 2^41 bytes, which does not fit 32 bits either.
  const std::function<void()> impossible[] = {
      [] { GAllocate(static_cast<size_t>(1) << 60); },
      [] { GVector<>(1 << 20).Resize(1 << 21); },
  };
  for (const std::function<void()>& body : impossible) {
    TestDevice device;
    // Run in a child because exhaustion ends the process, and the exit code is part of what is
    // checked.
    ChildResult result = RunInChild(body);
    CHECK(result.exited);
    CHECK(result.exit_code == 1);
    // The size asked of the shell saturates at the platform's 32 bits.
    CHECK(WinceReadJournal("reclaim") == std::vector<std::string>{"4294967295"});
    // Running out of memory must end the process without showing a message box.
    CHECK(WinceReadJournal("messagebox").empty());
  }
}
