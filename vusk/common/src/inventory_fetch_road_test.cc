// The inventory fetched from the loopback server end to end: the request
// headers the server reads, the icons of the answer downloaded in one POST
// through the real multiplexer, the icon store and the inventory file
// written in order, and fetches that fail or are given up half-way.
#include <doctest/doctest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "server/services/inventory_service.h"
#include "vusk/common/src/inventory_test_support.h"

using ombrix::server::InventoryAnswer;
using ombrix::server::InventoryAppFixture;
using ombrix::server::InventoryHeaders;
using ombrix::server::InventoryRequestSeen;
using ombrix::server::MuxPost;
using ombrix::server::MuxRequestRecord;
using ombrix::server::MuxWebPage;

namespace {

// Runs inventory fetches against a loopback server: the answer names icons, the ones not yet
// stored are requested together, and once those requests have ended the icons and then the
// inventory are stored. The fake icon store, the wrapper around the file store and the fixture's
// listener write to one shared log, so comparing a single list checks the order across them. The
// number of POSTs at the endpoint shows whether icon requests really left. A test sets the answer
// first, then starts the fetch, then pumps until things settle.
typedef std::vector<std::string> Strings;

// Platform, channel, version and capabilities come back as request headers in the tests. The two
// languages equal the keys that the fixture passes to the fetch. Client name and install kind
// appear in none of the compared headers.
class FakeClientInfo : public ClientInfo {
 public:
  GString GetPlatform() override { return G("WinMo"); }
  GString GetUiLanguage() override { return G("en_US"); }
  GString GetSearchLocale() override { return G("de_DE"); }
  GString GetDistributionChannel() override { return G("store"); }
  GString GetVersion() override { return G("2.1.1880"); }
  GString GetCapabilities() override { return G("webapp,onedaypromo,cab,kelvo"); }
  GString GetDownloadDomain() override { return G(download_domain); }
  void SetPrefStorage(PrefStorage*) override {}
  GString GetClientName() override { return G("kwx"); }
  GString GetInstallKind() override { return G("cab"); }
  GString GetUserAgent() override { return GString(); }

  // While this is empty the download domain header is left out altogether, not sent with an empty
  // value.
  std::string download_domain;
};

// The file provider's store, noting each store in the icon store's calls so
// that the order of both shows.
class NotingResponseStore : public InventoryResponseStore {
 public:
  NotingResponseStore(InventoryResponseStore* store, std::vector<std::string>* calls) : store_(store), calls_(calls) {}
  bool StoreResponse(const GString& key_a, const GString& key_b, const InventoryResponse& response) override {
    // With the failure switched on the wrapped store is not called, so no file appears, but the
    // attempt is still logged.
    bool stored = fail ? false : store_->StoreResponse(key_a, key_b, response);
    // Logged after the store returns, so an entry means the write has already ended, well or
    // badly.
    calls_->push_back(std::string("inventory ") + Utf8(key_a) + " " + Utf8(key_b) + (stored ? "" : " failed"));
    return stored;
  }
  bool fail = false;

 private:
  InventoryResponseStore* store_;
  std::vector<std::string>* calls_;
};

// Notes which ending a fetch reported and ignores the request itself. To tell two fetches apart,
// give their listeners separate logs.
class NotingListener : public RequestListener {
 public:
  explicit NotingListener(std::vector<std::string>* calls) : calls_(calls) {}
  void OnComplete(AsyncRequest*) override { calls_->push_back("complete"); }
  void OnFailed(AsyncRequest*) override { calls_->push_back("failed"); }

