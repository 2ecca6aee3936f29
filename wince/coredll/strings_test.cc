/*
 * Checks the UTF-8 conversions and the wide-string helpers through the functions that programs
 * call. Widen and Narrow convert in two calls, first asking for the size and then filling a string
 * of that size, so the conversion tests also exercise the size query. The error cases call
 * MultiByteToWideChar directly and read the last error straight after each failure, before another
 * call can change it. The remaining tests compare case mapping, searching and copying with fixed
 * results.
 */
#include <doctest/doctest.h>

#include <string>

#include "windows.h"

namespace {
// The default of -2 stands for the string's own size, which leaves -1 free to reach the API as its
// mark for NUL-terminated input.
std::u16string Widen(const std::string& utf8, int length = -2) {
  int n = length == -2 ? static_cast<int>(utf8.size()) : length;
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0);
  std::u16string out(static_cast<size_t>(size), u'\0');
  // A size of 0 skips the second call, as there is nothing to fill.
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, &out[0], size);
  return out;
}
std::string Narrow(const std::u16string& wide) {
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], size, nullptr,
                        nullptr);
  return out;
}
}  // namespace

TEST_CASE("UTF-8 to UTF-16 follows the replacement policy") {
  CHECK(Widen("abc") == u"abc");
  CHECK(Widen("\xc3\xa9\xe2\x82\xac") == u"\u00e9\u20ac");
  CHECK(Widen("\xf0\x9f\x98\x80") == u"\ufffd");      // above U+FFFF: one replacement
  CHECK(Widen("a\xffz") == u"a\ufffdz");              // invalid byte
  CHECK(Widen("\xe2\x82") == u"\ufffd\ufffd");        // cut sequence: one per byte
  CHECK(Widen("\xc0\xaf") == u"\ufffd\ufffd");        // overlong
  CHECK(Widen("\xed\xa0\x80") == u"\ufffd\ufffd\ufffd");  // encoded surrogate
  CHECK(Widen("ab", -1).size() == 3);                 // NUL-terminated input counts the NUL
}

TEST_CASE("MultiByteToWideChar reports sizes and errors as the platform does") {
  WCHAR small[2];
  // Three units do not fit the two in the buffer. The result is 0, not a shortened text.
  CHECK(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2) == 0);
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  CHECK(MultiByteToWideChar(1252, 0, "abc", 3, small, 2) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xff", 1, small, 2) == 0);
  CHECK(GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  CHECK(MultiByteToWideChar(CP_UTF8, 0, "", 0, small, 2) == 0);
}

TEST_CASE("UTF-16 to UTF-8 keeps pairs and replaces lone surrogates") {
  CHECK(Narrow(u"h\u00e9") == "h\xc3\xa9");
  // The two surrogates form one character of four bytes.
  CHECK(Narrow(std::u16string(u"\xd83d\xde00")) == "\xf0\x9f\x98\x80");
  CHECK(Narrow(std::u16string(1, u'\xd800')) == "\xef\xbf\xbd");
  // The length is given because the constructor would otherwise stop at the inner NUL, which has
  // to survive the conversion.
  CHECK(Narrow(std::u16string(u"a\0b", 3)) == std::string("a\0b", 3));
}

TEST_CASE("case mapping covers the Basic Multilingual Plane") {
  // An array rather than a pointer to a literal, since both mappings write into it.
  WCHAR text[] = u"Abc\u00c9\u0416\u03a3z";
  _wcslwr(text);
  CHECK(std::u16string(text) == u"abc\u00e9\u0436\u03c3z");
  _wcsupr(text);
  CHECK(std::u16string(text) == u"ABC\u00c9\u0416\u03a3Z");
  CHECK(WinceToLower(u'\xd800') == u'\xd800');
  CHECK(lstrcmpiW(u"\u00e9t\u00c9", u"\u00c9T\u00e9") == 0);
  CHECK(lstrcmpiW(u"abc", u"ABD") < 0);
  // Only "HEL" and "hel" are compared; the fourth letters differ.
  CHECK(_wcsnicmp(u"HELLO", u"help", 3) == 0);
}

TEST_CASE("wide C-library helpers") {
  const WCHAR* s = u"hello world";
  CHECK(wcslen(s) == 11);
  CHECK(wcschr(s, u'o') == s + 4);
  CHECK(wcsrchr(s, u'o') == s + 7);
  CHECK(wcsstr(s, u"wor") == s + 6);
  CHECK(wcsstr(s, u"") == s);
  CHECK(wcsstr(s, u"xyz") == nullptr);
  CHECK(wcscmp(u"a", u"b") < 0);
  // The difference lies in the third unit, beyond the limit of 2.
  CHECK(wcsncmp(u"abc", u"abd", 2) == 0);
  WCHAR buf[16];
  wcscpy(buf, u"ab");
  wcscat(buf, u"cd");
  CHECK(std::u16string(buf) == u"abcd");
}
