// Helpers of the inventory tests: the icon store, the install-state checker
// and the server provider faked, and the manager over its three providers on
// a fresh device with a frozen clock.
#pragma once

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "vusk/common/inc/inventoryproviders.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/suggest_test_support.h"

// 2009-05-10 12:00:00 UTC.
constexpr int64_t kInventoryNoonMillis = 1241956800000;

// Stores every icon at once, except those whose key is listed to fail; while
// hold is set, each store waits until the test ends it.
class FakeIconStore : public IconStore {
 public:
  // Whoever starts a store must not touch it afterwards: End and Cancel both delete the object.
  // The store object has to outlive it, since the destructor still reads held through it.
  class Storing : public AsyncRequest {
   public:
    Storing(FakeIconStore* store, const GString& key) : store_(store), key_(key) {}
    ~Storing() override {
      // Clears held just when it points here, so that a test can see from a null held that the
      // waiting store has ended or was cancelled.
      if (store_->held == this) store_->held = nullptr;
    }
    void Start(RequestListener* listener) override {
      listener_ = listener;
      if (store_->hold) {
        store_->held = this;
      } else {
        // The outcome is settled at Start, inside the caller's own call, so code under test has to
        // cope with a store that ends before Start returns. Keys listed in failing after StoreIcon
        // but before Start still count.
        End(store_->failing.count(Utf8(key_)) == 0);
      }
    }
    void Cancel() override {
      store_->calls.push_back("cancel " + Utf8(key_));
      delete this;
    }
    void End(bool success) {
      if (success) {
        listener_->OnComplete(this);
      } else {
        listener_->OnFailed(this);
      }
      delete this;
    }

   private:
    FakeIconStore* store_;
    GString key_;
    RequestListener* listener_ = nullptr;
  };

  bool HasIcon(const GString& key) override { return icons.count(Utf8(key)) != 0; }
  AsyncRequest* StoreIcon(const GString& key, const GVector<uint8_t>& bytes) override {
    // The bytes are kept before the store has run, so HasIcon answers true even for a store that
    // later fails or is cancelled.
    icons[Utf8(key)] = std::string(bytes.begin(), bytes.end());
    calls.push_back("store " + Utf8(key));
    return new Storing(this, key);
  }
  void FirstUnsupported() override {}
  void SecondUnsupported() override {}
  void ThirdUnsupported() override {}
  void SaveIfDirty() override { calls.push_back("save"); }
  bool IsLargeScreen() override { return large_screen; }

  std::map<std::string, std::string> icons;
  std::set<std::string> failing;
  std::vector<std::string> calls;
  bool hold = false;
  bool large_screen = false;
  Storing* held = nullptr;
};

// Answers per id what it is told; unknown ids are not installed.
class FakeChecker : public AppInstallStateChecker {
 public:
  int32_t GetInstallState(const InventoryItem& item, int32_t kind) override {
    calls.push_back(Utf8(item.id) + " " + std::to_string(kind));
    auto it = states.find(Utf8(item.id));
    return it == states.end() ? kInstallStateNotInstalled : it->second;
  }
  GString GetInstalledVersion(const InventoryItem&, int32_t) override { return G("0.0.0.0"); }
  GString GetInstalledPath(const InventoryItem& item, int32_t) override {
    // Goes through GetInstallState, so asking for a path adds a line to calls as well, with the
    // installable kind whatever kind was asked for. Any state but not installed gives a path: id
    // "vrt" becomes "\Program Files\vrt.exe".
    return GetInstallState(item, kInventoryKindInstallable) == kInstallStateNotInstalled
               ? GString()
               : G("\\Program Files\\" + Utf8(item.id) + ".exe");
  }

  std::map<std::string, int32_t> states;
  std::vector<std::string> calls;
};

// A server provider whose fetches wait until the test completes or fails
// them.
class FakeServerProvider : public InventoryProvider {
 public:
  // Start just remembers the listener. The slot stays as it was until End, which has to come after
  // Start because it calls that listener.
  class Fetching : public AsyncRequest {
   public:
    Fetching(FakeServerProvider* server, InventoryResponse** slot) : server_(server), slot_(slot) {}
    ~Fetching() override {
      // A newer fetch may have taken the place of this one in pending, and then it must stay
      // there.
      if (server_->pending == this) server_->pending = nullptr;
    }
    void Start(RequestListener* listener) override { listener_ = listener; }
    void Cancel() override {
      server_->cancels++;
      delete this;
    }
    void End(bool success) {
      *slot_ = success ? &server_->answer : nullptr;
      RequestListener* listener = listener_;
      if (success) {
        // The list handed over is the answer member of the fake itself, not a copy, so the
        // receiver must not delete it and the fake must outlive its use.
        listener->OnComplete(this);
      } else {
        listener->OnFailed(this);
      }
      delete this;
    }