 private:
  std::vector<std::string>* calls_;
};

// The name contains the two keys of the fetch, so it must change along with the keys in the
// fixture's start method.
const char kFile[] = "inventory_en_US_de_DE.pb";

MuxWebPage Png(const std::string& body) { return MuxWebPage{200, {{"Content-Type", "image/png"}}, body}; }

// Sets no icon address, so an answer made of such apps alone leads to no icon request.
InventoryAppFixture App(const std::string& id) {
  InventoryAppFixture app;
  app.id = id;
  app.kind = "webapp";
  return app;
}

// One "{{resolution}}" address, one "https://" address, one already stored,
// two more (the last of which the server does not have).
std::vector<InventoryAppFixture> IconApps() {
  // Three of the five addresses lead to a request: the expanded a.png, b.png and missing.png.
  InventoryAppFixture first = App("first");
  first.icon_address = "http://icons.test/{{resolution}}/a.png";
  first.alt_icon_address = "https://icons.test/secure.png";
  InventoryAppFixture second = App("second");
  second.icon_address = "http://icons.test/stored.png";
  second.state_icon_address = "http://icons.test/b.png";
  InventoryAppFixture third = App("third");
  third.alt_state_icon_address = "http://icons.test/missing.png";
  return {first, second, third};
}

struct FetchRoad {
  FetchRoad() {
    FreezeClockAt(kInventoryNoonMillis);
    std::filesystem::create_directories(HostPath(""));
    // Present before the fetch, so this icon must be neither requested nor overwritten.
    icons.icons["http://icons.test/stored.png"] = "old";
    // Both expansions of the placeholder are served, with different bodies, so a test can tell
    // which one was stored. The address of missing.png is left out on purpose and gets a 404.
    d.net.endpoint.SetWebPage("http://icons.test/48/a.png", Png("PNG-a48"));
    d.net.endpoint.SetWebPage("http://icons.test//a.png", Png("PNG-a"));
    d.net.endpoint.SetWebPage("http://icons.test/b.png", Png("PNG-b"));
    server.reset(new ServerInventoryProvider(d.mux.get(), &client, &icons, &noting_store));
  }
  std::string HostPath(const std::string& name) {
    return d.ui.device().HostPath("Application Data/Ombrix Mobile/cached/" + name);
  }
  void Answer(const std::vector<InventoryAppFixture>& apps, int status = 200) {
    InventoryAnswer answer;
    answer.status = status;
    answer.apps = apps;
    d.net.inventory.SetAnswer(answer);
  }
  void Start() {
    // Making the request and starting it are separate steps. The address of the slot is handed
    // over here, so the fixture must stay in place while the fetch runs.
    fetch = server->Fetch(G("en_US"), G("de_DE"), &slot);
    fetch->Start(&listener);
  }
  // Starts a fetch of IconApps whose icon requests stay queued: the
  // multiplexer pauses once the inventory POST is out.
  void StartAndQueueIcons() {
    Answer(IconApps());
    Start();
    // The pause has to come before the pump, because the inventory answer handled there is what
    // queues the icon requests.
    d.mux->set_paused(true);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
    // The three requests are a.png, b.png and missing.png. Both counts are checked so that a test
    // which later expects nothing to be sent cannot pass merely because nothing was queued.
    REQUIRE(d.mux->queued_count() == 3);
    REQUIRE(server->icon_requests_outstanding() == 3);
  }
  // Sends what is still queued and lets it be answered.
  void Resume() {
    d.mux->set_paused(false);
    // A request that was not withdrawn leaves here and shows up as a second POST, which is what
    // the tests on withdrawal count.
    d.mux->SendQueued();
    Settle();
  }
  // Lets a tick pass, then waits for the answers of what went out.
  void Settle() {
    AdvanceAndPump(AlarmTick::kTickMillis);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
    // The second round serves requests that arise from the answers of the first, as when the
    // inventory answer asks for icons.
    AdvanceAndPump(AlarmTick::kTickMillis);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
  }
  std::vector<std::vector<std::string>> FetchRecords() {
    std::vector<std::vector<std::string>> posts;
    for (const MuxPost& post : d.net.endpoint.Posts()) {
      std::vector<std::string> fetches;
      for (const MuxRequestRecord& record : post.records) {
        // Other records are dropped but their POST keeps its place as an empty list. An inventory
        // POST followed by an icon POST thus reads as {} and then the icon addresses.
        if (record.flags == 1 && record.type == kKeftServiceRequestType) fetches.push_back(record.service);
      }
      posts.push_back(fetches);
    }
    return posts;
  }
  Strings SlotIds() {
    Strings ids;
    // A slot that is still null, as after a failed fetch, gives an empty list.
    for (int i = 0; slot != nullptr && i < slot->count(); ++i) ids.push_back(Utf8(slot->item(i)->id));
    return ids;
  }
  bool HasFile() { return std::filesystem::exists(HostPath(kFile)); }

  LoopbackMuxDevice d;
  WinmFileFactory files{G("Ombrix Mobile")};
  FakeIconStore icons;
  FakeClientInfo client;
  FileInventoryProvider file{GString(), G("cached"), &files, &icons};
  NotingResponseStore noting_store{&file, &icons.calls};
  NotingListener listener{&icons.calls};
  // Declared after the multiplexer, client, icon store and file store that it is given pointers
  // to, so it is destroyed before them. Tests also delete or replace it half-way through a fetch.
  std::unique_ptr<ServerInventoryProvider> server;
  InventoryResponse* slot = nullptr;
  // Until it ends; a fetch given up without being told is its owner's to
  // cancel.
  AsyncRequest* fetch = nullptr;
};

}  // namespace

