// Host names resolved through the device profile, never through DNS.
#include "wince/wininet/host_table.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdlib>

#include "wince_device.h"
#include "wininet.h"

namespace {

bool IsLoopbackIpv4(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

bool IsIpv4Literal(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// "a.b.c.d" or "a.b.c.d:port"; false when malformed.
bool ParseTarget(const std::string& value, int url_port, HostTarget* target) {
  // Without a colon, find gives npos and substr takes the whole value. The address part is not
  // checked here; ResolveHost does that afterwards.
  size_t colon = value.find(':');
  target->address = value.substr(0, colon);
  target->port = url_port;
  if (colon == std::string::npos) return true;
  std::string digits = value.substr(colon + 1);
  // Five digits at most keep atoi within int; 99999 still gets through and fails the range check
  // below.
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  target->port = std::atoi(digits.c_str());
  return target->port > 0 && target->port <= 65535;
}

}  // namespace

// A dotted address skips the profile; other names are looked up in lower case. The target may be
// filled in even when an error is returned, so use it only after 0.
DWORD ResolveHost(const std::string& host, int url_port, HostTarget* target) {
  std::string name;
  for (char c : host) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (IsIpv4Literal(name)) {
    *target = {name, url_port};
    return IsLoopbackIpv4(name) ? 0 : ERROR_INTERNET_CANNOT_CONNECT;
  }
  std::string key = "host." + name;
  if (name.empty() || !WinceProfileHas(key)) return ERROR_INTERNET_NAME_NOT_RESOLVED;
  if (!ParseTarget(WinceProfileString(key), url_port, target)) return ERROR_INTERNET_NAME_NOT_RESOLVED;
  return IsLoopbackIpv4(target->address) ? 0 : ERROR_INTERNET_CANNOT_CONNECT;
}

// The length is tested before each cast so that a short address is not read past its end. For IPv6
// only ::1 passes, not an IPv4-mapped 127.0.0.1.
bool IsLoopbackSocketAddress(const void* sockaddr, size_t length) {
  const auto* any = static_cast<const struct sockaddr*>(sockaddr);
  if (length >= sizeof(sockaddr_in) && any->sa_family == AF_INET) {
    const auto* v4 = static_cast<const sockaddr_in*>(sockaddr);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (length >= sizeof(sockaddr_in6) && any->sa_family == AF_INET6) {
    const auto* v6 = static_cast<const sockaddr_in6*>(sockaddr);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
  }
  return false;
}
