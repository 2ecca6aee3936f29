// The location service end to end: polls on the frozen device clock, the
// radio sources through their alarms on the 3000 ms tick, the position and
// place queries through the real multiplexer to the loopback server's
// location service, the cache by cell, the failure rules, and the position
// handed to the suggestion request.
#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vusk/common/src/location_test_support.h"

using ombrix::server::LocationFix;
using ombrix::server::LocationRequestSeen;
using ombrix::server::PlaceArea;
using ombrix::server::PlaceFeature;
using ombrix::server::PlaceLabel;
using ombrix::server::PlaceNamed;

namespace {

// Drives the location service through whole cycles against a loopback server and checks three
// records: what the listener heard, what the server received, and what was kept. A cycle reads the
// radio sources, asks for a position, asks for the places around it, then stores the fix and
// caches it by cell. Time is moved by the tests, so polls, alarms and waits happen where a test
// puts them. Take empties the listener's record, and tests call it after a first good cycle so
// that the next comparison holds only the events of interest.
typedef std::vector<std::string> Strings;

constexpr double kLatitude = 51.5;
// A negative value, so that the sign is checked on the way into the request as well.
constexpr double kLongitude = -0.12;
constexpr int64_t kMinuteMillis = 60000;

// A square of the given size in square miles with its south-west corner at
// the fix.
PlaceFeature Square(const std::string& name, double square_miles) {
  // For 25 square miles the side is 5 / 69.172, about 0.072 degrees. The same number of degrees is
  // used on both axes.
  double side = std::sqrt(square_miles) / 69.172;
  return PlaceArea(name, 5, kLatitude, kLongitude, kLatitude + side, kLongitude + side);
}

// The server knows the fake's cell and answers look-ups with a 25 and a 2
// square-mile area, a locality with a region among its labels, and a state
// text.
void SetUpServer(LocationRoad* r) {
  r->d.net.location.SetCellFix(310, 4711, LocationFix{kLatitude, kLongitude});
  PlaceFeature locality = PlaceNamed("London", 10);
  locality.labels.push_back(PlaceLabel{"England", 2});
  // The larger area is listed before the smaller one, so a result of Soho cannot come from simply
  // taking the first.
  r->d.net.location.SetPlaces({Square("Greater Area", 25), Square("Soho", 2), locality});
  r->d.net.location.SetStateText("state-1");
}

std::string Text(const GString& text) { return Utf8(text); }

}  // namespace

TEST_CASE("location road a cycle reads the sources, asks for the position and the places, and keeps the fix") {
  LocationRoad r;
  SetUpServer(&r);
  // The middle access point has address 0 and must be left out, so two of the three reach the
  // server.
  r.sources.access_points = {{0x001A2B3C4D5Eull, "home", -60}, {0, "zero", -70}, {0x0000000000F1ull, "cafe", -80}};
  r.Foreground();
  r.RunUntilIdle();
  // One full cycle: 2 while the sources are read, 3 for the position query, 4 for the place query,
  // then the change and 5 at the end. The tests below differ from this sequence where a step is
  // skipped or fails.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "status 4", "changed", "status 5"});

  std::vector<LocationRequestSeen> seen = r.Requests();
  REQUIRE(seen.size() == 2);
  const LocationRequestSeen& radio = seen[0];
  CHECK(radio.parsed);
  CHECK(radio.version == "2.1.1880");
  CHECK(radio.platform == "WinMo");
  CHECK(radio.distribution_channel == "chan");
  // The state field is present in the very first request although there is no text to send yet.
  CHECK(radio.has_state);
  CHECK(radio.state.empty());
  CHECK_FALSE(radio.has_ui_language);
  CHECK(radio.has_network);
  CHECK(radio.radio_type == 3);
  CHECK(radio.operator_name == "Op");
  CHECK(radio.has_cell);
  CHECK(radio.area_code == 310);
  CHECK(radio.cell_id == 4711);
  CHECK(radio.network_code == 15);
  CHECK(radio.country_code == 234);
  CHECK(radio.cell_time_ms == r.d.clock.CurrentMillisSinceEpoch());
  CHECK(radio.cell_field5 == 1);
  CHECK(radio.has_wifi);
  CHECK(radio.wifi_time_ms == r.sources.wifi_time_ms);
  REQUIRE(radio.access_points.size() == 2);
  CHECK(radio.access_points[0].mac == "00-1a-2b-3c-4d-5e");
  CHECK(radio.access_points[0].ssid == "home");
  CHECK(radio.access_points[0].signal == -60);
  // The address is padded to six bytes in lower-case hex, so 0xF1 still gives five leading 00
  // groups.
  CHECK(radio.access_points[1].mac == "00-00-00-00-00-f1");
  CHECK_FALSE(radio.lookup);

  // The second query carries no radio data: it asks about the position that the first reply gave.
  // Unlike the first it names the UI language.
  const LocationRequestSeen& places = seen[1];
  CHECK(places.lookup);
  CHECK_FALSE(places.has_cell);
  CHECK_FALSE(places.has_wifi);
  CHECK(places.ui_language == "en_GB");
  // Degrees times ten million: 51.5 gives 515000000 and -0.12 gives -1200000.
  CHECK(places.lookup_latitude_e7 == 515000000);
  CHECK(places.lookup_longitude_e7 == -1200000);
  CHECK(places.lookup_option1 == 10);
  CHECK(places.lookup_option2);
  // The same two kinds that the server's features have: 5 for the areas and 10 for the locality.
  CHECK(places.lookup_kinds == std::vector<int>{5, 10});

  Location location;
  REQUIRE(r.service->GetLocation(&location));
  CHECK(location.latitude == doctest::Approx(kLatitude));
  CHECK(location.longitude == doctest::Approx(kLongitude));
  // The first name is the smaller of the two areas, the second the locality, and the third comes
  // from the locality's extra label.
  CHECK(Text(location.place_name1) == "Soho");
  CHECK(Text(location.place_name2) == "London");
  CHECK(Text(location.place_name3) == "England");
  CHECK(location.fix_time.ToMillisSinceEpoch() == r.d.clock.CurrentMillisSinceEpoch());
  CHECK(Text(r.Pref30()) == "state-1");
  CHECK(r.cache.count() == 1);
  // No hold on the network is left after a cycle that succeeded.
  CHECK(r.network.uses == 0);
}