TEST_CASE("inventory road the server reads the request headers in order, without a download domain") {
  FetchRoad r;
  r.Answer({App("only")});
  r.Start();
  r.Settle();
  std::vector<InventoryRequestSeen> seen = r.d.net.inventory.Requests();
  REQUIRE(seen.size() == 1);
  CHECK(seen[0].parsed);
  // The whole list is compared, so a changed order or an additional header fails the check too.
  CHECK(seen[0].headers == InventoryHeaders{{"X-PlatformId", "WinMo"},
                                            {"Accept-Language", "en_US"},
                                            {"X-Locale", "de_DE"},
                                            {"X-DistributionChannel", "store"},
                                            {"X-Pack-Version", "2.1.1880"},
                                            {"X-Supported-Architectures", "webapp,onedaypromo,cab,kelvo"}});
}

TEST_CASE("inventory road a download domain is sent last when the client has one") {
  FetchRoad r;
  r.client.download_domain = "dl.test";
  r.Answer({App("only")});
  r.Start();
  r.Settle();
  std::vector<InventoryRequestSeen> seen = r.d.net.inventory.Requests();
  REQUIRE(seen.size() == 1);
  // The six usual headers and the domain make seven, so index 6 is the last one.
  REQUIRE(seen[0].headers.size() == 7);
  CHECK(seen[0].headers[6] == std::make_pair(std::string("X-Download-Domain"), std::string("dl.test")));
}

TEST_CASE("inventory road the icons leave in one POST, reach the store, then the file is written") {
  for (bool large : {true, false}) {
    CAPTURE(large);
    // Built anew for both screen sizes, since stored icons and log entries would otherwise carry
    // over into the second pass.
    FetchRoad r;
    r.icons.large_screen = large;
    std::string expanded = large ? "http://icons.test/48/a.png" : "http://icons.test//a.png";
    r.Answer(IconApps());
    r.Start();
    r.Settle();

    // The empty first list is the inventory POST. The second holds the icons in the order of the
    // apps, without the https address and the one already stored.
    CHECK(r.FetchRecords() == std::vector<std::vector<std::string>>{
                                  {}, {expanded, "http://icons.test/b.png", "http://icons.test/missing.png"}});
    // The 404 is skipped; the stores run once every answer is in.
    CHECK(r.icons.calls == Strings{"store " + expanded, "store http://icons.test/b.png", "inventory en_US de_DE",
                                   "complete", "save"});
    CHECK(r.icons.icons[expanded] == (large ? "PNG-a48" : "PNG-a"));
    CHECK(r.icons.icons["http://icons.test/b.png"] == "PNG-b");
    CHECK(r.icons.icons["http://icons.test/stored.png"] == "old");
    // Looked up with count, because the index operator would insert the missing key.
    CHECK(r.icons.icons.count("http://icons.test/missing.png") == 0);
    CHECK(r.SlotIds() == Strings{"first", "second", "third"});
    CHECK(r.HasFile());
    CHECK(r.server->icon_requests_outstanding() == 0);

    // Nothing more happens.
    r.Settle();
    CHECK(r.d.net.endpoint.Posts().size() == 2);
    // The five are two icon stores, the inventory, the listener's "complete" and the final "save".
    CHECK(r.icons.calls.size() == 5);
  }
}

TEST_CASE("inventory road a fetch without icons to download finishes at once") {
  FetchRoad r;
  InventoryAppFixture secure = App("secure");
  secure.icon_address = "https://icons.test/secure.png";
  InventoryAppFixture stored = App("stored");
  stored.alt_icon_address = "http://icons.test/stored.png";
  InventoryAppFixture placeholder = App("placeholder");
  // The fixture's screen is not large by default, so this expands to an empty address and there is
  // nothing to request.
  placeholder.icon_address = "{{resolution}}";
  r.Answer({secure, stored, placeholder});
  r.Start();
  r.Settle();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  // The icon store is told to save even though no icon was added, and only after the listener has
  // heard.
  CHECK(r.icons.calls == Strings{"inventory en_US de_DE", "complete", "save"});
  CHECK(r.SlotIds() == Strings{"secure", "stored", "placeholder"});
}

TEST_CASE("inventory road a failed fetch stores nothing and downloads nothing") {
  FetchRoad r;
  r.Answer(IconApps(), 500);
  // A non-null value that is never dereferenced. It lets the check below show that a failure
  // clears the slot, not just that it was left untouched.
  r.slot = reinterpret_cast<InventoryResponse*>(&r);
  r.Start();
  r.Settle();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  // Unlike a fetch whose answer arrived, this one does not reach the icon store's "save".
  CHECK(r.icons.calls == Strings{"failed"});
  CHECK(r.slot == nullptr);
  CHECK(!r.HasFile());
}

