// Text conversion and the wide-string helpers of the platform's C library.
// UTF-8 policy (code page 65001): an invalid byte sequence becomes one U+FFFD
// per offending byte; a code point above U+FFFF becomes one U+FFFD (the
// system's strings hold Basic Multilingual Plane units only). Going the other
// way, a lone surrogate becomes U+FFFD and a surrogate pair its code point.
// Case mapping covers the Basic Multilingual Plane (Unicode simple mappings).
#pragma once

#include "wince_types.h"

#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define ERROR_NO_UNICODE_TRANSLATION 1113L

extern "C" {
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                        LPWSTR target, int target_length);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                        LPSTR target, int target_length, LPCSTR default_char, LPBOOL used_default);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrlenW(LPCWSTR s);
WCHAR* _wcslwr(WCHAR* s);
WCHAR* _wcsupr(WCHAR* s);
}

// The wide C-library functions over UTF-16 (overloads beside the host's
// wchar_t ones, which are 32-bit here).
size_t wcslen(const WCHAR* s);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n);
const WCHAR* wcschr(const WCHAR* s, WCHAR c);
WCHAR* wcschr(WCHAR* s, WCHAR c);
const WCHAR* wcsrchr(const WCHAR* s, WCHAR c);
WCHAR* wcsrchr(WCHAR* s, WCHAR c);
const WCHAR* wcsstr(const WCHAR* haystack, const WCHAR* needle);
WCHAR* wcsstr(WCHAR* haystack, const WCHAR* needle);
WCHAR* wcscpy(WCHAR* target, const WCHAR* source);
WCHAR* wcsncpy(WCHAR* target, const WCHAR* source, size_t n);
WCHAR* wcscat(WCHAR* target, const WCHAR* source);
// Simple case mapping of one unit (surrogates and unmapped units unchanged).
WCHAR WinceToLower(WCHAR c);
WCHAR WinceToUpper(WCHAR c);
