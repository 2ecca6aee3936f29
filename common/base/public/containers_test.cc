// Tests of the intrusive list and the two owning pointers.
#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/glist.h"
#include "common/base/public/refptr.h"
#include "common/base/public/scopedptr.h"

namespace {

// Ownership is checked by counting destructor calls: both helper types bump one shared counter, so
// a test that counts sets it to zero first. Misuse is run inside ExpectFatal, and some cases also
// search the returned text for the header expected to raise the failure.
int g_destroyed = 0;

struct Item : GListNode {
  explicit Item(int v) : value(v) {}
  ~Item() override { ++g_destroyed; }
  int value;
};

struct Counted {
  virtual ~Counted() { ++g_destroyed; }
};

}  // namespace

TEST_CASE("GList links before a position and clears from the front") {
  g_destroyed = 0;
  GList list;
  CHECK(list.first() == list.end());
  CHECK(list.last() == list.end());
  Item* a = new Item(1);
  Item* c = new Item(3);
  list.PushBack(a);
  list.PushBack(c);
  // Inserting before c puts 2 between 1 and 3, so the walk below meets the values in ascending
  // order.
  list.PushBack(new Item(2), c);
  CHECK(list.count() == 3);
  int expected = 1;
  for (GListNode* n = list.first(); n != list.end(); n = n->next()) CHECK(static_cast<Item*>(n)->value == expected++);
  CHECK(list.last() == c);

  list.Remove(a);
  CHECK(list.count() == 2);
  CHECK_FALSE(a->IsLinked());
  // Remove only unlinks, so the test must free this item itself; with the two that Clear deletes,
  // the count reaches 3.
  delete a;
  list.Clear();
  CHECK(list.count() == 0);
  CHECK(list.first() == list.end());
  CHECK(g_destroyed == 3);
}

TEST_CASE("GList misuse is fatal") {
  std::string text = ExpectFatal([] {
    GList list;
    Item* item = new Item(1);
    list.PushBack(item);
    delete item;
  });
  CHECK(text.find("glist-inl.h:") != std::string::npos);
  // Here the list goes out of scope while it still holds an item.
  ExpectFatal([] {
    GList list;
    list.PushBack(new Item(1));
  });
  ExpectFatal([] {
    GList list;
    list.PushBack(nullptr);
  });
  ExpectFatal([] {
    GList list;
    Item item(1);
    // The position is a node in no list, so its prev_ is null.
    list.PushBack(new Item(2), &item);
  });
}

TEST_CASE("ScopedPtr deletes on reset and destruction") {
  g_destroyed = 0;
  {
    Counted* first = new Counted;
    ScopedPtr<Counted> p(first);
    CHECK(p.Get() == first);
    // Resetting to the pointer already held must not delete it.
    p.Reset(first);
    CHECK(g_destroyed == 0);
    p.Reset(new Counted);
    CHECK(g_destroyed == 1);
  }
  CHECK(g_destroyed == 2);
  std::string text = ExpectFatal([] { ScopedPtr<Counted>().Get(); });
  CHECK(text.find("scopedptr.h:") != std::string::npos);
}

TEST_CASE("RefPtr shares one count block and deletes with the last reference") {
  g_destroyed = 0;
  {
    Counted* object = new Counted;
    RefPtr<Counted> a(object);
    {
      RefPtr<Counted> b(a);
      RefPtr<Counted> c;
      // Assignment joins the same count block, so leaving the inner scope drops two references
      // while a keeps the object alive.
      c = b;
      CHECK(c.Get() == object);
    }
    CHECK(g_destroyed == 0);
    RefPtr<Counted> empty(nullptr);
    RefPtr<Counted> copy_of_empty(empty);
  }
  CHECK(g_destroyed == 1);

  std::string text = ExpectFatal([] { RefPtr<Counted>().Get(); });
  CHECK(text.find("refptr.h:") != std::string::npos);
  ExpectFatal([] {
    RefCount<Counted>* block = new RefCount<Counted>(new Counted);
    block->Release();
  });
}
