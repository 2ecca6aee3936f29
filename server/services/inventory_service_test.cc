// The inventory service's reading of a request record and its reply, against
// messages built and read with the client's message classes.
#include "server/services/inventory_service.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/public/datastream.h"
#include "common/keft/public/inventoryproto.h"

using namespace ombrix::server;

namespace {

// Tests both directions of the inventory service without a running server. Requests are built with
// the client's InventoryRequestParams, or written as raw bytes for the broken cases, and wrapped
// here into a record. Replies go from fixtures through InventoryReplyPayload and are parsed by the
// client's InventoryResponse.
MuxRequestRecord Record(const std::string& payload) {
  MuxRequestRecord record;
  record.id = 3;
  record.service = "g:inv/get";
  record.payload = payload;
  return record;
}

std::string Serialized(const InventoryRequestParams& params) {
  OwningDataWriter writer;
  params.SerializeTo(&writer);
  const GVector<uint8_t>& bytes = writer.bytes_written();
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

void AddHeader(InventoryRequestParams* params, const char* name, const char* value) {
  InventoryHeader* header = params->AddHeader();
  header->name = GString::FromUtf8(name);
  header->value = GString::FromUtf8(value);
}

std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

}  // namespace

TEST_CASE("inventory service reads the request headers in their order") {
  InventoryRequestParams params;
  AddHeader(&params, "X-PlatformId", "WinMo");
  // An empty value must still yield a header pair, not drop the header.
  AddHeader(&params, "Accept-Language", "");
  AddHeader(&params, "X-Locale", "de_DE");
  // Adds a field that is not a header, to show that the reader passes over it and still reports
  // success.
  params.texts()->Append(GString::FromUtf8("skipped"));
  InventoryRequestSeen seen = ReadInventoryRequest(Record(Serialized(params)));
  CHECK(seen.id == 3);
  CHECK(seen.parsed);
  CHECK(seen.headers == InventoryHeaders{{"X-PlatformId", "WinMo"}, {"Accept-Language", ""}, {"X-Locale", "de_DE"}});
}

TEST_CASE("inventory service marks a request that does not parse") {
  // The first two begin a header group and fail inside ReadHeader; the third never gets that far.
  const char* payloads[] = {
      "\x0B\x12\x01",  // a header name cut short
      "\x0B\x12\x01X",  // a group without its end
      "\x07",           // an unknown wire type
  };
  for (const char* payload : payloads) {
    CAPTURE(payload);
    // The conversion to std::string stops at a zero byte, so payloads in this list must not
    // contain one.
    CHECK(!ReadInventoryRequest(Record(payload)).parsed);
  }
  // A request with no bytes is valid: the tag loop ends at once without a read error.
  CHECK(ReadInventoryRequest(Record("")).parsed);
}

TEST_CASE("inventory service replies with items the client reads back") {
  InventoryAppFixture app;
  app.id = "maps";
  app.title = "Maps";
  app.kind = "webapp";
  app.weight = 7;
  // The four icon addresses differ, so a mix-up between their fields would show in the checks
  // below.
  app.icon_address = "http://i/8.png";
  app.alt_icon_address = "http://i/13.png";
  app.state_icon_address = "http://i/16.png";
  app.alt_state_icon_address = "http://i/17.png";
  // Only the id is set, which tests how empty texts are left out.
  InventoryAppFixture bare;
  bare.id = "bare";
  std::string payload = InventoryReplyPayload({app, bare});
  GVector<uint8_t> bytes(static_cast<int>(payload.size()), reinterpret_cast<const uint8_t*>(payload.data()));
  DataReader reader(&bytes);
  InventoryResponse response;
  REQUIRE(response.ParseFrom(&reader));
  // Both items must exist before item(0) and item(1) are dereferenced.
  REQUIRE(response.count() == 2);
  const InventoryItem& item = *response.item(0);
  CHECK(Utf8(item.id) == "maps");
  CHECK(Utf8(item.title) == "Maps");
  CHECK(Utf8(item.kind) == "webapp");
  CHECK(item.weight == 7);
  CHECK(Utf8(item.icon_address) == "http://i/8.png");
  CHECK(Utf8(item.alt_icon_address) == "http://i/13.png");
  CHECK(Utf8(item.state_icon_address) == "http://i/16.png");
  CHECK(Utf8(item.alt_state_icon_address) == "http://i/17.png");
  // SetText skipped the empty address, so the client must see the field as absent, not as empty
  // text.
  CHECK(!response.item(1)->has_icon_address);
}
