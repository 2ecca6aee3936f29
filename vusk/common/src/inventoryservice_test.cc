// The inventory as the services hand it out: the launch-bar order with
// promotions first, the user order kept in pref 36, and the change
// listeners.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "vusk/common/src/inventory_test_support.h"

namespace {

// Writes a weighted inventory to a file, lets a real service load it, and compares the ids it
// hands out with literal lists. The fixture puts the file and, where given, the user order in
// place before it builds the service and refreshes it, so each test starts from loaded items.
// Moves are then checked on three sides: the order handed out, the text stored in the pref, and
// the count of listener calls.
typedef std::vector<std::string> Strings;

struct WeightedItem {
  std::string id;
  std::string kind;
  int weight;
};

// The weight is set on the item AddItem has just appended, hence the index count() - 1. has_weight
// is set with it, so that even the promotion's 0 is an explicit weight.
std::string WeightedFileBytes(const std::vector<WeightedItem>& items) {
  InventoryResponse list;
  for (const WeightedItem& spec : items) {
    AddItem(&list, {spec.id, spec.kind, "2009-05-10"});
    InventoryItem* item = list.item(list.count() - 1);
    item->weight = spec.weight;
    item->has_weight = true;
  }
  OwningDataWriter writer;
  SerializeInventoryItems(list, &writer);
  return std::string(writer.bytes_written().begin(), writer.bytes_written().end());
}

class CountingListener : public InventoryListener {
 public:
  void OnInventoryChanged() override { ++changes; }
  int changes = 0;
};

struct ServiceFixture {
  // A null order leaves the pref unset, which StoredOrder can tell from an empty string.
  explicit ServiceFixture(const std::vector<WeightedItem>& items, const char* order = nullptr) {
    f.WriteFile("inventory_en_US_de_DE.pb", WeightedFileBytes(items));
    if (order != nullptr) PrefStore(&f.prefs).SetString(kPrefAppOrder, G(order));
    service.reset(new InventoryService(&f.manager, &f.prefs));
    service->Refresh(G("en_US"), G("de_DE"), false);
  }
  Strings Ordered() {
    GVector<GString> ids;
    service->GetOrderedIds(&ids);
    Strings out;
    for (const GString& id : ids) out.push_back(Utf8(id));
    return out;
  }
  std::string StoredOrder() {
    GString order;
    if (!PrefStore(&f.prefs).GetString(kPrefAppOrder, &order)) return "(absent)";
    return Utf8(order);
  }

  // Declared before the service, so it is destroyed after it: the service is given pointers to the
  // manager and the prefs in here.
  InventoryFixture f;
  std::unique_ptr<InventoryService> service;
};

const std::vector<WeightedItem> kFourApps = {
    {"a", "webapp", 1}, {"b", "webapp", 5}, {"c", "webapp", 9}, {"p", "onedaypromo", 0}};

}  // namespace

TEST_CASE("inventory service lists the promotion, then the user order, then the others") {
  ServiceFixture s(kFourApps, "b,a");
  CHECK(s.Ordered() == Strings{"p", "b", "a", "c"});
}

TEST_CASE("inventory service without a user order sorts by weight, equal weights by id") {
  ServiceFixture s({{"Zed", "webapp", 3},
                    {"alpha", "webapp", 3},
                    {"Beta", "webapp", 3},
                    {"heavy", "webapp", 7},
                    {"p1", "onedaypromo", 1},
                    {"p2", "onedaypromo", 2}});
  // The promotions lead by weight among themselves, though heavy outweighs both. The three items
  // of weight 3 come out with case ignored; a plain byte comparison would put Beta and Zed before
  // alpha.
  CHECK(s.Ordered() == Strings{"p2", "p1", "heavy", "alpha", "Beta", "Zed"});
  CHECK(s.StoredOrder() == "(absent)");
}

TEST_CASE("inventory service ignores ordered ids that are not visible, and empty pieces") {
  // The pieces are "", gone, c, "" and a. Only c and a name visible items, so b, which the order
  // does not mention, follows them.
  ServiceFixture s(kFourApps, ",gone,c,,a");
  CHECK(s.Ordered() == Strings{"p", "c", "a", "b"});
}

TEST_CASE("inventory service moves an application and keeps the order in pref 36") {
  ServiceFixture s(kFourApps, "b,a");
  CountingListener listener;
  s.service->AddListener(&listener);
  // The order shown is p,b,a,c, so index 3 is c, and it lands at index 1. The stored text then
  // holds the whole shown order, with the promotion in it.
  s.service->MoveApplication(3, 1);
  CHECK(s.StoredOrder() == "p,c,b,a");
  CHECK(listener.changes == 1);
  CHECK(s.Ordered() == Strings{"p", "c", "b", "a"});
  // A promotion in the user order keeps its place there.
  s.service->MoveApplication(0, 3);
  // The target index counts in the list without the moved id: p taken from p,c,b,a and put at 3
  // comes last.
  CHECK(s.StoredOrder() == "c,b,a,p");
  CHECK(s.Ordered() == Strings{"c", "b", "a", "p"});
  CHECK(listener.changes == 2);

  // A fresh service reads the order back.
  InventoryService again(&s.f.manager, &s.f.prefs);
  GVector<GString> ids;
  again.GetOrderedIds(&ids);
  REQUIRE(ids.count() == 4);
  CHECK(Utf8(ids[0]) == "c");
  CHECK(Utf8(ids[3]) == "p");
}

TEST_CASE("inventory service ignores a move outside the order") {
  ServiceFixture s(kFourApps);
  CountingListener listener;
  s.service->AddListener(&listener);
  // Four ids give the indexes 0 to 3. Each pair has one index just outside that range, on the from
  // side or on the to side.
  const int moves[][2] = {{-1, 0}, {0, 4}, {4, 0}, {0, -1}};
  for (const auto& move : moves) s.service->MoveApplication(move[0], move[1]);
  CHECK(s.StoredOrder() == "(absent)");
  CHECK(listener.changes == 0);
}

TEST_CASE("inventory service tells its listeners after a refresh, each as often as it was added") {
  ServiceFixture s(kFourApps);
  CountingListener first;
  CountingListener second;
  s.service->AddListener(&first);
  s.service->AddListener(&second);
  s.service->AddListener(&first);
  s.service->Refresh(G("en_US"), G("de_DE"), false);
  CHECK(first.changes == 2);
  CHECK(second.changes == 1);
  // This takes away one of the two registrations, so the next refresh adds one call for each
  // listener: 2 + 1 and 1 + 1.
  s.service->RemoveListener(&first);
  s.service->Refresh(G("en_US"), G("de_DE"), false);
  CHECK(first.changes == 3);
  CHECK(second.changes == 2);
  CHECK(s.service->Count() == 4);
  CHECK(Utf8(s.service->GetTitle(G("c"))) == "Title of c");
  CHECK(s.service->GetWeight(G("c")) == 9);
}
