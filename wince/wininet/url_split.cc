// Splitting an address into scheme, user, password, host, port, path and
// extra information.
#include "wince/wininet/url_split.h"

#include "wince_errors.h"

namespace {

bool IsSchemeChar(char16_t c, bool first) {
  bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  if (first) return letter;
  return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Only the text is folded to lower case, so the ASCII side must already be lower case. The last
// test stops a prefix from matching: "https" against "http" leaves the loop at 4 while the span
// holds 5.
bool EqualsAscii(const std::u16string& text, UrlSpan span, const char* ascii) {
  size_t i = 0;
  for (; ascii[i] != '\0'; ++i) {
    if (i >= span.length) return false;
    char16_t c = text[span.start + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(ascii[i])) return false;
  }
  return i == span.length;
}

}  // namespace

DWORD SplitUrl(const std::u16string& url, UrlSplit* split) {
  *split = UrlSplit();
  size_t colon = url.find(u"://");
  if (colon == std::u16string::npos || colon == 0) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  for (size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(url[i], i == 0)) return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  }
  split->scheme = {0, colon};
  INTERNET_PORT default_port = 0;
  if (EqualsAscii(url, split->scheme, "http")) {
    split->scheme_kind = INTERNET_SCHEME_HTTP;
    default_port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (EqualsAscii(url, split->scheme, "https")) {
    split->scheme_kind = INTERNET_SCHEME_HTTPS;
    default_port = INTERNET_DEFAULT_HTTPS_PORT;
  }

  size_t authority = colon + 3;
  size_t authority_end = url.find_first_of(u"/?#", authority);
  if (authority_end == std::u16string::npos) authority_end = url.size();
  size_t host_start = authority;
  // The search runs backwards from the end of the authority, so an "@" inside the password stays
  // in it and one in the path is ignored. The first colon ends the user name, so a password may
  // hold colons too.
  size_t at = url.rfind(u'@', authority_end == 0 ? 0 : authority_end - 1);
  if (at != std::u16string::npos && at >= authority) {
    size_t user_colon = url.find(u':', authority);
    if (user_colon == std::u16string::npos || user_colon > at) user_colon = at;
    split->user = {authority, user_colon - authority};
    if (user_colon < at) split->password = {user_colon + 1, at - user_colon - 1};
    host_start = at + 1;
  }
  size_t port_colon = url.find(u':', host_start);
  if (port_colon == std::u16string::npos || port_colon > authority_end) port_colon = authority_end;
  split->host = {host_start, port_colon - host_start};
  if (split->host.length == 0) return ERROR_INTERNET_INVALID_URL;
  split->port = default_port;
  if (port_colon < authority_end) {
    unsigned long port = 0;
    if (port_colon + 1 == authority_end) return ERROR_INTERNET_INVALID_URL;
    for (size_t i = port_colon + 1; i < authority_end; ++i) {
      char16_t c = url[i];
      if (c < u'0' || c > u'9') return ERROR_INTERNET_INVALID_URL;
      port = port * 10 + static_cast<unsigned long>(c - u'0');
      // Testing after each digit keeps the number from growing past 655359, so a long run of
      // digits cannot wrap round to a valid port.
      if (port > 65535) return ERROR_INTERNET_INVALID_URL;
    }
    split->port = static_cast<INTERNET_PORT>(port);
  }
  size_t extra_start = url.find_first_of(u"?#", authority_end);
  if (extra_start == std::u16string::npos) extra_start = url.size();
  split->path = {authority_end, extra_start - authority_end};
  split->extra = {extra_start, url.size() - extra_start};
  return 0;
}
