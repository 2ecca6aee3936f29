// The location messages: the bytes the client writes, the defaults it reads
// for absent fields, and a reply read back whole.
#include "common/keft/public/locationproto.h"

#include <doctest/doctest.h>

#include "common/keft/internal/testmessages.h"

namespace {

// Pins the exact bytes the location messages are written as, given as hex text, and checks that
// parsing them restores the values. Much of it rests on presence: an absent field takes no bytes
// and reads as its default, while a set field is written even when its value is zero or empty.
// Calling Mutable on a nested message is enough to make it present.
GString Utf(const char* text) { return GString::FromUtf8(text); }

}  // namespace

TEST_CASE("location a position of 51.5 and -0.12 degrees is written as signed fixed32") {
  LocLatLngProto point;
  point.latitude_e7.Set(LocDegreesToE7(51.5));
  point.longitude_e7.Set(LocDegreesToE7(-0.12));
  CHECK(point.latitude_e7.value() == 515000000);
  CHECK(point.longitude_e7.value() == -1200000);
  // 515000000 is 0x1EB246C0 and goes out low byte first as C0 46 B2 1E; -1200000 is 0xFFEDB080 in
  // two's complement. The bytes 0D and 15 are the tags of fields 1 and 2.
  CHECK(Serialized(point) == "0D C0 46 B2 1E 15 80 B0 ED FF");

  LocLatLngProto read;
  REQUIRE(Parse("0D C0 46 B2 1E 15 80 B0 ED FF", &read));
  CHECK(read.longitude_e7.value() == -1200000);
  CHECK(LocE7ToDegrees(read.latitude_e7.value()) == doctest::Approx(51.5));
}

TEST_CASE("location degrees are cut toward zero") {
  // The product is about 1.9 here and -1.9 below; the cast drops the fraction, so neither is
  // rounded to 2 or down to -2.
  CHECK(LocDegreesToE7(0.00000019) == 1);
  CHECK(LocDegreesToE7(-0.00000019) == -1);
  CHECK(LocDegreesToE7(-179.9999999) == -1799999999);
}

TEST_CASE("location an access point carries its hardware address as hyphenated lower-case hex") {
  CHECK(LocMacAddressText(0x001A2B3C4D5Eull).EqualsUtf8("00-1a-2b-3c-4d-5e"));
  CHECK(LocMacAddressText(0xFFFFFFFFFFFFull).EqualsUtf8("ff-ff-ff-ff-ff-ff"));
  // All six bytes are printed even when they are zero, so the text is 17 characters long for any
  // address.
  CHECK(LocMacAddressText(0).EqualsUtf8("00-00-00-00-00-00"));

  LocWifiScanProto scan;
  LocWifiAccessPointProto* point = scan.AddAccessPoint();
  point->mac_address.Set(LocMacAddressText(0x001A2B3C4D5Eull));
  point->signal_strength.Set(-70);
  // The text takes 0x11 = 17 bytes. The negative strength is sign-extended to 64 bits before it is
  // written as a varint, which is why -70 needs ten bytes.
  CHECK(Serialized(*point) ==
        "0A 11 30 30 2D 31 61 2D 32 62 2D 33 63 2D 34 64 2D 35 65 "
        "20 BA FF FF FF FF FF FF FF FF 01");
  CHECK(scan.access_points.count() == 1);
}

TEST_CASE("location the look-up options are written with an unpacked type list") {
  LocLookupOptionsProto options;
  options.field1.Set(10);
  options.field2.Set(true);
  LocTypeFilterProto* filter = options.type_filter.Mutable();
  filter->feature_types.Append(5);
  filter->feature_types.Append(10);
  // The filter's four bytes repeat the tag 08 before each value, 5 and then 10. A packed list
  // would have one tag and one length for both.
  CHECK(Serialized(options) == "0D 0A 00 00 00 10 01 2A 04 08 05 08 0A");
}

TEST_CASE("location a new cell tower writes nothing and reads its defaults") {
  LocCellTowerProto tower;
  CHECK(Serialized(tower).empty());
  CHECK(tower.location_area_code.value() == 0);
  CHECK(tower.cell_id.value() == 0);
  CHECK(tower.network_code.value() == -1);
  CHECK(tower.country_code.value() == -1);
  CHECK(tower.field5.value() == -9999);
  CHECK(tower.field6.value() == 0);
  CHECK(tower.field7.value() == -1);
  CHECK(tower.field8.value() == 0);

  // Set fields are written, and Clear brings the defaults back.
  tower.network_code.Set(15);
  tower.field5.Set(-50);
  // Only the two fields that were set appear: 15 in one byte, and -50 sign-extended to ten bytes
  // like any negative varint.
  CHECK(Serialized(tower) == "18 0F 28 CE FF FF FF FF FF FF FF FF 01");
  // Clear removes presence as well as the value, so nothing is written afterwards.
  tower.Clear();
  CHECK(Serialized(tower).empty());
  CHECK(tower.network_code.value() == -1);
  CHECK(tower.field5.value() == -9999);
}

