// The location keys over the loopback server on the device clock: what a
// reply stores, when the use, retry and expiry bring a new GET, the domain of
// the accepted-terms country, the network-use adapter, and a server that
// never gives keys.
#include "vusk/winm/common/winmlocationencryption.h"

#include <doctest/doctest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "common/net/http/winm/internal/ui_thread_test_support.h"
#include "server/services/location_key_service.h"
#include "server/stand_in_server.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/src/country_test_support.h"
#include "vusk/common/src/server_suggest_test_support.h"
#include "vusk/common/src/suggest_test_support.h"

using ombrix::server::LocationKeyAnswer;
using ombrix::server::LocationKeyFault;
using ombrix::server::LocationKeyHandler;
using ombrix::server::StandInServer;
using ombrix::server::WebHost;

namespace {

// The tests drive the real service through real HTTP against a loopback server, while a frozen
// device clock decides when its timers fire. KeyDevice joins the two: Advance moves the device
// clock, then Settle waits in host time until the download has ended. The server's record of
// requests tells how many GETs were made and for which domain. Most tests begin with StoreKeys,
// which costs two GETs, so their later counts start from two.
typedef std::vector<std::string> Strings;

constexpr int64_t kStartMillis = 1262304000000;  // 2010-01-01, a whole second
constexpr int32_t kUse = WinmLocationEncryption::kUseTimerMillis;
constexpr int32_t kRetry = WinmLocationEncryption::kRetryTimerMillis;

// Two rows: "US" on "com", the current country, and "GB" on "co.uk".
class TwoCountries : public Countries {
 public:
  TwoCountries(UiLanguageProvider* provider, PrefStorage* storage) : Countries(provider, storage) {}
  int Count() const override { return 2; }
  GString GetCode(int row) const override { return G(kRows[Row(row)].code); }
  GString GetDomainSuffix(int row) const override { return G(kRows[Row(row)].suffix); }
  GString GetCurrentDomainSuffix() const override { return GetDomainSuffix(0); }
  int FindByCode(const GString& code) const override {
    for (int row = 0; row < 2; ++row)
      if (code.EqualsUtf8(kRows[row].code)) return row;
    // The negative row is what makes the service fall back to the current country's suffix.
    return -1;
  }

 private:
  struct RowText {
    const char* code;
    const char* suffix;
  };
  static constexpr RowText kRows[] = {{"US", "com"}, {"GB", "co.uk"}};
  static int Row(int row) {
    // The parentheses keep the whole condition one expression for the test macro; a row outside
    // the table ends the test before it can index past kRows.
    REQUIRE((row == 0 || row == 1));
    return row;
  }
};

// The handler is given the server's address, so the server is declared first. The profile needs
// the port, and the constructor has started the server before anyone can ask for it.
struct KeyServer {
  StandInServer server;
  LocationKeyHandler keys{&server};
  KeyServer() { REQUIRE(server.Start()); }
  // The device's host lines for the web hosts of both rows.
  std::string Profile() const {
    std::string profile;
    // Both domains lead to the same loopback port, and the handler tells them apart by the host
    // name in the request.
    for (const char* suffix : {"com", "co.uk"})
      profile += "host." + WebHost(suffix) + " = 127.0.0.1:" + std::to_string(server.port()) + "\n";
    return profile;
  }
};

LocationKeyAnswer Keys(int32_t latitude, int32_t longitude, const char* check_string) {
  LocationKeyAnswer answer;
  answer.latitude_key = latitude;
  answer.longitude_key = longitude;
  answer.check_string = check_string;
  // The id is derived from the check string, so one label such as "good" shows which answer both
  // stored texts came from.
  answer.id = std::string("id-") + check_string;
  return answer;
}

// Calls RefreshIfNeeded from its notification, as the location service does.
class RefreshingListener : public LocationKeyListener {
 public:
  explicit RefreshingListener(LocationKeyService* service) : service_(service) {}
  void OnLocationKeyReply() override {
    // Counted before the call back into the service, so the number is that of notifications,
    // whether or not the refresh does anything.
    ++replies;
    service_->RefreshIfNeeded();
  }
  int replies = 0;