TEST_CASE("location road the state text goes back in the next request, also after a restart") {
  LocationRoad r;
  SetUpServer(&r);
  r.d.net.location.SetCellFix(310, 4712, LocationFix{kLatitude, kLongitude});
  r.Foreground();
  r.RunUntilIdle();
  r.listener.Take();
  // A cell that is not cached, so the second cycle has to ask the server again. That makes two
  // requests for each cycle and four in all.
  r.sources.cell.cell_id = 4712;
  r.RunUntilIdle();
  std::vector<LocationRequestSeen> seen = r.Requests();
  REQUIRE(seen.size() == 4);
  // Both requests of the first cycle go out without the text; both of the second carry it.
  CHECK(seen[1].state.empty());
  CHECK(seen[2].state == "state-1");
  CHECK(seen[3].state == "state-1");

  r.Restart();
  // The restarted service has to be given the listener again; without one no cycle would run.
  r.service->AddListener(&r.listener);
  r.listener.Take();
  // Yet another cell, so that the cycle needs the server whatever was cached before.
  r.sources.cell.cell_id = 4713;
  r.d.net.location.SetCellFix(310, 4713, LocationFix{kLatitude, kLongitude});
  r.Foreground();
  r.RunUntilIdle();
  seen = r.Requests();
  REQUIRE(seen.size() == 6);
  CHECK(seen[4].state == "state-1");
}

TEST_CASE("location road only access points of a complete scan are sent") {
  struct Case {
    int32_t status;
    size_t sent;
  };
  // A scan that found nothing or is too old sends none of the access points, though the source
  // still lists one. The wifi part itself is in the request in all three cases.
  const Case cases[] = {{kWifiScanFound, 1}, {kWifiScanNothingFound, 0}, {kWifiScanTooOld, 0}};
  for (const Case& c : cases) {
    CAPTURE(c.status);
    LocationRoad r;
    SetUpServer(&r);
    r.sources.wifi_status = c.status;
    r.sources.access_points = {{0x001A2B3C4D5Eull, "home", -60}};
    r.Foreground();
    r.RunUntilIdle();
    std::vector<LocationRequestSeen> seen = r.Requests();
    REQUIRE(!seen.empty());
    CHECK(seen[0].has_wifi);
    CHECK(seen[0].access_points.size() == c.sent);
  }
}

TEST_CASE("location road a fix found by access point alone is kept too") {
  LocationRoad r;
  // The server has no fix for this cell, so the position can come only from the access point. No
  // places are set up either, and the fix is kept all the same.
  r.sources.cell.cell_id = 99;
  r.sources.access_points = {{0x001A2B3C4D5Eull, "home", -60}};
  r.d.net.location.SetAccessPointFix("00-1a-2b-3c-4d-5e", LocationFix{48.8, 2.35});
  r.Foreground();
  r.RunUntilIdle();
  Location location;
  REQUIRE(r.service->GetLocation(&location));
  CHECK(location.latitude == doctest::Approx(48.8));
  CHECK(location.longitude == doctest::Approx(2.35));
}

