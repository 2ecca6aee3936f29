// Splitting an http or https address into its parts, by position, for
// InternetCrackUrlW and the request calls.
#pragma once

#include <string>

#include "wininet.h"

struct UrlSpan {
  size_t start = 0;
  size_t length = 0;
};

struct UrlSplit {
  UrlSpan scheme;
  INTERNET_SCHEME scheme_kind = INTERNET_SCHEME_UNKNOWN;
  UrlSpan user;
  UrlSpan password;
  UrlSpan host;
  INTERNET_PORT port = 0;  // the explicit port, else the scheme's default (0 when unknown)
  UrlSpan path;            // from the first "/" up to "?" or "#"
  UrlSpan extra;           // "?query#fragment"
};

// 0 on success, else ERROR_INTERNET_UNRECOGNIZED_SCHEME (no "scheme://") or
// ERROR_INTERNET_INVALID_URL (no host, a bad port).
DWORD SplitUrl(const std::u16string& url, UrlSplit* split);