 private:
  LocationKeyService* service_;
};

// The service as the container builds it, on the frozen device clock, over
// the loopback server and a network-use adapter that allows use.
struct KeyDevice {
  // The server comes first because the UI thread's device profile contains its port. The service
  // comes last: it borrows nearly everything above it, and is destroyed before any of that goes.
  KeyServer net;
  UiThread ui{net.Profile()};
  WinmClock clock;
  WinmTimerFactory timers;
  FakeNetwork network;
  FakeUiLanguageProvider provider;
  WinmPrefStorage storage{GetSearchPluginKey()};
  TwoCountries countries{&provider, &storage};
  WinmRegistryEditor settings;
  WinmLocationEncryption service{ui.factory(), &clock, &network, &countries, &timers, &settings};

  // The members are already built when the clock is frozen, which is early enough because the
  // service reads no time in its constructor.
  KeyDevice() { FreezeClockAt(kStartMillis); }

  // Lets a download in progress reach its end.
  void Settle() { REQUIRE(ui.PumpUntilInHostTime([this] { return !service.IsDownloading(); })); }
  // Moves the device clock on and lets the downloads its timers start end.
  void Advance(int64_t ms) {
    // Pumping fires the timers that have come due, but a reply arrives in host time, so the wait
    // for the download follows separately.
    AdvanceAndPump(ms);
    Settle();
  }
  void Refresh() {
    service.RefreshIfNeeded();
    Settle();
  }
  size_t Gets() const { return net.keys.Requests().size(); }
  // Fetches the server's keys and lets the retry the first store brings pass.
  void StoreKeys() {
    // The first reply is stored and, because keys were needed when it came, arms a retry.
    Refresh();
    REQUIRE_FALSE(service.NeedsRefresh());
    // The retry's reply has the same keys and is not stored, so the expiry still counts from the
    // first reply. No timer is left, and two GETs have been made.
    Advance(kRetry);
    REQUIRE_FALSE(service.NeedsRefresh());
  }
  void AcceptTerms(const char* country) {
    REQUIRE(settings.WriteString(GetAcceptedTermsCountryValue(), G(country)));
  }
};

}  // namespace

TEST_CASE("location keys: a good reply is stored, and the refresh it ended still brings a GET 16 s later") {
  KeyDevice d;
  d.net.keys.SetDefaultAnswer(Keys(123456, -654321, "chk"));
  CHECK(d.service.NeedsRefresh());
  d.Refresh();
  REQUIRE(d.Gets() == 1);
  ombrix::server::LocationKeyRequestSeen seen = d.net.keys.Requests()[0];
  CHECK(seen.host == WebHost("com"));
  CHECK(seen.query == "output=json");
  CHECK_FALSE(d.service.NeedsRefresh());
  CHECK(Utf8(d.service.GetCheckString()) == "chk");
  CHECK(Utf8(d.service.GetId()) == "id-chk");

  // 15999 ms after the reply the retry is still pending; the next millisecond fires it.
  d.Advance(kRetry - 1);
  CHECK(d.Gets() == 1);
  d.Advance(1);
  CHECK(d.Gets() == 2);
  // The keys were not used in between, so nothing more follows.
  d.Advance(10 * kRetry);
  CHECK(d.Gets() == 2);
  CHECK_FALSE(d.service.NeedsRefresh());
  // This is the first read since the store. It marks the keys used, which is why NeedsRefresh
  // turns true below although nothing has expired.
  CHECK(d.service.GetLatitudeKey() == 123456);
  CHECK(d.service.GetLongitudeKey() == -654321);
  CHECK(d.service.NeedsRefresh());
}

