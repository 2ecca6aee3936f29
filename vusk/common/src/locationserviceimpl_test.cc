// The location service's parts that need no server: place names chosen from
// a reply position, the area of a rectangle, the place cache, and the
// listener rules.
#include "vusk/common/inc/locationserviceimpl.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "vusk/common/src/location_test_support.h"

namespace {

// Checks four pieces of the location code from outside: the choice of place names, the rectangle
// area, the place cache, and the service's switch and listener list. The name cases build a
// LocPositionProto with AddFeature and AddArea, pass it to ReadPlaceNames and read the chosen
// names back from a Location. The area and cache cases call their subject directly. The service
// cases run on a LocationRoad, or on a set of fakes put together in the case itself when the
// process is expected to die.
GString Utf(const char* text) { return GString::FromUtf8(text); }

// A rectangle of the given corners in degrees.
void SetRect(LocLatLngRectProto* rect, double south, double west, double north, double east) {
  rect->south_west.Mutable()->latitude_e7.Set(LocDegreesToE7(south));
  rect->south_west.Mutable()->longitude_e7.Set(LocDegreesToE7(west));
  rect->north_east.Mutable()->latitude_e7.Set(LocDegreesToE7(north));
  rect->north_east.Mutable()->longitude_e7.Set(LocDegreesToE7(east));
}

LocFeatureProto* AddFeature(LocPositionProto* position, const char* name, int kind) {
  LocFeatureProto* feature = position->features.Add();
  feature->name.Set(Utf(name));
  feature->kind.Set(kind);
  return feature;
}

// A kind-5 square of the given square miles.
void AddArea(LocPositionProto* position, const char* name, double square_miles) {
  // Works backwards from the area at 69.172 miles to a degree, the same in both directions, so 25
  // square miles gives a side of 5 / 69.172, about 0.0723 degrees.
  double side = std::sqrt(square_miles) / 69.172;
  SetRect(AddFeature(position, name, 5)->extent.Mutable(), 10.0, 20.0, 10.0 + side, 20.0 + side);
}

std::string Name(const GString& text) { return Utf8(text); }

}  // namespace

