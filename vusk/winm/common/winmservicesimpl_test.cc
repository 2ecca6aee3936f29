// The services container end to end over the loopback server: the paused
// multiplexer, the client cookie, the client record and the search locale,
// the suggest cache switch, events sent on deactivation, and the shutdown.
// Each container runs in a child process: its shutdown marks the process as
// shutting down for good.
#include "vusk/winm/common/winmservicesimpl.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "common/persistence/public/winmfile.h"
#include "server/services/event_log_service.h"
#include "testing/child_process.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/src/inventory_test_support.h"
#include "vusk/common/src/suggest_test_support.h"
#include "vusk/winm/common/placeholdericonstore.h"
#include "vusk/winm/common/winmclientinfo.h"
#include "vusk/winm/common/winmlocationsources.h"
#include "vusk/winm/common/winmservicesenvironment.h"

using ombrix::server::CookieAnswer;
using ombrix::server::EventLogHandler;
using ombrix::server::MakeAnswer;
using ombrix::server::MuxPost;

namespace {

// Tests compare the whole list, so a missing, extra or reordered fact fails them.
typedef std::vector<std::string> Facts;

constexpr int64_t kStartMillis = 1262304000000;
// All eight bytes differ, so the stored form shows the byte order: preference 19 reads 08 07 06 05
// 04 03 02 01, lowest byte first.
constexpr uint64_t kServerCookie = 0x0102030405060708ULL;
// Marks the facts among whatever else the child writes to stderr. The array's size counts the
// terminating zero, so sizeof minus 1 gives the 6 characters to compare and cut.
const char kFactPrefix[] = "fact: ";

// Runs body in a child and answers the facts it noted, in order; a child
// that does not end normally notes "child failed".
Facts InChild(const std::function<void(Facts*)>& body) {
  // The facts are written only after body has returned and its local objects are destroyed. A
  // fatal error in body, or in the shutdown of a container local to it, therefore loses all of
  // them, and the caller sees just "child failed".
  ChildResult child = RunInChild([&body] {
    Facts facts;
    body(&facts);
    std::string text;
    for (const std::string& fact : facts) text += kFactPrefix + fact + "\n";
    std::fputs(text.c_str(), stderr);
  });
  Facts facts;
  std::istringstream lines(child.stderr_text);
  std::string line;
  while (std::getline(lines, line)) {
    // A line "fact: queued yes" becomes "queued yes"; a line without the prefix is dropped.
    if (line.compare(0, sizeof kFactPrefix - 1, kFactPrefix) == 0) facts.push_back(line.substr(sizeof kFactPrefix - 1));
  }
  if (!child.exited || child.exit_code != 0) facts.push_back("child failed");
  return facts;
}

// Bytes 8 and 7 give "08 07". The buffer's four characters are the space, two digits and the
// terminating zero.
std::string Hex(const GVector<uint8_t>& bytes) {
  std::string text;
  char buffer[4];
  for (uint8_t byte : bytes) {
    std::snprintf(buffer, sizeof buffer, text.empty() ? "%02x" : " %02x", byte);
    text += buffer;
  }
  return text;
}

// Joins the service of each record in the order sent, so the text also shows how many records
// shared one post.
std::string Services(const MuxPost& post) {
  std::string text;
  for (const auto& record : post.records) text += (text.empty() ? "" : ",") + record.service;
  return text;
}

// The container over its environment on a device that reaches the loopback
// server, on the frozen device clock.
struct Container {
  explicit Container(const std::string& profile = "") : ui(LoopbackHostProfile(net.port()) + profile) {
    FreezeClockAt(kStartMillis);
  }
  ~Container() { Stop(); }

