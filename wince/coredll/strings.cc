// UTF-8 conversion (code page 65001) and the wide-string helpers.
#include <locale.h>
#include <wctype.h>

#include <cstring>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one code point at s[i..n); advances i. Invalid input yields U+FFFD
// and consumes one byte. valid is cleared on invalid input.
uint32_t DecodeUtf8(const unsigned char* s, size_t n, size_t* i, bool* valid) {
  unsigned char b = s[*i];
  if (b < 0x80) {
    ++*i;
    return b;
  }
  int extra;
  uint32_t cp, min;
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
      ++*i;
      *valid = false;
      return kReplacement;
    }
    cp = (cp << 6) | (s[*i + k] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    *valid = false;
    return kReplacement;
  }
  *i += extra + 1;
  return cp;
}

void AppendUtf8(std::string* out, uint32_t cp) {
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

std::u16string Utf8ToUtf16(const unsigned char* s, size_t n, bool* valid) {
  std::u16string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    uint32_t cp = DecodeUtf8(s, n, &i, valid);
    out.push_back(cp > 0xFFFF ? kReplacement : static_cast<char16_t>(cp));
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* s, size_t n, bool* valid) {
  std::string out;
  out.reserve(n * 3);
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;
      *valid = false;
    }
    AppendUtf8(&out, u);
  }
  return out;
}

size_t Length16(const char16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

locale_t CaseLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string WinceToUtf8(const WCHAR* text, int length) {
  if (text == nullptr) return std::string();
  size_t n = length < 0 ? Length16(text) : static_cast<size_t>(length);
  bool valid = true;
  return Utf16ToUtf8(text, n, &valid);
}

std::u16string WinceToUtf16(const std::string& text) {
  bool valid = true;
  return Utf8ToUtf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &valid);
}

extern "C" int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                                   LPWSTR target, int target_length) {
  if (code_page != CP_UTF8 || source == nullptr || target_length < 0 ||
      (target_length > 0 && target == nullptr) || (flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = source_length < 0 ? std::strlen(source) + 1 : static_cast<size_t>(source_length);
  bool valid = true;
  std::u16string wide = Utf8ToUtf16(reinterpret_cast<const unsigned char*>(source), n, &valid);
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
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
  if (code_page != CP_UTF8 || source == nullptr || target_length < 0 ||
      (target_length > 0 && target == nullptr) || flags != 0 || default_char != nullptr ||
      used_default != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = source_length < 0 ? Length16(source) + 1 : static_cast<size_t>(source_length);
  bool valid = true;
  std::string bytes = Utf16ToUtf8(source, n, &valid);
  if (bytes.empty()) return 0;
  if (target_length == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(target_length)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

WCHAR WinceToLower(WCHAR c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<WCHAR>(c + 32) : c;
  wint_t r = towlower_l(static_cast<wint_t>(c), CaseLocale());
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
extern "C" int lstrlenW(LPCWSTR s) { return s == nullptr ? 0 : static_cast<int>(Length16(s)); }

extern "C" WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = WinceToLower(*p);
  return s;
}

extern "C" WCHAR* _wcsupr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = WinceToUpper(*p);
  return s;
}

size_t wcslen(const WCHAR* s) { return Length16(s); }

int wcscmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = WinceToLower(a[i]), y = WinceToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, static_cast<size_t>(-1)); }

const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}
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
    if (*p == needle[0] && wcsncmp(p, needle, n) == 0) return p;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(haystack), needle));
}

WCHAR* wcscpy(WCHAR* target, const WCHAR* source) {
  WCHAR* t = target;
  while ((*t++ = *source++) != 0) {
  }
  return target;
}

WCHAR* wcsncpy(WCHAR* target, const WCHAR* source, size_t n) {
  size_t i = 0;
  for (; i < n && source[i] != 0; ++i) target[i] = source[i];
  for (; i < n; ++i) target[i] = 0;
  return target;
}

WCHAR* wcscat(WCHAR* target, const WCHAR* source) {
  wcscpy(target + Length16(target), source);
  return target;
}