TEST_CASE("location place names the area nearest 10 square miles names the place") {
  struct Case {
    const char* name;
    double first;
    double second;
    const char* chosen;
  };
  // What counts is the distance from 10, not the size: 25 is 15 away and 2 only 8, so 2 wins in
  // either order, while 9 beats 12 by 1 against 2. Two areas of 8 are equally far, and the later
  // one must not replace the earlier.
  const Case cases[] = {
      {"2 before 25", 25, 2, "second"},
      {"2 after 25", 2, 25, "first"},
      {"a tie keeps the earlier", 8, 8, "first"},
      {"9 beats 12", 12, 9, "second"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    LocPositionProto position;
    AddArea(&position, "first", c.first);
    AddArea(&position, "second", c.second);
    Location location;
    ReadPlaceNames(position, &location);
    CHECK(Name(location.place_name1) == c.chosen);
  }
}

TEST_CASE("location place names come from features and their labels, the last of a kind winning") {
  LocPositionProto position;
  AddFeature(&position, "area without extent", 5);
  LocFeatureProto* city = AddFeature(&position, "City", 10);
  LocLabelProto* label = city->label_list.Mutable()->labels.Add();
  label->text.Set(Utf("Region"));
  label->kind.Set(2);
  // The feature itself already gave kind 10 the name City; this label of the same kind is read
  // after it, so Town takes its place.
  label = city->label_list.Mutable()->labels.Add();
  label->text.Set(Utf("Town"));
  label->kind.Set(10);
  AddFeature(&position, "Other kind", 7);
  Location location;
  ReadPlaceNames(position, &location);
  // Without an extent the area counts as 0 square miles, 10 from the aim.
  CHECK(Name(location.place_name1) == "area without extent");
  CHECK(Name(location.place_name2) == "Town");
  CHECK(Name(location.place_name3) == "Region");

  // An extent with one corner only counts as none; nothing else names
  // anything.
  LocPositionProto half;
  LocFeatureProto* area = AddFeature(&half, "half", 5);
  area->extent.Mutable()->south_west.Mutable()->latitude_e7.Set(1);
  // Thirty square miles is 20 from the aim, farther than the 10 of an area counted as 0, so the
  // half-given extent still wins.
  AddArea(&half, "thirty", 30);
  Location other;
  ReadPlaceNames(half, &other);
  CHECK(Name(other.place_name1) == "half");
  CHECK(other.place_name2.IsEmpty());
  CHECK(other.place_name3.IsEmpty());
}

TEST_CASE("location place area in square miles, across the antimeridian too") {
  LocLatLngRectProto rect;
  SetRect(&rect, 0, 0, 1, 1);
  CHECK(PlaceAreaSquareMiles(rect) == doctest::Approx(69.172 * 69.172));
  // Plain subtraction of the longitudes would give -359 degrees; the width must come out as 1,
  // which with a height of 0.5 makes about 2392 square miles.
  SetRect(&rect, 0, 179.5, 0.5, -179.5);
  CHECK(PlaceAreaSquareMiles(rect) == doctest::Approx(1.0 * 0.5 * 69.172 * 69.172));
  // Corners given north-east first still give a positive area.
  SetRect(&rect, 1, 1, 0, 0);
  CHECK(PlaceAreaSquareMiles(rect) == doctest::Approx(69.172 * 69.172));
}

TEST_CASE("location place cache puts, replaces, gets copies and clears") {
  LocationPlaceCache cache;
  uint64_t key = LocationPlaceCache::Key(310, 4711);
  // The first number fills the upper 32 bits and the second the lower: 310 is 0x136 and 4711 is
  // 0x1267.
  CHECK(key == 0x0000013600001267ull);
  CHECK(LocationPlaceCache::Key(-1, -1) == 0xFFFFFFFFFFFFFFFFull);
  CHECK_FALSE(cache.Contains(key));
  Location location;
  location.latitude = 1.5;
  location.place_name1 = Utf("one");
  cache.Put(key, location);
  location.latitude = 2.5;
  cache.Put(LocationPlaceCache::Key(310, 4712), location);
  location.place_name1 = Utf("two");
  cache.Put(key, location);
  CHECK(cache.count() == 2);

  Location got;
  REQUIRE(cache.Get(key, &got));
  CHECK(got.latitude == 2.5);
  CHECK(Name(got.place_name1) == "two");
  CHECK_FALSE(cache.Get(LocationPlaceCache::Key(1, 1), &got));
  // A miss leaves the caller's Location as the earlier hit filled it.
  CHECK(got.latitude == 2.5);
  cache.Clear();
  CHECK(cache.count() == 0);
  CHECK_FALSE(cache.Contains(key));
}

TEST_CASE("location service starts from prefs 30 and 31 and stores the switch") {
  LocationRoad r(false);
  CHECK_FALSE(r.service->IsEnabled());
  CHECK_FALSE(r.service->GetLocation(nullptr));
  double latitude = 0, longitude = 0;
  CHECK_FALSE(r.service->GetPosition(&latitude, &longitude));
  r.service->SetEnabled(true);
  CHECK(r.listener.Take() == std::vector<std::string>{"status 1"});
  r.Restart();
  CHECK(r.service->IsEnabled());
}

TEST_CASE("location service a listener added twice or removed while absent is fatal") {
  // The service over fakes alone, on the device of the forked child.
  struct Bare {
    AlarmList alarms;
    WinmClock clock;
    FakeLocationSources sources{&alarms};
    FakeClientInfo client;
    FakeLocationKeys keys;
    FakeNetwork network;
    LocationPlaceCache cache;
    LocationQueryFactory queries;
    WinmPrefStorage prefs{GetSearchPluginKey()};
    LocationServiceImpl service{&client, &prefs, &sources, &keys, &clock, &network, &cache, &queries};
    RecordingLocationListener listener;
  };
  ExpectFatal([] {
    Bare bare;
    bare.service.AddListener(&bare.listener);
    bare.service.AddListener(&bare.listener);
  });
  ExpectFatal([] {
    Bare bare;
    bare.service.RemoveListener(&bare.listener);
  });
}

TEST_CASE("location service a listener may leave while it is told") {
  struct Leaving : RecordingLocationListener {
    void OnLocationStatus(int status) override {
      RecordingLocationListener::OnLocationStatus(status);
      // Shrinks the listener list while the service is still telling its listeners; the other
      // listener must hear the status all the same.
      service->RemoveListener(this);
    }
    LocationService* service = nullptr;
  } leaving;
  // Declared after leaving, so the service, which is given a pointer to it, is destroyed first.
  LocationRoad r;
  leaving.service = r.service.get();
  r.service->AddListener(&leaving);
  r.service->SetEnabled(false);
  CHECK(leaving.Take() == std::vector<std::string>{"status 0"});
  CHECK(r.listener.Take() == std::vector<std::string>{"status 0"});
  r.service->SetEnabled(true);
  CHECK(leaving.heard.empty());
}
