// The stand-in's UTF-8 <-> UTF-16 coder, with the policy of wince_strings.h.
#include "wince/coredll/utf8.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one code point at s[i..n); advances i. Invalid input yields U+FFFD
// and consumes one byte. valid is cleared on invalid input.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t* i, bool* valid) {
  // The caller must ensure *i < n, as this byte is read without a check.
  unsigned char b = s[*i];
  if (b < 0x80) {
    ++*i;
    return b;
  }
  int extra;
  uint32_t cp, min;
  // The lead byte gives the number of bytes that follow and min, the smallest code point that
  // needs this length.
  if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    ++*i;
    *valid = false;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    if (*i + k >= n || (s[*i + k] & 0xC0) != 0x80) {
      // Stepping over the lead byte alone lets the bytes after it be decoded anew: E2 82 41 gives
      // U+FFFD, U+FFFD, "A".
      ++*i;
      *valid = false;
      return kReplacement;
    }
    // Each following byte adds six bits: E2 82 AC grows from 0x2 over 0x82 to 0x20AC.
    cp = (cp << 6) | (s[*i + k] & 0x3F);
  }
  // Refuses overlong forms such as C0 80, which decodes to 0 and is below min 0x80, as well as
  // surrogates and values past the Unicode range.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    *valid = false;
    return kReplacement;
  }
  *i += extra + 1;
  return cp;
}

}  // namespace

void WinceAppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string WinceUtf8ToUtf16(const unsigned char* s, size_t n, bool* valid, bool* beyond_bmp) {
  std::u16string out;
  // A code point takes at least one byte and yields one unit, so n units are enough.
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint32_t cp = DecodeUtf8(s, n, &i, valid);
    if (cp > 0xFFFF && beyond_bmp != nullptr) *beyond_bmp = true;
    out.push_back(cp > 0xFFFF ? kReplacement : static_cast<char16_t>(cp));
  }
  return out;
}

std::string WinceUtf16ToUtf8(const char16_t* s, size_t n, bool* valid) {
  std::string out;
  // A unit takes at most 3 bytes; a surrogate pair takes 4 for its two units.
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i passes the low
      // half.
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
      *valid = false;
    }
    WinceAppendUtf8(&out, u);
  }
  return out;
}