TEST_CASE("location road a cached cell gives a new fix with no request, and polls wait 5000 ms between cycles") {
  LocationRoad r;
  SetUpServer(&r);
  r.Foreground();
  r.RunUntilIdle();
  REQUIRE(r.Requests().size() == 2);
  r.listener.Take();

  // Four more polls within 5000 ms start nothing.
  r.Run(4000);
  CHECK(r.listener.Take().empty());
  // Still the one read of the first cycle: a poll that comes too early does not even touch the
  // sources.
  CHECK(r.sources.cell_reads == 1);

  r.RunUntilIdle();
  // Statuses 3 and 4 are missing because the cache answers in place of both queries.
  CHECK(r.listener.Take() == Strings{"status 2", "changed", "status 5"});
  CHECK(r.Requests().size() == 2);
  CHECK(r.sources.cell_reads == 2);
  Location location;
  REQUIRE(r.service->GetLocation(&location));
  CHECK(Text(location.place_name1) == "Soho");
  // The fix takes the present time, not the time at which the cell was cached, so a cached answer
  // also renews its age.
  CHECK(location.fix_time.ToMillisSinceEpoch() == r.d.clock.CurrentMillisSinceEpoch());
}

TEST_CASE("location road nothing is sent with the feature off, without a listener, or in the background") {
  struct Case {
    const char* name;
    bool enabled;
    bool listener;
    bool foreground;
  };
  // Each case takes away one condition and leaves the other two met, so each is shown to be enough
  // to stop a cycle.
  const Case cases[] = {
      {"feature off", false, true, true},
      {"no listener", true, false, true},
      {"background", true, true, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    LocationRoad r(c.enabled, c.listener);
    SetUpServer(&r);
    if (c.foreground) r.Foreground();
    // Longer than two waits of 5000 ms, so a cycle would have had its chance.
    r.Run(12000);
    CHECK(r.Requests().empty());
    CHECK(r.sources.cell_reads == 0);
    CHECK(r.listener.heard.empty());
    // The poll follows the foreground alone: it keeps running with the feature off or without a
    // listener, and just starts nothing.
    CHECK(r.refresh->polling() == c.foreground);
  }
}

TEST_CASE("location road going to the background stops the poll") {
  LocationRoad r;
  SetUpServer(&r);
  r.Foreground();
  // Coming to the foreground twice is not counted: one deactivation below must still stop the
  // poll.
  r.Foreground();
  CHECK(r.refresh->polling());
  r.watcher.OnDeactivated();
  CHECK_FALSE(r.refresh->polling());
  r.Run(12000);
  CHECK(r.Requests().empty());
}

TEST_CASE("location road a failure 20 minutes after the fix drops it, after 10 minutes keeps it") {
  struct Case {
    int64_t after_ms;
    Strings heard;
    bool kept;
  };
  // The same failure with a fix on either side of the age limit. An old one is dropped and
  // reported as unavailable; a younger one stays, and the listener hears no more than the end of
  // the cycle.
  const Case cases[] = {
      {20 * kMinuteMillis, {"status 2", "status 3", "unavailable 2", "status 5"}, false},
      {10 * kMinuteMillis, {"status 2", "status 3", "status 5"}, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.after_ms);
    LocationRoad r;
    SetUpServer(&r);
    r.Foreground();
    r.RunUntilIdle();
    r.listener.Take();
    // Without this the polls would go on during the wait, and the cached cell would renew the fix,
    // so it would never grow old.
    r.watcher.OnDeactivated();
    r.Run(c.after_ms);
    // The new cell is not cached, so the cycle must ask the server and meets the failure.
    r.sources.cell.cell_id = 4712;
    r.d.net.location.SetFailureStatus(503);
    r.Foreground();
    r.RunUntilIdle();
    CHECK(r.listener.Take() == c.heard);
    // With a null argument the call just tells whether there is a fix to hand out.
    CHECK(r.service->GetLocation(nullptr) == c.kept);
    CHECK(r.network.uses == 1);

    // Each failure adds a hold; the next completion (here the next cycle's
    // source alarms) clears them.
    r.RunUntilIdle();
    // A second failed cycle leaves one hold, not two, since its source alarms cleared the first
    // before the failure added another.
    CHECK(r.network.uses == 1);
    r.d.net.location.SetFailureStatus(0);
    r.d.net.location.SetCellFix(310, 4712, LocationFix{kLatitude, kLongitude});
    r.RunUntilIdle();
    // The server knows the new cell now, so the cycle succeeds: the old hold is cleared and no new
    // one is added.
    CHECK(r.network.uses == 0);
    CHECK(r.service->GetLocation(nullptr));
  }
}

TEST_CASE("location road a failure with no fix ever tells the fix expired") {
  LocationRoad r;
  r.d.net.location.SetFailureStatus(500);
  r.Foreground();
  r.RunUntilIdle();
  // Having no fix counts like having one that is too old: the same unavailable event is sent.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "unavailable 2", "status 5"});
}

TEST_CASE("location road a reply that does not parse fails the cycle") {
  LocationRoad r;
  SetUpServer(&r);
  r.d.net.location.SetRawPayload(std::string("\x12\x05\x12\x03\x0a", 5));
  r.Foreground();
  r.RunUntilIdle();
  // The reply arrives, but the cycle ends exactly as if the server had failed, with a hold on the
  // network and nothing cached.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "unavailable 2", "status 5"});
  CHECK(r.network.uses == 1);
  CHECK(r.cache.count() == 0);
}

TEST_CASE("location road a failed place query keeps an earlier fix and caches nothing") {
  LocationRoad r;
  SetUpServer(&r);
  r.Foreground();
  r.RunUntilIdle();
  r.listener.Take();
  r.sources.cell.cell_id = 4712;
  // A position well away from the first one, so that the check below can tell which of the two was
  // kept.
  r.d.net.location.SetCellFix(310, 4712, LocationFix{48.8, 2.35});
  r.d.net.location.SetLookupFailureStatus(503);
  r.RunUntilIdle();
  // The position query succeeds and the place query is tried, but no change is told.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "status 4", "status 5"});
  Location location;
  REQUIRE(r.service->GetLocation(&location));
  // The new position is not stored without its places: the latitude is still 51.5 and not 48.8.
  CHECK(location.latitude == doctest::Approx(kLatitude));
  // The one entry is that of the first cell.
  CHECK(r.cache.count() == 1);
  CHECK(r.network.uses == 1);
}

TEST_CASE("location road a position without latitude and longitude ends the cycle once, with nothing cached") {
  LocationRoad r;
  r.d.net.location.SetCellFix(310, 4711, LocationFix{0, 0, false});
  r.Foreground();
  r.RunUntilIdle();
  // There is nothing to look places up for, so status 4 is left out and the cycle ends after one
  // request, with one change told.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "changed", "status 5"});
  CHECK(r.Requests().size() == 1);
  CHECK(r.cache.count() == 0);
  CHECK_FALSE(r.service->GetLocation(nullptr));

  // The cell is asked about again on the next cycle.
  r.RunUntilIdle();
  // The empty answer was not cached, so the same cell costs a request again.
  CHECK(r.Requests().size() == 2);
  CHECK(r.cache.count() == 0);
  CHECK_FALSE(r.service->GetLocation(nullptr));
}

TEST_CASE("location road switching off while a query runs tells nobody of it and drops the fix and cache") {
  LocationRoad r;
  SetUpServer(&r);
  r.Foreground();
  r.RunUntilIdle();
  REQUIRE(r.cache.count() == 1);
  r.listener.Take();
  r.sources.cell.cell_id = 4712;
  r.d.net.location.SetCellFix(310, 4712, LocationFix{kLatitude, kLongitude});
  // Holds the reply back, so that the switch below falls between the question and its answer.
  r.d.net.endpoint.SetReplyDelay(200);
  // Lets the wait between two cycles pass, so that the next one may begin.
  r.Run(5000);
  // Sources read and the position asked for, the reply not yet in.
  while (!r.listener.Heard("status 3")) {
    AdvanceAndPump(1000);
  }
  r.service->SetEnabled(false);
  // The late reply has to arrive in full before the checks; otherwise they would hold only because
  // it was still under way.
  REQUIRE(r.d.PumpUntilAnsweredInHostTime());
  r.Run(3000);
  // Status 0 is the last event: the reply that came afterwards causes no change and no end of
  // cycle.
  CHECK(r.listener.Take() == Strings{"status 2", "status 3", "status 0"});
  CHECK(r.cache.count() == 0);
  CHECK_FALSE(r.service->GetLocation(nullptr));
  // Starts as true, so the false checked below must have been read from the pref.
  bool stored = true;
  CHECK(PrefStore(&r.prefs).GetBool(kPrefUseMyLocation, &stored));
  CHECK_FALSE(stored);

  // Switching off what is already off tells the listener nothing.
  r.service->SetEnabled(false);
  CHECK(r.listener.heard.empty());
  r.service->SetEnabled(true);
  CHECK(r.listener.Take() == Strings{"status 1"});
  r.RunUntilIdle();
  // The cache was emptied, so this fix comes from asking the server anew.
  CHECK(r.service->GetLocation(nullptr));
}

TEST_CASE("location road keys that need a refresh hide the fix and are asked for, polls ask nothing") {
  LocationRoad r;
  SetUpServer(&r);
  r.keys.needs_refresh = true;
  r.Foreground();
  r.RunUntilIdle();
  r.Run(20000);
  // Cycles run for 20000 ms and more without asking for keys once; the request comes from
  // GetLocation below.
  CHECK(r.keys.refreshes == 0);
  r.listener.Take();

  // There is a fix by now, but it is withheld while the keys are out of date, and this call asks
  // for new ones.
  CHECK_FALSE(r.service->GetLocation(nullptr));
  CHECK(r.keys.refreshes == 1);
  // The key server answers: without keys the location is unavailable.
  r.keys.Reply();
  CHECK(r.listener.Take() == Strings{"unavailable 0", "status 5"});
  r.keys.needs_refresh = false;
  r.keys.Reply();
  CHECK(r.listener.Take() == Strings{"status 5"});
  // No time has passed since the refusal, so this is the same fix, only withheld until the keys
  // were good again.
  CHECK(r.service->GetLocation(nullptr));
}

TEST_CASE("location road the suggestion request carries the service's position") {
  LocationRoad r;
  SetUpServer(&r);
  NuvroService nuvro(r.service.get());
  // The replies do not matter here; the test looks at what the server received.
  struct NoReply : NuvroReplyListener {
    void OnReply(const GString&, const GVector<SuggestionData*>&) override {}
    void OnFailure(int32_t) override {}
  } reply;
  nuvro.Request(GString::FromUtf8("before"), &reply);
  // The first request must be complete before the cycle starts, so that it cannot pick up the
  // position found later.
  REQUIRE(r.d.PumpUntilAnsweredInHostTime());
  r.Foreground();
  r.RunUntilIdle();
  nuvro.Request(GString::FromUtf8("after"), &reply);
  REQUIRE(r.d.PumpUntilAnsweredInHostTime());

  std::vector<ombrix::server::SuggestRequestSeen> seen = r.d.net.suggest.Requests();
  REQUIRE(seen.size() == 2);
  // The request says that location is in use even while there is no position to send.
  CHECK(seen[0].location_used);
  CHECK_FALSE(seen[0].has_position);
  CHECK(seen[1].has_position);
  CHECK(seen[1].latitude == doctest::Approx(kLatitude));
  CHECK(seen[1].longitude == doctest::Approx(kLongitude));
}

TEST_CASE("location road a listener switching the service off at any stage ends the cycle there") {
  // Switches the service off from inside its own callback, the hardest moment for it: the cycle
  // must notice on return that it is over. The status is recorded first, so it comes before the
  // status 0 that the switch causes.
  struct SwitchingOff : RecordingLocationListener {
    void OnLocationStatus(int status) override {
      RecordingLocationListener::OnLocationStatus(status);
      if (status == at) service->SetEnabled(false);
    }
    LocationService* service = nullptr;
    int at = 0;
  };
  struct Case {
    int at;
    size_t sent;
  };
  // Each status is told before its query is sent. Stopping at the position stage therefore sends
  // nothing, and stopping at the place stage leaves just the position query.
  const Case cases[] = {{kLocationStatusReadingSources, 0}, {kLocationStatusAskingPosition, 0},
                        {kLocationStatusAskingPlaces, 1}};
  for (const Case& c : cases) {
    CAPTURE(c.at);
    // Built without the usual recording listener, so this one alone keeps the service at work.
    LocationRoad r(true, false);
    SetUpServer(&r);
    SwitchingOff listener;
    listener.service = r.service.get();
    listener.at = c.at;
    r.service->AddListener(&listener);
    r.Foreground();
    // Time enough for further cycles, none of which may start once the service is off.
    r.Run(15000);
    CHECK(listener.heard.back() == "status 0");
    CHECK(r.Requests().size() == c.sent);
    CHECK_FALSE(r.service->IsEnabled());
    CHECK_FALSE(r.service->GetLocation(nullptr));
    CHECK(r.cache.count() == 0);
  }
}