TEST_CASE("location the other defaults apply only while a field is absent") {
  LocNetworkProto network;
  LocClientDetailProto detail;
  LocLookupOptionsProto options;
  LocObservationListProto observations;
  CHECK(network.radio_type.value() == 3);
  CHECK(detail.field3.value() == 1);
  CHECK(options.field1.value() == 1);
  CHECK(observations.field2.value());
  CHECK(Serialized(network).empty());
  CHECK(Serialized(detail).empty());
  CHECK(Serialized(options).empty());
  CHECK(Serialized(observations).empty());

  // An explicit zero makes the field present, so it reads as 0 and not as the default 3. The false
  // parsed below overrides a default of true in the same way.
  REQUIRE(Parse("08 00", &network));
  CHECK(network.radio_type.has());
  CHECK(network.radio_type.value() == 0);
  REQUIRE(Parse("10 00", &observations));
  CHECK_FALSE(observations.field2.value());
}

TEST_CASE("location the client's state text is written even while empty") {
  LocRequestProto request;
  LocClientInfoProto* client = request.client_info.Mutable();
  client->location_state.Set(GString());
  CHECK(Serialized(*client) == "1A 00");
  // The client info is two bytes, tag and zero length, and the enclosing request adds its own tag
  // and the length 2.
  CHECK(Serialized(request) == "0A 02 1A 00");
}

TEST_CASE("location the query's observation list goes under a two-byte tag") {
  LocQueryProto query;
  query.observations.Mutable();
  // The tag of field 99 is 99 * 8 + 2 = 794, too large for the seven bits of one varint byte: the
  // low bits give 9A and the remaining 6 follows. The last byte is the length of the empty list.
  CHECK(Serialized(query) == "9A 06 00");
}

TEST_CASE("location a request holds one appended query with its nested parts") {
  LocRequestProto request;
  CHECK(Serialized(request).empty());
  LocQueryProto* query = request.AddQuery();
  CHECK(request.queries.count() == 1);
  query->cell_scan.Mutable()->serving_tower.Mutable()->cell_id.Set(7);
  // Read from the inside, the cell id takes two bytes, and each enclosing message adds a tag and a
  // length: 2, 4 and 6 bytes.
  CHECK(Serialized(request) == "22 06 0A 04 0A 02 10 07");

  // Message fields: 1 and 3 are marked present, 2 and 4 append.
  CHECK(request.MutableMessageField(1) == request.client_info.Mutable());
  CHECK(request.MutableMessageField(2) != nullptr);
  CHECK(request.server_infos.count() == 1);
  CHECK(request.MutableMessageField(3) != nullptr);
  CHECK(request.string_pair.has());
  CHECK(request.MutableMessageField(4) != nullptr);
  // One query came from AddQuery and the other from the call above, which appends as a side
  // effect.
  CHECK(request.queries.count() == 2);
  CHECK(request.MutableMessageField(5) == nullptr);
  LocPositionProto position;
  CHECK(position.MutableMessageField(5) != nullptr);
  CHECK(position.features.count() == 1);
  CHECK(position.MutableMessageField(14) == position.cell_id.Mutable());
  // The pointer was taken before the second query was appended, so this relies on list elements
  // staying where they are as the list grows.
  CHECK(query->MutableMessageField(99) == query->observations.Mutable());
}

TEST_CASE("location a reply is read with its items, features, labels and state text") {
  LocQueryReplyProto reply;
  reply.field1.Set(1);
  // This item gets no position, so the reader can be checked for keeping an absent message apart
  // from the present one in the next item.
  reply.items.Add()->field1.Set(4);
  LocPositionProto* position = reply.items.Add()->position.Mutable();
  position->lat_lng.Mutable()->latitude_e7.Set(515000000);
  position->lat_lng.Mutable()->longitude_e7.Set(-1200000);
  position->field3.Set(1500);
  position->cell_id.Mutable()->cell_id.Set(42);
  LocFeatureProto* feature = position->features.Add();
  feature->name.Set(Utf("Westminster"));
  feature->kind.Set(5);
  feature->extent.Mutable()->south_west.Mutable()->latitude_e7.Set(515000000);
  feature->extent.Mutable()->north_east.Mutable()->latitude_e7.Set(515100000);
  LocLabelProto* label = feature->label_list.Mutable()->labels.Add();
  label->text.Set(Utf("London"));
  label->kind.Set(10);
  reply.location_state.Set(Utf("state-1"));
  std::string bytes = Serialized(reply);

  LocQueryReplyProto read;
  REQUIRE(Parse(bytes, &read));
  // Writing the parsed reply again and comparing the bytes also covers the fields that are not
  // checked singly below.
  CHECK(Serialized(read) == bytes);
  REQUIRE(read.items.count() == 2);
  CHECK_FALSE(read.items[0].position.has());
  const LocPositionProto& got = read.items[1].position.value();
  CHECK(got.lat_lng.value().longitude_e7.value() == -1200000);
  CHECK(got.field3.value() == 1500);
  CHECK(got.cell_id.value().cell_id.value() == 42);
  REQUIRE(got.features.count() == 1);
  CHECK(got.features[0].name.value().EqualsUtf8("Westminster"));
  CHECK(got.features[0].extent.value().north_east.value().latitude_e7.value() == 515100000);
  CHECK(got.features[0].label_list.value().labels[0].text.value().EqualsUtf8("London"));
  CHECK(read.location_state.value().EqualsUtf8("state-1"));
}

TEST_CASE("location a reply cut inside an item does not parse") {
  LocQueryReplyProto reply;
  // The item announces five bytes but only three follow, and the message inside it announces three
  // with one left.
  CHECK_FALSE(Parse("12 05 12 03 0A", &reply));
}
