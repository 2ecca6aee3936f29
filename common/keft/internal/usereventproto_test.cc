// The usage-event message byte for byte: its group of numbers written between
// fields 11 and 14 with tags 99 and 100, and read back; and the request that
// carries it.
#include "common/keft/public/usereventproto.h"

#include <doctest/doctest.h>

#include "common/base/internal/gstring_test_text.h"
#include "common/keft/internal/testmessages.h"
#include "common/keft/public/usereventlogprotorequest.h"

// Checks the usage-event message against fixed hex strings, first writing, then reading. The
// request that carries it is driven directly, without a multiplexer or a call. Each case builds
// its own objects, but the steps of the request case share one event and one reader, so their
// order matters.
TEST_CASE("user event messages are empty after construction and write the group between fields 11 and 14") {
  UserEventProto event;
  CHECK(Serialized(event) == "");
  CHECK(event.field5.value() == 1);
  CHECK(UserEventValueProto().number.value() == 1);

  event.code.Set(4);
  event.value.Set(0);
  event.AddValue()->number.Set(3);
  event.AddValue()->number.Set(7);
  event.field11.Set(true);
  event.time_ms.Set(1);
  // 63 is 12 * 8 + 3 and 64 is 12 * 8 + 4, one pair around each element; 20 00 shows that a zero
  // is written once set.
  CHECK(Serialized(event) == "10 04 20 00 58 01 63 68 03 64 63 68 07 64 70 01");
}

TEST_CASE("user event messages hand out a new group element for field 12 only") {
  UserEventProto event;
  ProtoMessage* element = event.MutableMessageField(12);
  REQUIRE(element != nullptr);
  CHECK(event.values.count() == 1);
  CHECK(element == event.values.Mutable(0));
  for (int field : {1, 2, 11, 13, 14, 26}) {
    CAPTURE(field);
    CHECK(event.MutableMessageField(field) == nullptr);
  }
  CHECK(event.values.count() == 1);
}

TEST_CASE("user event messages read back what they write") {
  UserEventProto event;
  // E8 07 is 0x68 + 7 * 128 = 1000; the bare 63 64 is an element without a number.
  REQUIRE(Parse("10 29 1A 01 78 20 05 50 E8 07 63 68 03 64 63 64 70 80 F0 B9 B9 DE 24", &event));
  CHECK(event.code.value() == 41);
  CHECK(event.text.value().EqualsUtf8("x"));
  CHECK(event.value.value() == 5);
  CHECK(event.duration_ms.value() == 1000);
  REQUIRE(event.values.count() == 2);
  CHECK(event.values[0].number.value() == 3);
  CHECK_FALSE(event.values[1].number.has());
  CHECK(event.time_ms.value() == 1262304000000LL);

  UserEventProto cut;
  // The data ends inside an open group, which must fail the parse.
  CHECK_FALSE(Parse("10 29 63 68", &cut));
}

TEST_CASE("user event requests name their service and write the sender's message as it stands at the send") {
  UserEventProto event;
  UserEventLogProtoRequest request(&event);
  CHECK(Utf8Text(request.service_name()) == "g:log:ev");
  event.code.Set(9);
  OwningDataWriter writer;
  request.WriteRequest(&writer);
  CHECK(Hex(writer.bytes_written()) == "10 09");

  GVector<uint8_t> body = FromHex("FF FF FF");
  DataReader reader(&body);
  CHECK_FALSE(request.parsed());
  CHECK(request.ParseResponse(&reader));
  CHECK(request.parsed());
  // Four bytes are wanted but only three are there, so the reader fails and the next ParseResponse
  // clears parsed again.
  reader.ReadUint32();
  CHECK_FALSE(request.ParseResponse(&reader));
  CHECK_FALSE(request.parsed());
}
