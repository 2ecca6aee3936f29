// Query values keep the plain characters and escape everything else.
#include <doctest/doctest.h>

#include <cstring>

#include "common/net/http/winm/public/urlencode.h"

namespace {

// Runs a table of byte strings through UrlEncode. The length is passed along because one input
// holds a zero byte, where a C string would end.
GString Encode(const char* bytes, int length) {
  return UrlEncode(GVector<uint8_t>(length, reinterpret_cast<const uint8_t*>(bytes)));
}

}  // namespace

TEST_CASE("UrlEncode keeps letters, digits and !-._ and escapes the rest") {
  struct Case {
    const char* in;
    int length;
    const char* out;
  };
  // The two bytes of one UTF-8 character give two escapes, %C3 and %A9.
  const Case cases[] = {
      {"Az09!-._", 8, "Az09!-._"},
      {"a b", 3, "a+b"},
      {"\t\n\r ", 4, "++++"},
      {"&", 1, "%26"},
      {"~", 1, "%7E"},
      {"\xC3\xA9", 2, "%C3%A9"},
      {"a\0b", 3, "ab"},
      {"*/?=%+", 6, "%2A%2F%3F%3D%25%2B"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.out);
    CHECK(Encode(c.in, c.length).EqualsUtf8(c.out));
  }
}