TEST_CASE("location keys: a reply without usable keys stores nothing, first or after good keys") {
  struct Case {
    const char* name;
    LocationKeyAnswer answer;
  };
  LocationKeyAnswer string_key = Keys(7, 8, "bad");
  string_key.fault = LocationKeyFault::kLatitudeKeyAsString;
  LocationKeyAnswer no_keys = Keys(7, 8, "bad");
  no_keys.fault = LocationKeyFault::kNoKeys;
  LocationKeyAnswer zero_key = Keys(7, 8, "bad");
  zero_key.fault = LocationKeyFault::kZeroKey;
  LocationKeyAnswer status_500 = Keys(7, 8, "bad");
  status_500.fault = LocationKeyFault::kStatus500;
  LocationKeyAnswer cut = Keys(7, 8, "bad");
  // The body stops after 20 bytes, so the reader gets incomplete JSON.
  cut.cut_after = 20;
  LocationKeyAnswer not_object = Keys(7, 8, "bad");
  // The key names and numbers are fine here; only the enclosing array makes the reply unusable.
  not_object.body = "[{\"latkey\": 7, \"lonkey\": 8}]";
  LocationKeyAnswer empty = Keys(7, 8, "bad");
  empty.body = "{}";
  const Case cases[] = {{"latkey as a string", string_key}, {"no keys", no_keys}, {"a zero key", zero_key},
                        {"status 500", status_500},         {"a cut body", cut},  {"an array", not_object},
                        {"an empty object", empty}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    SUBCASE("as the first reply") {
      KeyDevice d;
      d.net.keys.SetDefaultAnswer(c.answer);
      d.Refresh();
      CHECK(d.Gets() == 1);
      CHECK(d.service.NeedsRefresh());
      CHECK(d.service.GetCheckString().IsEmpty());
      // Zero is the value of a key that was never stored.
      CHECK(d.service.GetLatitudeKey() == 0);
    }
    SUBCASE("after good keys") {
      KeyDevice d;
      d.net.keys.SetDefaultAnswer(Keys(1, 2, "good"));
      d.StoreKeys();
      d.net.keys.SetDefaultAnswer(c.answer);
      // This read arms the use timer that brings the faulty answer below.
      CHECK(d.service.GetLatitudeKey() == 1);
      d.Advance(kUse);
      // Two GETs belong to StoreKeys and the third to the use timer, 4000 ms after the read.
      CHECK(d.Gets() == 3);
      // Nothing was stored, so the used flag from the read is still set, while the old keys and
      // texts stay readable.
      CHECK(d.service.NeedsRefresh());
      CHECK(Utf8(d.service.GetCheckString()) == "good");
      CHECK(Utf8(d.service.GetId()) == "id-good");
      CHECK(d.service.GetLongitudeKey() == 2);
    }
  }
}

TEST_CASE("location keys: reading the latitude key twice within 4000 ms arms one use timer and brings one GET") {
  KeyDevice d;
  d.net.keys.SetDefaultAnswer(Keys(1, 2, "first"));
  d.StoreKeys();
  REQUIRE(d.Gets() == 2);
  d.net.keys.SetDefaultAnswer(Keys(3, 4, "second"));
  // StoreKeys has let its retry run out, so any timer counted below comes from the reads.
  CHECK(WinmTimerFactory::LiveTimers() == 0);
  CHECK(d.service.GetLatitudeKey() == 1);
  // The second read comes at 3000 ms. If it restarted the timer, the GET would come at 7000 ms
  // instead of 4000.
  d.Advance(kUse - 1000);
  CHECK(d.service.GetLatitudeKey() == 1);
  CHECK(WinmTimerFactory::LiveTimers() == 1);
  d.Advance(999);
  CHECK(d.Gets() == 2);
  d.Advance(1);
  CHECK(d.Gets() == 3);
  CHECK_FALSE(d.service.NeedsRefresh());
  CHECK(Utf8(d.service.GetCheckString()) == "second");
  // The second read armed no timer of its own: no GET a second after.
  d.Advance(1000);
  CHECK(d.Gets() == 3);
}

