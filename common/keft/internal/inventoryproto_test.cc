// The inventory codecs byte for byte: the fields an item always writes,
// round trips, replies with undeclared fields, cut and malformed input, and
// the request parameters.
#include "common/keft/public/inventoryproto.h"

#include <doctest/doctest.h>

#include <string>

#include "common/keft/internal/testbytes.h"

namespace {

// Messages are checked against bytes spelled out in hex. Serialized turns an item into hex, while
// Parsed and ParseResponse turn hex into an item or a reply; a round trip runs both ways and
// compares the hex again, so a field lost in either direction shows. Failing input goes through
// the same helpers, which leave the partly read message open to inspection. The request parameters
// are only written, never read back.
GString G(const char* text) { return GString::FromUtf8(text); }

std::string Serialized(const InventoryItem& item) {
  OwningDataWriter writer;
  item.SerializeTo(&writer);
  return Hex(writer.bytes_written());
}

// The item comes back whatever ok says, so a failing case can look at what was read before the
// fault.
InventoryItem Parsed(const std::string& hex, bool* ok) {
  GVector<uint8_t> bytes = FromHex(hex);
  DataReader reader(&bytes);
  InventoryItem item;
  *ok = item.ParseFrom(&reader);
  return item;
}

// A response parsed from hex; ok receives the answer.
void ParseResponse(const std::string& hex, InventoryResponse* response, bool* ok) {
  GVector<uint8_t> bytes = FromHex(hex);
  DataReader reader(&bytes);
  *ok = response->ParseFrom(&reader);
}

}  // namespace

TEST_CASE("an item with nothing set writes its six unconditional fields empty or zero") {
  // Each tag is the field number times eight plus the wire type: 0A is field 1 as a string, 2A is
  // field 5, and 38 is field 7 as a varint. Field 4 and the fields from 8 on leave no trace.
  CHECK(Serialized(InventoryItem()) == "0A 00 12 00 1A 00 2A 00 32 00 38 00");
}

TEST_CASE("an item with fields 1, 2, 3, 5, 6 and 7 round-trips, and a size of -1 takes ten bytes") {
  for (int32_t size : {1234, -1}) {
    CAPTURE(size);
    InventoryItem item;
    item.id = G("vrt");
    item.platform_id = G("'path':'{{program_files}}\\Maps\\maps.exe'");
    item.title = G("Maps");
    item.version = G("3.0.1");
    item.available_since = G("2009-04-01");
    item.size = size;
    // The flags are separate members: assigning a value does not raise them.
    item.has_id = item.has_platform_id = item.has_title = item.has_version = item.has_available_since =
        item.has_size = true;
    std::string hex = Serialized(item);
    bool ok = false;
    InventoryItem back = Parsed(hex, &ok);
    REQUIRE(ok);
    CHECK(back.id.Equals(item.id));
    CHECK(back.platform_id.Equals(item.platform_id));
    CHECK(back.title.Equals(item.title));
    CHECK(back.version.Equals(item.version));
    CHECK(back.available_since.Equals(item.available_since));
    CHECK(back.size == size);
    // The parser raises these flags itself, from the tags it meets.
    CHECK((back.has_id && back.has_platform_id && back.has_title && back.has_version && back.has_available_since &&
           back.has_size));
    CHECK_FALSE((back.has_description || back.has_icon_address || back.has_weight || back.has_kind));
    CHECK(Serialized(back) == hex);
  }
  // No flag is raised here, yet the size is written. The value is sign-extended to 64 bits, and
  // ten groups of seven bits hold it: nine FF bytes and a final 01.
  InventoryItem negative;
  negative.size = -1;
  CHECK(Serialized(negative) == "0A 00 12 00 1A 00 2A 00 32 00 38 FF FF FF FF FF FF FF FF FF 01");
}

TEST_CASE("every optional field is written in field order when set, and read back") {
  InventoryItem item;
  item.description = G("d");
  item.icon_address = G("8");
  item.download_address = G("9");
  item.field10 = G("a");
  item.field11 = G("b");
  item.weight = 5;
  item.alt_icon_address = G("d");
  item.kind = G("e");
  item.web_address = G("f");
  item.state_icon_address = G("g");
  item.alt_state_icon_address = G("h");
  item.has_description = item.has_icon_address = item.has_download_address = item.has_field10 = item.has_field11 =
      item.has_weight = item.has_alt_icon_address = item.has_kind = item.has_web_address =
          item.has_state_icon_address = item.has_alt_state_icon_address = true;
  std::string hex = Serialized(item);
  // The unconditional fields keep their places between the optional ones, still empty. Field 15 is
  // the last with a one-byte tag (7A); field 16 gives 16 * 8 + 2 = 130, which as a varint takes
  // two bytes, 82 01, and field 17 gives 8A 01.
  CHECK(hex ==
        "0A 00 12 00 1A 00 22 01 64 2A 00 32 00 38 00 42 01 38 4A 01 39 52 01 61 5A 01 62 60 05 "
        "6A 01 64 72 01 65 7A 01 66 82 01 01 67 8A 01 01 68");
  bool ok = false;
  InventoryItem back = Parsed(hex, &ok);
  REQUIRE(ok);
  CHECK(Serialized(back) == hex);
  CHECK(back.weight == 5);
  CHECK(back.alt_state_icon_address.EqualsUtf8("h"));
}

