// The usage-event service's reading of an event record, against messages
// built with the client's message class.
#include "server/services/event_log_service.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/public/datastream.h"
#include "common/keft/public/usereventproto.h"

using namespace ombrix::server;

namespace {

// Round-trips events through the client's message class: this helper serializes one into a request
// record, and ReadUserEvent reads it back. One test covers a full and a nearly empty event, the
// other a payload that fails to parse.
MuxRequestRecord Record(const UserEventProto& event) {
  OwningDataWriter writer;
  event.SerializeTo(&writer);
  const GVector<uint8_t>& bytes = writer.bytes_written();
  MuxRequestRecord record;
  record.id = 5;
  record.service = "g:log:ev";
  record.payload.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
  return record;
}

}  // namespace

TEST_CASE("event log service reads every field the client sets, and only those it carries") {
  UserEventProto event;
  event.code.Set(103);
  // The accented letter takes two bytes in UTF-8, so the check below covers text outside ASCII.
  event.text.Set(GString::FromUtf8("caf\xC3\xA9"));
  event.value.Set(2);
  event.AddValue()->number.Set(3);
  // The second entry is negative, so the test covers sign as well as order.
  event.AddValue()->number.Set(-7);
  event.duration_ms.Set(1000);
  // This value does not fit in 32 bits, so a narrowed time would fail the check.
  event.time_ms.Set(1262304000000LL);
  UserEventSeen seen = ReadUserEvent(Record(event));
  CHECK(seen.id == 5);
  CHECK(seen.parsed);
  CHECK(seen.code == 103);
  CHECK(seen.has_text);
  CHECK(seen.text == "caf\xC3\xA9");
  CHECK(seen.has_value);
  CHECK(seen.value == 2);
  CHECK(seen.values == std::vector<int>{3, -7});
  CHECK(seen.has_duration);
  CHECK(seen.duration_ms == 1000);
  CHECK(seen.has_time);
  CHECK(seen.time_ms == 1262304000000LL);

  // With just a code set, the has-flags must stay false and the list empty.
  UserEventProto bare;
  bare.code.Set(4);
  UserEventSeen code_only = ReadUserEvent(Record(bare));
  CHECK(code_only.parsed);
  CHECK(code_only.code == 4);
  CHECK_FALSE(code_only.has_text);
  CHECK_FALSE(code_only.has_value);
  CHECK(code_only.values.empty());
  CHECK_FALSE(code_only.has_duration);
  CHECK_FALSE(code_only.has_time);
}

TEST_CASE("event log service marks a payload that does not parse") {
  MuxRequestRecord record;
  record.payload = std::string("\x10\x04\x63\x68", 4);
  // Just the parse flag is checked, because the other fields carry no promise after a failed
  // parse.
  CHECK_FALSE(ReadUserEvent(record).parsed);
}
