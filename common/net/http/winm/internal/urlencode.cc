// Query-value encoding, byte by byte over UTF-8.
#include "common/net/http/winm/public/urlencode.h"

namespace {

// Drops zero bytes, keeps the plain ASCII set, turns blanks into '+' and escapes the rest, so the
// result is pure ASCII.
bool Unchanged(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '!' || b == '-' ||
         b == '.' || b == '_';
}

}  // namespace

GString UrlEncode(const GVector<uint8_t>& utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  GVector<uint8_t> out;
  for (uint8_t b : utf8) {
    if (b == 0) continue;
    if (Unchanged(b)) {
      out.Append(b);
    } else if (b == '\t' || b == '\n' || b == '\r' || b == ' ') {
      out.Append(static_cast<uint8_t>('+'));
    } else {
      // The high four bits come first: 0xC3 gives the indexes 12 and 3, hence %C3.
      const uint8_t escaped[] = {'%', static_cast<uint8_t>(kHex[b >> 4]), static_cast<uint8_t>(kHex[b & 15])};
      out.Append(escaped, 3);
    }
  }
  return GString::FromUtf8Bytes(out);
}
