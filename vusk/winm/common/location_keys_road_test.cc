// The location service over the real location keys: the loopback server's
// key address and location service on the frozen device clock, the fix
// handed to the suggestion request once keys are stored, and a key server
// that never gives keys while the service polls and its listener asks.
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/platform/winm/public/winmregistryeditor.h"
#include "server/services/location_key_service.h"
#include "vusk/common/src/country_test_support.h"
#include "vusk/common/src/location_test_support.h"
#include "vusk/winm/common/winmlocationencryption.h"

using ombrix::server::LocationFix;
using ombrix::server::LocationKeyAnswer;
using ombrix::server::LocationKeyHandler;

namespace {

// One country, "US" on "com".
class OneCountry : public Countries {
 public:
  OneCountry(UiLanguageProvider* provider, PrefStorage* storage) : Countries(provider, storage) {}
  int Count() const override { return 1; }
  GString GetCode(int) const override { return GString::FromUtf8("US"); }
  GString GetDomainSuffix(int) const override { return GString::FromUtf8("com"); }
  GString GetCurrentDomainSuffix() const override { return GetDomainSuffix(0); }
  int FindByCode(const GString& code) const override { return code.EqualsUtf8("US") ? 0 : -1; }
};

// Asks for the location whenever the service goes idle, as the location box
// does.
class AskingListener : public RecordingLocationListener {
 public:
  void OnLocationStatus(int status) override {
    RecordingLocationListener::OnLocationStatus(status);
    if (status == kLocationStatusIdle) service->GetLocation(nullptr);
  }
  LocationService* service = nullptr;
};

// The location road with the real keys in place of the fake ones, their
// address answered by the loopback server (the web host of "com" is the
// multiplexer's host).
struct KeyedRoad {
  explicit KeyedRoad(const LocationKeyAnswer& answer) : road(true, false) {
    keys.SetDefaultAnswer(answer);
    road.Restart(&encryption);
    asking.service = road.service.get();
    road.service->AddListener(&asking);
    road.d.net.location.SetCellFix(310, 4711, LocationFix{51.5, -0.12});
  }
  size_t Gets() const { return keys.Requests().size(); }

  LocationRoad road;
  LocationKeyHandler keys{&road.d.net.server};
  FakeUiLanguageProvider provider;
  OneCountry countries{&provider, &road.prefs};
  WinmRegistryEditor settings;
  WinmLocationEncryption encryption{road.d.ui.factory(), &road.d.clock, &road.network, &countries, &road.d.timers,
                                    &settings};
  AskingListener asking;
};

}  // namespace

TEST_CASE("location keys road with keys stored the fix is handed to the suggestion request") {
  KeyedRoad k{LocationKeyAnswer()};
  k.road.Foreground();
  // The first ask for the location fetches the keys.
  for (int second = 0; second < 20 && !k.road.service->GetLocation(nullptr); ++second) k.road.Run(1000);
  REQUIRE(k.road.service->GetLocation(nullptr));
  REQUIRE(k.road.d.ui.PumpUntilInHostTime([&k] { return !k.encryption.IsDownloading(); }));
  CHECK(k.Gets() == 1);
  REQUIRE_FALSE(k.encryption.NeedsRefresh());

  NuvroService nuvro(k.road.service.get());
  struct NoReply : NuvroReplyListener {
    void OnReply(const GString&, const GVector<SuggestionData*>&) override {}
    void OnFailure(int32_t) override {}
  } reply;
  nuvro.Request(GString::FromUtf8("pizza"), &reply);
  REQUIRE(k.road.d.PumpUntilAnsweredInHostTime());
  std::vector<ombrix::server::SuggestRequestSeen> seen = k.road.d.net.suggest.Requests();
  REQUIRE(seen.size() == 1);
  CHECK(seen[0].has_position);
  CHECK(seen[0].latitude == doctest::Approx(51.5));
  CHECK(seen[0].longitude == doctest::Approx(-0.12));
}

TEST_CASE("location keys road keys answered with {} bring no burst of GETs while the service polls") {
  LocationKeyAnswer empty;
  empty.body = "{}";
  KeyedRoad k{empty};
  k.road.Foreground();
  k.road.Run(60000);
  // Cycles ran all along (the cell cached after the first), each ending
  // with the listener asking.
  int cycles = 0;
  for (const std::string& item : k.asking.heard) cycles += item == "status 2";
  CHECK(cycles >= 6);
  CHECK(k.Gets() <= 5);
  CHECK_FALSE(k.road.service->GetLocation(nullptr));
}