   private:
    FakeServerProvider* server_;
    InventoryResponse** slot_;
    RequestListener* listener_ = nullptr;
  };

  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override {
    fetches.push_back(Utf8(key_a) + " " + Utf8(key_b));
    // A second fetch takes over pending without ending the first, which End of the provider can
    // then no longer reach.
    pending = new Fetching(this, slot);
    return pending;
  }
  // Answers as the real server provider does: a refresh when forced, otherwise nothing.
  int Offer(const GString&, const GString&, bool force) override {
    return force ? kInventoryOfferBackgroundRefresh : kInventoryOfferNothing;
  }
  // Ends the fetch that waits.
  void End(bool success) {
    REQUIRE(pending != nullptr);
    // The fetch deletes itself in here and its destructor resets pending, so a second End without
    // a new fetch stops at the REQUIRE.
    pending->End(success);
  }

  InventoryResponse answer;
  Fetching* pending = nullptr;
  std::vector<std::string> fetches;
  int cancels = 0;
};

// One item as the tests write it: id, kind and date, with a title.
struct ItemSpec {
  std::string id;
  std::string kind;
  std::string date;
};

inline void AddItem(InventoryResponse* list, const ItemSpec& spec) {
  InventoryItem* item = list->AddItem();
  item->id = G(spec.id);
  item->has_id = true;
  item->title = G("Title of " + spec.id);
  item->has_title = true;
  // An empty kind leaves has_kind false, which gives a test an item that carries no kind at all.
  if (!spec.kind.empty()) {
    item->kind = G(spec.kind);
    item->has_kind = true;
  }
  item->available_since = G(spec.date);
  item->has_available_since = true;
}

// The stored form of the items.
inline std::string InventoryFileBytes(const std::vector<ItemSpec>& specs) {
  // Uses the same serializer as the file provider's StoreResponse, so the bytes can be written as
  // a cached file or compared with one.
  InventoryResponse list;
  for (const ItemSpec& spec : specs) AddItem(&list, spec);
  OwningDataWriter writer;
  SerializeInventoryItems(list, &writer);
  return std::string(writer.bytes_written().begin(), writer.bytes_written().end());
}

struct InventoryFixture {
  // Members are built in the order they are declared, not as listed here, and destroyed in
  // reverse. The manager is declared last, so it goes first and can cancel its request while the
  // providers still exist.
  explicit InventoryFixture(const std::string& profile = "")
      : device(profile),
        files(G("Ombrix Mobile")),
        prefs(GetSearchPluginKey()),
        file(GString(), G("cached"), &files, &icons),
        refreshing(&clock, &prefs, &server),
        manager(G("cab"), &clock, &prefs) {
    // Noon lies inside the local day of 2009-05-10 for time zone offsets of less than twelve
    // hours, which suits tests of items shown on one day.
    FreezeClockAt(kInventoryNoonMillis);
    // The manager takes the first current list offered, so the file provider has to come before
    // the fallback, which offers its list whatever the keys.
    manager.AddProvider(&refreshing);
    manager.AddProvider(&file);
    manager.AddProvider(&fallback);
    manager.SetInstallStateChecker(&checker);
  }

  // With the empty provider name used here, the default keys of Refresh lead to the name
  // "inventory_en_US_de_DE.pb" in this folder.
  std::string HostPath(const std::string& name) const {
    return device.HostPath("Application Data/Ombrix Mobile/cached/" + name);
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::string path = HostPath(name);
    // The folder may not exist yet on a fresh device, and the stream would not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(HostPath(name), std::ios::binary);
    // A missing file reads as an empty string, so HasFile is needed to tell it from an empty one.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool HasFile(const std::string& name) const { return std::ifstream(HostPath(name)).good(); }

  void Refresh(bool force = false, const std::string& a = "en_US", const std::string& b = "de_DE") {
    manager.Refresh(G(a), G(b), force);
  }
  std::vector<std::string> Visible() {
    GVector<GString> ids;
    manager.GetVisibleIds(&ids);
    std::vector<std::string> out;
    for (const GString& id : ids) out.push_back(Utf8(id));
    return out;
  }

  TestDevice device;
  WinmFileFactory files;
  WinmClock clock;
  WinmPrefStorage prefs;
  FakeIconStore icons;
  FakeChecker checker;
  FakeServerProvider server;
  DefaultInventoryProvider fallback;
  FileInventoryProvider file;
  RefreshingInventoryProvider refreshing;
  InventoryManager manager;
};
