// UTF-8 conversion (code page 65001, through utf8.h) and the wide-string
// helpers.
#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/utf8.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// Counts 16-bit units before the NUL, so a surrogate pair counts as two. The text must not be
// null.
size_t Length16(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// A locale object of its own keeps the case mapping independent of what setlocale has chosen for
// the process. It is made at the first use and kept until the process ends.
locale_t CaseLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

// A negative length means NUL-terminated text, and the NUL is not part of the result, unlike in
// WideCharToMultiByte. Null text gives an empty string.
std::string WinceToUtf8(const WCHAR* text, int length) {
  if (text == nullptr) return std::string();
  size_t n = length < 0 ? Length16(text) : static_cast<size_t>(length);
  bool valid = true;
  return WinceUtf16ToUtf8(text, n, &valid);
}

std::u16string WinceToUtf16(const std::string& text) {
  bool valid = true;
  return WinceUtf8ToUtf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &valid);
}

extern "C" int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                                   LPWSTR target, int target_length) {
  // A null target is accepted only with a target length of 0, the call that asks for the size.
  if (code_page != CP_UTF8 || source == nullptr || target_length < 0 ||
      (target_length > 0 && target == nullptr) || (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a negative length the NUL is converted too, so "ab" gives 3 units and the target ends up
  // terminated. With an explicit length no NUL is added.
  size_t n = source_length < 0 ? std::strlen(source) + 1 : static_cast<size_t>(source_length);
  bool valid = true;
  // The whole text is converted before the target is touched, so a call that fails leaves the
  // target as it was.
  std::u16string wide = WinceUtf8ToUtf16(reinterpret_cast<const unsigned char*>(source), n, &valid);
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // An explicit length of 0 ends here, with a result of 0 but no last error set by this function.
  if (wide.empty()) return 0;
  if (target_length == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(target_length)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, wide.data(), wide.size() * sizeof(char16_t));
  return static_cast<int>(wide.size());
}

extern "C" int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                                   LPSTR target, int target_length, LPCSTR default_char,
                                   LPBOOL used_default) {
  // Flags, a default character and the used-default result are all refused, so a caller that
  // passes any of them gets an error instead of having it ignored.
  if (code_page != CP_UTF8 || source == nullptr || target_length < 0 ||
      (target_length > 0 && target == nullptr) || flags != 0 || default_char != nullptr ||
      used_default != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = source_length < 0 ? Length16(source) + 1 : static_cast<size_t>(source_length);
  bool valid = true;
  // The valid flag is not looked at afterwards: unpaired surrogates do not make the call fail.
  std::string bytes = WinceUtf16ToUtf8(source, n, &valid);
  if (bytes.empty()) return 0;
  if (target_length == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(target_length)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Works on one unit at a time. Half of a surrogate pair is not a character by itself, so it is
// returned unchanged.
WCHAR WinceToLower(WCHAR c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  // ASCII is mapped without the locale: 'A' is 65 and becomes 97, 'a'.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c;
  wint_t r = towlower_l(static_cast<wint_t>(c), CaseLocale());
  // A result that does not fit one WCHAR would be cut by the cast, so the character is kept as it
  // is.
  return r > 0xFFFF ? c : static_cast<WCHAR>(r);
}

WCHAR WinceToUpper(WCHAR c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 32) : c;
  wint_t r = towupper_l(static_cast<wint_t>(c), CaseLocale());
  return r > 0xFFFF ? c : static_cast<WCHAR>(r);
}

extern "C" int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return _wcsicmp(a, b); }
extern "C" int lstrcmpW(LPCWSTR a, LPCWSTR b) { return wcscmp(a, b); }
// Null counts as length 0 here, whereas wcslen below needs a real string.
extern "C" int lstrlenW(LPCWSTR s) { return s == nullptr ? 0 : static_cast<int>(Length16(s)); }

// Changes the text in place. Each unit maps to exactly one unit, so the length stays the same, but
// the text must be writable.
extern "C" WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = WinceToLower(*p);
  return s;
}

extern "C" WCHAR* _wcsupr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = WinceToUpper(*p);
  return s;
}

size_t wcslen(const WCHAR* s) { return Length16(s); }

// Compares unit values without regard to language, and gives exactly -1, 0 or 1.
int wcscmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// Stops at a NUL common to both texts, so neither is read past its end even when n is larger. With
// n of 0 the texts count as equal.
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

// Both sides are lowered before they are compared, which also settles the order: '_' (95) sorts
// before 'a' (97) and therefore before 'A' too.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = WinceToLower(a[i]), y = WinceToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

// The largest size_t serves as no limit; the comparison ends at a difference or at the NUL.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    // The match is tested before the end, so a search for 0 finds the terminator instead of giving
    // null.
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}
// The cast to const selects the overload above; without it this function would call itself
// forever.
WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (*s == 0) return last;
  }
}
WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }

const WCHAR* wcsstr(const WCHAR* haystack, const WCHAR* needle) {
  size_t n = Length16(needle);
  if (n == 0) return haystack;
  for (const WCHAR* p = haystack; *p; ++p) {
    // The first unit is compared here to avoid most calls. Near the end of the haystack wcsncmp
    // stops at its NUL, which differs from the needle's unit.
    if (*p == needle[0] && wcsncmp(p, needle, n) == 0) return p;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(haystack), needle));
}

// Copies the NUL as well, so the target needs room for the source's length plus one unit.
WCHAR* wcscpy(WCHAR* target, const WCHAR* source) {
  WCHAR* t = target;
  while ((*t++ = *source++) != 0) {
  }
  return target;
}

WCHAR* wcsncpy(WCHAR* target, const WCHAR* source, size_t n) {
  size_t i = 0;
  for (; i < n && source[i] != 0; ++i) target[i] = source[i];
  // Fills the rest with zeros. If the source has n or more units nothing is left to fill and the
  // target gets no NUL: "abc" with n of 2 gives just 'a', 'b'.
  for (; i < n; ++i) target[i] = 0;
  return target;
}

WCHAR* wcscat(WCHAR* target, const WCHAR* source) {
  // The copy starts on the target's NUL and overwrites it, so the target must already be
  // terminated.
  wcscpy(target + Length16(target), source);
  return target;
}