TEST_CASE("location keys: exactly 28 days after the stored reply nothing is fetched, 1 ms later it is") {
  KeyDevice d;
  d.net.keys.SetDefaultAnswer(Keys(1, 2, "old"));
  d.StoreKeys();
  REQUIRE(d.Gets() == 2);
  d.net.keys.SetDefaultAnswer(Keys(5, 6, "new"));
  // StoreKeys already moved the clock 16 s past the first reply, and the second reply did not
  // renew the expiry. Taking those 16 s off the lifetime, 2419200000 - 16000 = 2419184000 ms,
  // lands exactly on the expiry.
  WinceClockAdvance(WinmLocationEncryption::kKeyLifetimeMillis - kRetry);
  d.Refresh();
  CHECK(d.Gets() == 2);
  WinceClockAdvance(1);
  d.Refresh();
  CHECK(d.Gets() == 3);
  // The keys were never used, so age alone brought this GET; 5 and 6 differ from 1 and 2 and are
  // therefore stored.
  CHECK(Utf8(d.service.GetCheckString()) == "new");
  CHECK_FALSE(d.service.NeedsRefresh());
}

TEST_CASE("location keys: another accepted-terms country needs keys from its own domain's host") {
  KeyDevice d;
  d.net.keys.SetDefaultAnswer(Keys(1, 2, "us"));
  LocationKeyAnswer uk = Keys(3, 4, "uk");
  // The second domain gives no keys at first, to show that the old domain's keys do not satisfy
  // the new country in the meantime.
  uk.fault = LocationKeyFault::kNoKeys;
  d.net.keys.SetAnswer("co.uk", uk);
  d.StoreKeys();
  d.AcceptTerms("GB");
  // The keys are unused and fresh; only their domain, "com", no longer matches "co.uk".
  CHECK(d.service.NeedsRefresh());
  d.Refresh();
  CHECK(d.net.keys.Domains() == Strings{"com", "com", "co.uk"});
  // A reply without keys leaves the stored domain at "com", so the need remains and a retry is
  // armed.
  CHECK(d.service.NeedsRefresh());

  uk.fault = LocationKeyFault::kNone;
  d.net.keys.SetAnswer("co.uk", uk);
  d.Advance(kRetry);
  CHECK(d.net.keys.Domains() == Strings{"com", "com", "co.uk", "co.uk"});
  CHECK_FALSE(d.service.NeedsRefresh());
  CHECK(Utf8(d.service.GetCheckString()) == "uk");

  // A code the table does not know falls back to the current country.
  d.AcceptTerms("ZZ");
  // The stored keys now belong to "co.uk", so falling back to "com" is again a change of domain.
  CHECK(d.service.NeedsRefresh());
  CHECK(Utf8(d.service.CurrentDomainSuffix()) == "com");
}

TEST_CASE("location keys: nothing is fetched while the network-use adapter forbids it") {
  KeyDevice d;
  d.net.keys.SetDefaultAnswer(Keys(1, 2, "k"));
  d.network.allowed = false;
  // No retry timer exists yet, so the refused fetch arms none and leaves nothing behind.
  d.service.RefreshIfNeeded();
  CHECK_FALSE(d.service.IsDownloading());
  // The read arms the use timer; when it fires, the refresh is refused in the same way and the
  // timer is dropped.
  d.service.GetLatitudeKey();
  d.Advance(kUse);
  CHECK_FALSE(d.service.IsDownloading());

  d.network.allowed = true;
  d.Refresh();
  REQUIRE(d.Gets() == 1);
  // The retry the reply armed finds the network forbidden and is dropped.
  d.network.allowed = false;
  d.Advance(kRetry);
  d.network.allowed = true;
  d.Advance(10 * kRetry);
  CHECK(d.Gets() == 1);
  // The blocked retry did arm a successor, but OnTimer drops it at once, so neither a GET nor a
  // timer follows when the network is allowed again.
  CHECK(WinmTimerFactory::LiveTimers() == 0);
}

