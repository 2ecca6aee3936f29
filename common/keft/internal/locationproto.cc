// The conversions that fill location messages.
#include "common/keft/public/locationproto.h"

// Converts between degrees and whole ten-millionths of a degree, and prints the low 48 bits of an
// address as hyphenated hex, highest byte first.
int32_t LocDegreesToE7(double degrees) { return static_cast<int32_t>(degrees * 1e7); }

double LocE7ToDegrees(int32_t value) { return value * 1e-7; }

GString LocMacAddressText(uint64_t bssid) {
  static const char kDigits[] = "0123456789abcdef";
  // Twelve digits, five hyphens and the terminator.
  char text[18];
  char* out = text;
  for (int shift = 40; shift >= 0; shift -= 8) {
    if (shift != 40) *out++ = '-';
    unsigned byte = static_cast<unsigned>(bssid >> shift) & 0xff;
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0xf];
  }
  *out = '\0';
  return GString::FromUtf8(text);
}