TEST_CASE("inventory road an answer that cannot be stored fails the fetch") {
  FetchRoad r;
  // The server still answers normally. The failure comes from the local store, which runs after
  // the icons have been stored.
  r.noting_store.fail = true;
  r.Answer(IconApps());
  r.Start();
  r.Settle();
  // The icons that came are kept all the same.
  CHECK(r.icons.calls == Strings{"store http://icons.test//a.png", "store http://icons.test/b.png",
                                 "inventory en_US de_DE failed", "failed", "save"});
  CHECK(r.slot == nullptr);
  CHECK(!r.HasFile());
}

TEST_CASE("inventory road a provider deleted while its icons are queued withdraws them") {
  FetchRoad r;
  r.StartAndQueueIcons();
  // Deleting the provider must take its three requests out of the queue, as the multiplexer lives
  // on and is resumed next.
  r.server.reset();
  r.Resume();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  CHECK(r.icons.calls.empty());
  // The request outlives the provider that made it, and its listener has heard neither ending.
  r.fetch->Cancel();
}

TEST_CASE("inventory road a new fetch gives up the icons of the one before") {
  FetchRoad r;
  r.StartAndQueueIcons();
  // Lifting the pause does not send the old icons by itself, so the next fetch can still withdraw
  // them.
  r.d.mux->set_paused(false);
  InventoryResponse* second_slot = nullptr;
  // Keeps the second fetch's "complete" apart. Its store calls still go to the shared log, where
  // only a call from the first listener would add an ending.
  std::vector<std::string> second_calls;
  NotingListener second_listener(&second_calls);
  r.Answer({App("later")});
  r.server->Fetch(G("en_US"), G("de_DE"), &second_slot)->Start(&second_listener);
  // Checked before any pumping: the old requests are given up while the new fetch is being made
  // and started, not when its answer comes.
  CHECK(r.server->icon_requests_outstanding() == 0);
  r.Settle();
  // The second POST carries the new inventory request alone.
  CHECK(r.FetchRecords() == std::vector<std::vector<std::string>>{{}, {}});
  CHECK(second_calls == Strings{"complete"});
  REQUIRE(second_slot != nullptr);
  CHECK(Utf8(second_slot->item(0)->id) == "later");
  // The first fetch's listener never hears.
  CHECK(r.icons.calls == Strings{"inventory en_US de_DE", "save"});
  r.fetch->Cancel();
}

TEST_CASE("inventory road a provider deleted while icons are being stored cancels the stores") {
  FetchRoad r;
  // Holding keeps the icon stores pending, so the provider can be deleted between their start and
  // their end.
  r.icons.hold = true;
  r.Answer(IconApps());
  r.Start();
  r.Settle();
  REQUIRE(r.icons.held != nullptr);
  r.server.reset();
  CHECK(r.icons.held == nullptr);
  // Both stores had begun before either finished, and they are cancelled in reverse order, b.png
  // before a.png. The inventory is not stored, since it waits for the icons.
  CHECK(r.icons.calls == Strings{"store http://icons.test//a.png", "store http://icons.test/b.png",
                                 "cancel http://icons.test/b.png", "cancel http://icons.test//a.png"});
  CHECK(!r.HasFile());
  r.fetch->Cancel();
}

TEST_CASE("inventory road a provider deleted while its inventory request is out hears nothing of the answer") {
  FetchRoad r;
  r.Answer(IconApps());
  r.Start();
  // Nothing has been pumped yet, so the answer arrives when the provider is already gone.
  r.server.reset();
  r.Settle();
  // The one POST is the inventory request. Its answer names icons, but nobody is left to ask for
  // them.
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  CHECK(r.icons.calls.empty());
  CHECK(!r.HasFile());
  r.fetch->Cancel();
}

TEST_CASE("inventory road a fetch cancelled by its owner withdraws its icon requests") {
  FetchRoad r;
  r.StartAndQueueIcons();
  r.fetch->Cancel();
  // The count drops within the cancel call, with the provider still alive.
  CHECK(r.server->icon_requests_outstanding() == 0);
  r.Resume();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  // The log has no "failed" either: a cancelled fetch does not report to its listener.
  CHECK(r.icons.calls.empty());
}

TEST_CASE("inventory road without the process's multiplexer no icon is requested") {
  FetchRoad r;
  // The inventory request does not depend on this pointer, as its POST still arrives. Only the
  // icon downloads do, and without them the fetch completes as if the answer had named no icons.
  r.server.reset(new ServerInventoryProvider(nullptr, &r.client, &r.icons, &r.noting_store));
  r.Answer(IconApps());
  r.Start();
  r.Settle();
  CHECK(r.d.net.endpoint.Posts().size() == 1);
  CHECK(r.icons.calls == Strings{"inventory en_US de_DE", "complete", "save"});
}