TEST_CASE("a size sent as a length-delimited field is still read as a varint") {
  // 3A 02 ...: field 7, wire type 2; the length byte is taken as the value,
  // and the two bytes after it are read as a tag and a string.
  bool ok = false;
  InventoryItem item = Parsed("3A 02 0A 01 78", &ok);
  CHECK(ok);
  CHECK(item.has_size);
  CHECK(item.size == 2);
  // Had the wire type been honoured, 0A 01 would have been swallowed as content and the id left
  // unset.
  CHECK(item.id.EqualsUtf8("x"));
}

TEST_CASE("cut and malformed items fail, keeping what was read") {
  struct Case {
    const char* name;
    const char* hex;
  };
  // Each case starts with a whole field 1 holding "a", so one check on the id serves them all. The
  // string promises five bytes and has one; FF announces a further varint byte that never comes;
  // 9E 01 is 158, field 19 with wire type 6; 9C 01 is 156, field 19 with the end-group type 4.
  const Case cases[] = {
      {"string longer than the data", "0A 01 61 12 05 62"},
      {"varint cut", "0A 01 61 38 FF"},
      {"undeclared field of an unknown wire type", "0A 01 61 9E 01"},
      {"stray end of a group", "0A 01 61 9C 01"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    bool ok = true;
    InventoryItem item = Parsed(c.hex, &ok);
    CHECK_FALSE(ok);
    CHECK(item.id.EqualsUtf8("a"));
  }
}

TEST_CASE("a reply of two items followed by an undeclared varint field 9 parses to two items") {
  InventoryResponse response;
  bool ok = false;
  // 48 is field 9 as a varint and 07 its value; the reader has to step over both without failing
  // or adding an item.
  ParseResponse("0A 03 0A 01 61 0A 03 0A 01 62 48 07", &response, &ok);
  CHECK(ok);
  REQUIRE(response.count() == 2);
  CHECK(response.item(0)->id.EqualsUtf8("a"));
  CHECK(response.item(1)->id.EqualsUtf8("b"));
}

TEST_CASE("a reply whose second item is malformed fails and keeps that item partly filled") {
  InventoryResponse response;
  bool ok = true;
  // The second item's five bytes end in 12 09, a platform id of nine bytes with none left. Its id
  // was read before that, and the item was already in the list, so the count is two.
  ParseResponse("0A 03 0A 01 61 0A 05 0A 01 62 12 09", &response, &ok);
  CHECK_FALSE(ok);
  REQUIRE(response.count() == 2);
  CHECK(response.item(1)->id.EqualsUtf8("b"));
  CHECK_FALSE(response.item(1)->has_platform_id);

  InventoryResponse cut;
  // Here the item itself is cut: eight bytes are announced and one follows.
  ParseResponse("0A 03 0A 01 61 0A 08 0A", &cut, &ok);
  CHECK_FALSE(ok);
}

TEST_CASE("items written as field 1 read back as the same reply, and Clear empties it") {
  InventoryResponse response;
  response.AddItem()->id = G("a");
  InventoryItem* second = response.AddItem();
  second->id = G("b");
  second->kind = G("webapp");
  second->has_kind = true;
  OwningDataWriter writer;
  SerializeInventoryItems(response, &writer);
  // The lengths count the unconditional fields too: "a" takes 3 bytes and the five empty fields
  // 10, which makes 0D. The second item adds 8 bytes for its kind, which makes 15.
  CHECK(Hex(writer.bytes_written()) ==
        "0A 0D 0A 01 61 12 00 1A 00 2A 00 32 00 38 00 "
        "0A 15 0A 01 62 12 00 1A 00 2A 00 32 00 38 00 72 06 77 65 62 61 70 70");
  InventoryResponse back;
  DataReader reader(&writer.bytes_written());
  REQUIRE(back.ParseFrom(&reader));
  REQUIRE(back.count() == 2);
  CHECK(back.item(1)->kind.EqualsUtf8("webapp"));
  back.Clear();
  CHECK(back.count() == 0);
}

TEST_CASE("request parameters write each header as a group of name and value") {
  InventoryRequestParams params;
  InventoryHeader* header = params.AddHeader();
  header->name = G("a");
  header->value = G("b");
  OwningDataWriter writer;
  params.SerializeTo(&writer);
  // 0B opens group 1 and 0C closes it; the name is field 2 and the value field 3 inside it.
  CHECK(Hex(writer.bytes_written()) == "0B 12 01 61 1A 01 62 0C");

  InventoryHeader* unset = params.AddHeader();
  CHECK_FALSE(unset->has_name);
  params.texts()->Append(G("t"));
  OwningDataWriter more;
  params.SerializeTo(&more);
  // The whole message is written again, first header included. A header with nothing set still
  // writes an empty name and value, and the text travels in a group of its own, 23 to 24, as field
  // 5.
  CHECK(Hex(more.bytes_written()) == "0B 12 01 61 1A 01 62 0C 0B 12 00 1A 00 0C 23 2A 01 74 24");
  CHECK(params.header_count() == 2);
}