  void Start() {
    environment.reset(
        new WinmServicesEnvironment(nullptr, ui.runner(), &client, &clock, &alarms, &files, &icons, &sources));
    services.reset(new WinmServicesImpl(environment.get()));
  }
  // The services borrow the environment, so they go first. Resetting an empty pointer does
  // nothing, so a test may call Stop, or reset a member itself, and the destructor can still call
  // it again.
  void Stop() {
    services.reset();
    environment.reset();
  }
  // The container sets the multiplexer when it is made and its shutdown takes it away. Unpause and
  // Settle use the pointer unchecked, so both need a running container.
  MobileServiceMux* mux() { return GetKeftServiceMux(); }
  void Unpause() {
    mux()->set_paused(false);
    mux()->SendQueued();
  }
  // A tick lets the scheduled requests go; then their answers come.
  bool Settle() {
    // Two kinds of time are involved. The device clock stands still and is moved by exactly one
    // tick, which fires the due alarms, while the loopback answers arrive in real time and must be
    // waited for on the host's clock.
    AdvanceAndPump(WinmServicesEnvironment::kTickMillis);
    return ui.PumpUntilInHostTime([this] { return mux()->in_flight_count() == 0; });
  }
  std::string Pref(int id) {
    GVector<uint8_t> bytes;
    return prefs.Get(id, &bytes) ? Hex(bytes) : "absent";
  }
  void SetPref(int id, const std::vector<uint8_t>& bytes) {
    prefs.Set(id, GVector<uint8_t>(static_cast<int>(bytes.size()), bytes.data()));
  }
  std::vector<MuxPost> Posts() { return net.endpoint.Posts(); }
  // An inventory file of one application in the folder "cached".
  void WriteInventoryFile(const std::string& name, const std::string& id) {
    std::string path = ui.device().HostPath("Application Data/Ombrix Mobile/cached/" + name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the host from changing line-end bytes inside the inventory data.
    std::ofstream(path, std::ios::binary) << InventoryFileBytes({{id, "webapp", "2009-01-01"}});
  }
  std::string VisibleIds() {
    GVector<GString> ids;
    services->GetInventoryService()->GetVisibleIds(&ids);
    std::string text;
    for (const GString& id : ids) text += (text.empty() ? "" : ",") + Utf8Text(id);
    return text;
  }

  // Must stay ahead of ui, whose device profile is built from this server's port in the
  // constructor.
  LoopbackServer net;
  EventLogHandler events{&net.endpoint};
  UiThread ui;
  WinmClock clock;
  AlarmList alarms;
  WinmFileFactory files{G("Ombrix Mobile")};
  PlaceholderIconStore icons{&alarms};
  WinmClientInfo client{G("2.1.1880")};
  WinmLocationSources sources{&alarms, nullptr};
  // A second storage on the same registry key as the container's own. Through it a test sets
  // preferences before Start and reads back what the container stored.
  WinmPrefStorage prefs{GetSearchPluginKey()};
  std::unique_ptr<WinmServicesEnvironment> environment;
  std::unique_ptr<WinmServicesImpl> services;
};

std::string Flag(bool value) { return value ? "yes" : "no"; }

}  // namespace

TEST_CASE("the container's multiplexer waits paused with the cookie request, then sends the tick count, then the server's cookie") {
  Facts facts = InChild([](Facts* f) {
    Container c;
    c.net.cookie.SetAnswer(CookieAnswer{200, kServerCookie, 0});
    // Read while the clock is frozen, so the container sees the same value when it starts. The
    // first post leaves only after Settle has moved the clock on, so a match shows that the cookie
    // was fixed at the start and not at sending.
    uint64_t ticks = c.clock.Ticks();
    c.Start();
    f->push_back("paused " + Flag(c.mux()->paused()));
    // A whole tick passes while paused: the request must stay in the queue and no post may reach
    // the server.
    c.Settle();
    f->push_back("posts while paused " + std::to_string(c.Posts().size()));
    f->push_back("queued " + Flag(c.mux()->queued_count() > 0));

    c.Unpause();
    f->push_back("answered " + Flag(c.Settle()));
    std::vector<MuxPost> posts = c.Posts();
    // Returning early leaves the list short, so the comparison fails cleanly instead of the child
    // reading posts[0] from an empty list.
    if (posts.empty()) return;
    f->push_back("first " + Services(posts[0]));
    f->push_back("first cookie is the tick count " + Flag(posts[0].cookie == ticks));
    f->push_back("client " + posts[0].platform + " extra '" + posts[0].extra + "'");
    f->push_back("pref 19 " + c.Pref(kPrefServerCookie));

    // Ten events, then the application goes to the background.
    ForegroundInterval away;
    c.services->GetForegroundWatcher()->OnActivated(&away);
    // Ten events do not cause a post by themselves, so after a full tick the count is still 1.
    // Deactivation then sends all ten as records of a single second post.
    for (int i = 0; i < 10; ++i) c.services->GetEventRecorder()->AddEvent(new UserEvent(100 + i));
    c.Settle();
    f->push_back("posts before deactivation " + std::to_string(c.Posts().size()));
    c.services->GetForegroundWatcher()->OnDeactivated();
    c.Settle();
    posts = c.Posts();
    if (posts.size() < 2) return;
    f->push_back("second " + Services(posts[1]));
    // The answer to the first post has replaced the tick count by now, so this post must carry the
    // server's value.
    f->push_back("second cookie is the server's " + Flag(posts[1].cookie == kServerCookie));
    f->push_back("posts " + std::to_string(posts.size()));
  });
  CHECK(facts == Facts{
                     "paused yes",
                     "posts while paused 0",
                     "queued yes",
                     "answered yes",
                     "first g:c",
                     "first cookie is the tick count yes",
                     "client kwx,2.1.1880,WinMo,,en_US extra ''",
                     "pref 19 08 07 06 05 04 03 02 01",
                     "posts before deactivation 1",
                     "second g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev,g:log:ev",
                     "second cookie is the server's yes",
                     "posts 2",
                 });
}

TEST_CASE("a stored cookie is sent without asking, a short one counts as absent, a failed request stores none") {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;  // empty: none
    int reply;                    // 0: the cookie service's answer; else a status
    std::string reply_payload;
    Facts expected;
  };
  // "cookie requests" counts what reached the cookie service itself. The last two cases put a
  // fixed answer in its place, so they show 0 although the first post did ask for a cookie. With
  // seven bytes stored, the asking post still carries no server cookie, but the answer fills
  // preference 19 with all eight bytes. A failed status or a seven-byte answer leaves it absent.
  const Case cases[] = {
      {"stored", {8, 7, 6, 5, 4, 3, 2, 1}, 0, "",
       {"cookie requests 0", "first none", "server's cookie yes", "pref 19 08 07 06 05 04 03 02 01"}},
      {"seven bytes stored", {8, 7, 6, 5, 4, 3, 2}, 0, "",
       {"cookie requests 1", "first g:c", "server's cookie no", "pref 19 08 07 06 05 04 03 02 01"}},
      {"status 500", {}, 500, "", {"cookie requests 0", "first g:c", "server's cookie no", "pref 19 absent"}},
      {"seven bytes answered", {}, 200, "1234567",
       {"cookie requests 0", "first g:c", "server's cookie no", "pref 19 absent"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Facts facts = InChild([&c](Facts* f) {
      Container d;
      d.net.cookie.SetAnswer(CookieAnswer{200, kServerCookie, 0});
      if (c.reply != 0) d.net.endpoint.SetAnswer("g:c", MakeAnswer(c.reply, c.reply_payload));
      // Stored before Start, because whether the container queues a cookie request depends on what
      // it finds there.
      if (!c.stored.empty()) d.SetPref(kPrefServerCookie, c.stored);
      d.Start();
      d.Unpause();
      d.Settle();
      f->push_back("cookie requests " + std::to_string(d.net.cookie.requests()));
      std::vector<MuxPost> posts = d.Posts();
      // With a valid stored cookie nothing is queued at the start, so there is no post yet whose
      // cookie could be checked.
      if (posts.empty()) {
        // Without a cookie request, events carry the cookie.
        for (int i = 0; i < 10; ++i) d.services->GetEventRecorder()->AddEvent(new UserEvent(100 + i));
        // A tick alone does not send ten events, as the test above shows, so they are flushed.
        d.services->GetEventRecorder()->Flush();
        d.Settle();
        posts = d.Posts();
        f->push_back("first none");
        if (posts.empty()) return;
      } else {
        f->push_back("first " + Services(posts[0]));
      }
      f->push_back("server's cookie " + Flag(posts[0].cookie == kServerCookie));
      f->push_back("pref 19 " + d.Pref(kPrefServerCookie));
    });
    CHECK(facts == c.expected);
  }
}

TEST_CASE("the first inventory refresh already uses the accepted country's search locale") {
  Facts facts = InChild([](Facts* f) {
    Container c;
    WinmRegistryEditor registry;
    // The accepted country must be in the registry before Start, since the container's constructor
    // already makes the first refresh.
    registry.WriteString(GetAcceptedTermsCountryValue(), G("US"));
    // The two files hold different applications, so the visible id tells which file the refresh
    // read: "unknown" for the locale un_ZZ, "accepted" for en_US.
    c.WriteInventoryFile("inventory_en_US_un_ZZ.pb", "unknown");
    // Equal keys name the file once.
    c.WriteInventoryFile("inventory_en_US.pb", "accepted");
    c.Start();
    f->push_back("client locale " + Utf8Text(c.client.GetSearchLocale()));
    // The multiplexer is still paused, so the applications can only come from the folder and not
    // from a server's answer.
    c.Settle();
    f->push_back("applications " + c.VisibleIds());
    // The client information outlives the container, whose destructor takes the preference storage
    // back from it. Without a storage the locale falls back to un_ZZ.
    c.Stop();
    // The storage went with the container.
    f->push_back("client locale after " + Utf8Text(c.client.GetSearchLocale()));
  });
  CHECK(facts == Facts{"client locale en_US", "applications accepted", "client locale after un_ZZ"});
}

TEST_CASE("the request address: pref 12 as stored, else the built-in one") {
  // The built-in address has to be the loopback server's, or the posts of the other tests would
  // not arrive there.
  CHECK(Utf8Text(WinmServicesImpl::BuiltInAppRequestUrl()) == LoopbackServer::Url());
  CHECK(Utf8Text(WinmServicesImpl::BuiltInAppRequestUrl()).find("/m/appreq/pocketquery") != std::string::npos);
  Facts facts = InChild([](Facts* f) {
    Container c;
    c.Start();
    f->push_back("built in " + Flag(Utf8Text(c.services->GetAppRequestUrl()) == LoopbackServer::Url()));
    PrefStore(&c.prefs).SetString(kPrefAppRequestUrl, G("http://127.0.0.1:9/other?x=1"));
    f->push_back("pref " + Utf8Text(c.services->GetAppRequestUrl()));
    // The preference now exists but is empty, which GetAppRequestUrl treats like an absent one.
    PrefStore(&c.prefs).SetString(kPrefAppRequestUrl, GString());
    f->push_back("empty pref built in " + Flag(Utf8Text(c.services->GetAppRequestUrl()) == LoopbackServer::Url()));
  });
  CHECK(facts == Facts{"built in yes", "pref http://127.0.0.1:9/other?x=1", "empty pref built in yes"});
}

TEST_CASE("server suggestions off at start empty the suggest cache, and pref 33 absent is stored on") {
  struct Case {
    const char* what;
    std::vector<uint8_t> stored;  // empty: none
    Facts expected;
  };
  // An absent preference is written back as 01 and the cached answer survives. Only a stored 0
  // empties the cache, and that value stays as it was.
  const Case cases[] = {
      {"absent", {}, {"pref 33 01", "cached 1"}},
      {"on", {1}, {"pref 33 01", "cached 1"}},
      {"off", {0}, {"pref 33 00", "cached 0"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    Facts facts = InChild([&c](Facts* f) {
      Container d;
      {
        // This cache is destroyed before the container starts, so the container works from what
        // was left on file and not beside a second open cache.
        OmbrixSuggestCache cache(&d.files);
        GVector<SuggestionData*> data;
        data.Append(new TextSuggestionData(kSuggestionQuery, G("pizza hut")));
        cache.StoreAnswer(G("pizza"), 1, data, d.clock.Now());
        // The suggestion stays with the test after StoreAnswer, so it is freed here.
        delete data[0];
      }
      if (!c.stored.empty()) d.SetPref(kPrefServerSuggestions, c.stored);
      d.Start();
      f->push_back("pref 33 " + d.Pref(kPrefServerSuggestions));
      // The container is gone before the file is opened again, so the count shows its final state.
      d.Stop();
      OmbrixSuggestCache cache(&d.files);
      f->push_back("cached " + std::to_string(cache.count()));
    });
    CHECK(facts == c.expected);
  }
}

namespace {

// A background request kept by a shutdown hook; its cancel notes what still
// existed then.
class HookedRequest : public AsyncRequest {
 public:
  // Both pointers are borrowed: the services and the list must still exist when the hook cancels
  // this request.
  HookedRequest(VuskServices* services, Facts* facts) : services_(services), facts_(facts) {}
  void Start(RequestListener*) override {}
  // Called from the container's shutdown. It asks the container for its services at that moment,
  // so a hook run too late would note "no" and fail the comparison.
  void Cancel() override {
    facts_->push_back("hook cancelled, mux " + Flag(GetKeftServiceMux() != nullptr) + ", services " +
                      Flag(services_->GetInventoryService() != nullptr && services_->GetSuggestService() != nullptr &&
                           services_->GetLocationService() != nullptr && services_->GetHistoryService() != nullptr &&
                           services_->GetForegroundWatcher() != nullptr));
  }

 private:
  VuskServices* services_;
  Facts* facts_;
};

}  // namespace

TEST_CASE("at shutdown each hook runs once before any service goes, and the multiplexer goes with the container") {
  Facts facts = InChild([](Facts* f) {
    Container c;
    c.Start();
    HookedRequest first(c.services.get(), f);
    HookedRequest second(c.services.get(), f);
    // Start ignores its argument here, so making the hook is what ties the request to the
    // shutdown. Both requests note the same text, so the list shows two cancels in all but not
    // which came first.
    first.Start(new ShutdownHook(&first));
    second.Start(new ShutdownHook(&second));
    f->push_back("getters " + Flag(c.services->GetEnvironment() == c.environment.get() &&
                                   c.services->GetUnusedService() == nullptr &&
                                   c.services->GetLaunchService() != nullptr &&
                                   c.services->GetNoOpObject() != nullptr &&
                                   c.services->GetEventRecorder() != nullptr &&
                                   c.services->GetLocationKeyService() != nullptr &&
                                   c.services->GetStringTripleList() != nullptr &&
                                   !c.services->GetStringTripleList()->HasData() &&
                                   c.services->GetPrefStorage() != nullptr &&
                                   c.services->GetCountries() != nullptr &&
                                   c.services->GetVoiceSearchLanguages() != nullptr &&
                                   c.services->GetForegroundWatcher() != nullptr &&
                                   c.services->GetAppInstallState() != nullptr));
    // Done by hand while both requests still exist. They are declared after c, so they would be
    // destroyed before its destructor could run the hooks that point to them.
    c.services.reset();
    f->push_back("mux after " + Flag(GetKeftServiceMux() != nullptr));
    c.environment.reset();
  });
  CHECK(facts == Facts{"getters yes", "hook cancelled, mux yes, services yes", "hook cancelled, mux yes, services yes",
                       "mux after no"});
}

TEST_CASE("a second container, a missing environment member and the unimplemented operation are fatal") {
  // A body that returns normally answers an empty list, so only a child that ended abnormally
  // matches this.
  const Facts fatal{"child failed"};
  // The second container.
  CHECK(InChild([](Facts*) {
          Container c;
          c.Start();
          // The first container is still alive here and has already set the process's multiplexer.
          WinmServicesImpl second(c.environment.get());
        }) == fatal);
  // A multiplexer set by someone else.
  CHECK(InChild([](Facts*) {
          Container c;
          AlarmList alarms;
          KeftClientConfig* config = new KeftClientConfig;
          // Set before Start, so the container finds one in place that it did not make.
          SetKeftServiceMux(new MobileServiceMux(&alarms, c.ui.factory(), &c.clock, new KeftClientInfo(config), config));
          c.Start();
        }) == fatal);
  CHECK(InChild([](Facts*) { WinmServicesImpl none(nullptr); }) == fatal);
  CHECK(InChild([](Facts*) {
          Container c;
          c.Start();
          c.services->NotImplemented();
        }) == fatal);
  for (int missing = 0; missing < 11; ++missing) {
    CAPTURE(missing);
    CHECK(InChild([missing](Facts*) {
            TestDevice device;
            WinmClock clock;
            AlarmList alarms;
            WinmTimerFactory timers;
            NoOpFactory no_ops;
            WinmFileFactory files(G("Ombrix Mobile"));
            PlaceholderIconStore icons(&alarms);
            WinmClientInfo client(G("2.1.1880"));
            WinmUiLanguageProvider ui_language;
            WinmLocationSources sources(&alarms, nullptr);
            WinmNetworkUseAdapter network(&clock);
            WinmHttpFactory http(nullptr, nullptr);
            // One index blanks one member per round. The order must match the casts below, and
            // each cast must name the very type whose address was stored, because a void pointer
            // cannot be adjusted to a base class. The conversion to the constructor's parameter
            // types follows after the cast.
            void* given[11] = {&alarms, &clock, &http, &no_ops, &files, &timers, &icons, &client, &ui_language,
                               &sources, &network};
            given[missing] = nullptr;
            // No container is made in this child, so the failure has to come from building the
            // environment itself.
            ServicesEnvironment environment(
                static_cast<AlarmList*>(given[0]), static_cast<WinmClock*>(given[1]),
                static_cast<WinmHttpFactory*>(given[2]), static_cast<NoOpFactory*>(given[3]),
                static_cast<WinmFileFactory*>(given[4]), static_cast<WinmTimerFactory*>(given[5]),
                static_cast<PlaceholderIconStore*>(given[6]), static_cast<WinmClientInfo*>(given[7]),
                static_cast<WinmUiLanguageProvider*>(given[8]), static_cast<WinmLocationSources*>(given[9]),
                static_cast<WinmNetworkUseAdapter*>(given[10]));
          }) == fatal);
  }
}

TEST_CASE("a location-key download still out at shutdown ends before the services that hear of it") {
  Facts facts = InChild([](Facts* f) {
    Container c;
    c.Start();
    // Nothing is pumped after this, so the download is still under way when the container goes.
    c.services->GetLocationKeyService()->RefreshIfNeeded();
    f->push_back("downloading " +
                 Flag(static_cast<WinmLocationEncryption*>(c.services->GetLocationKeyService())->IsDownloading()));
    // Only the services go; the environment and its HTTP factory remain, so the destructor has to
    // end the download itself, which it does before anything else.
    c.services.reset();
    // A reply on its way finds nobody.
    c.ui.PumpForHostTime(200);
    f->push_back("stopped");
  });
  CHECK(facts == Facts{"downloading yes", "stopped"});
}
