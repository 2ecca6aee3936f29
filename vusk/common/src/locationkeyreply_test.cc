// Reading the key server's reply: which bodies give keys, and what the texts
// beside them become.
#include <doctest/doctest.h>

#include <string>

#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

// Feeds literal JSON bodies to ReadLocationKeyReply and checks what comes out. One case follows a
// full reply field by field, and a table then varies type, presence and value. The body goes in by
// its length, as raw bytes, so the empty and cut-off bodies need no special handling.
LocationKeyReply Read(const std::string& body) {
  return ReadLocationKeyReply(
      GVector<uint8_t>(static_cast<int>(body.size()), reinterpret_cast<const uint8_t*>(body.data())));
}

}  // namespace

TEST_CASE("a key reply with both integer keys gives them with the check string and the id") {
  // A negative key and the largest signed 32-bit number both count as keys, and the unknown member
  // x is ignored.
  LocationKeyReply reply = Read("{\"latkey\": -5, \"lonkey\": 2147483647, \"cs\": \"chk\", \"varnelkey\": \"v9\", \"x\": 1}");
  CHECK(reply.has_keys);
  CHECK(reply.latitude_key == -5);
  CHECK(reply.longitude_key == 2147483647);
  CHECK(Utf8(reply.check_string) == "chk");
  CHECK(Utf8(reply.id) == "v9");
}

TEST_CASE("a key reply gives no keys unless both are integers other than 0") {
  struct Case {
    const char* body;
    bool has_keys;
    const char* check_string;
  };
  // The check string is read apart from the keys: "c" comes through even where latkey is a string
  // or absent. In the cut-off body nothing is kept, not even the keys before the break.
  const Case cases[] = {
      {"{\"latkey\": 1, \"lonkey\": 2}", true, ""},
      {"{\"latkey\": \"1\", \"lonkey\": 2, \"cs\": \"c\"}", false, "c"},
      {"{\"lonkey\": 2, \"cs\": \"c\"}", false, "c"},
      {"{\"latkey\": 1}", false, ""},
      {"{\"latkey\": 0, \"lonkey\": 2}", false, ""},
      {"{\"latkey\": 1, \"lonkey\": 0}", false, ""},
      {"{\"latkey\": 1.0, \"lonkey\": 2}", false, ""},
      {"{\"latkey\": true, \"lonkey\": 2}", false, ""},
      {"{\"latkey\": null, \"lonkey\": 2}", false, ""},
      // Keys are signed 32-bit: a wider number reads as null.
      {"{\"latkey\": 4294967296, \"lonkey\": 2}", false, ""},
      {"{\"latkey\": 1, \"lonkey\": 2, \"cs\": 7, \"varnelkey\": [\"v\"]}", true, ""},
      {"{}", false, ""},
      {"[{\"latkey\": 1, \"lonkey\": 2}]", false, ""},
      {"{\"latkey\": 1, \"lonkey\": 2, \"cs\": \"ab", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.body);
    LocationKeyReply reply = Read(c.body);
    CHECK(reply.has_keys == c.has_keys);
    CHECK(Utf8(reply.check_string) == c.check_string);
  }
}