TEST_CASE("location keys: a server answering {} for a minute, refreshed from every notification, gets few GETs") {
  KeyDevice d;
  LocationKeyAnswer empty;
  empty.body = "{}";
  d.net.keys.SetDefaultAnswer(empty);
  RefreshingListener listener(&d.service);
  d.service.AddListener(&listener);
  d.Refresh();
  // Steps of one second let each reply arm its retry before the clock moves on. The GETs fall at
  // 0, 16, 32 and 48 s, and the next is due at 64 s, after the loop.
  for (int second = 0; second < 60; ++second) d.Advance(1000);
  CHECK(d.Gets() <= 5);
  // The retries themselves still ran, four replies in a row, then stopped.
  CHECK(d.Gets() == 4);
  CHECK(listener.replies == 4);
  d.Advance(10 * kRetry);
  // The fifth reply finds the retry count at its limit of 4, so it resets the count and arms
  // nothing. The second long wait confirms that.
  CHECK(d.Gets() == 5);
  d.Advance(10 * kRetry);
  CHECK(d.Gets() == 5);
}

TEST_CASE("location keys: a download outstanding at destruction is ended with the service") {
  // The parts of KeyDevice are set up by hand here so that the service can have a shorter life
  // than the clock, the server and the UI thread.
  KeyServer net;
  UiThread ui(net.Profile());
  FreezeClockAt(kStartMillis);
  LocationKeyAnswer slow = Keys(1, 2, "slow");
  // A minute's delay keeps the answer from arriving before the service is gone.
  slow.delay_ms = 60000;
  net.keys.SetDefaultAnswer(slow);
  WinmClock clock;
  WinmTimerFactory timers;
  FakeNetwork network;
  FakeUiLanguageProvider provider;
  WinmPrefStorage storage(GetSearchPluginKey());
  TwoCountries countries(&provider, &storage);
  WinmRegistryEditor settings;
  {
    WinmLocationEncryption service(ui.factory(), &clock, &network, &countries, &timers, &settings);
    service.RefreshIfNeeded();
    CHECK(service.IsDownloading());
    // Waiting until the server has seen the request makes sure that it is really under way when
    // the scope ends.
    REQUIRE(ui.PumpUntilInHostTime([&] { return net.keys.Requests().size() == 1; }));
  }
  // Messages still queued for the ended request are delivered here; one that reached the destroyed
  // service would show up now.
  ui.PumpForHostTime(20);
  net.server.Stop();
}

TEST_CASE("location keys: the default device leads the key address of every country to the stand-in server") {
  std::ifstream in(OMBRIX_DEFAULT_DEVICE_PROFILE);
  REQUIRE(in.good());
  std::ostringstream profile;
  profile << in.rdbuf();
  TestDevice device(profile.str());
  TestCountries table;
  // The entry of the "com" host sets the expected server address, port included, for every other
  // country's host.
  const std::string server = WinceProfileString("host." + WebHost("com"));
  CHECK(server.rfind("127.0.0.1:", 0) == 0);
  const std::string scheme = "http://";
  for (int row = 0; row < table.countries.Count(); ++row) {
    std::string address = Utf8(WinmLocationEncryption::KeyAddress(table.countries.GetDomainSuffix(row)));
    CAPTURE(address);
    REQUIRE(address.rfind(scheme, 0) == 0);
    std::string host = address.substr(scheme.size(), address.find('/', scheme.size()) - scheme.size());
    CHECK(WinceProfileString("host." + host) == server);
    // What follows the host must be the same path and query for each country, so that only the
    // host varies.
    CHECK(address.substr(scheme.size() + host.size()) == "/m/gn/loc?output=json");
  }
}
