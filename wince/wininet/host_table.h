// Where a host name leads on this device: only to loopback addresses, as the
// device profile's "host.<name>" lines say (format in wininet.h).
#pragma once

#include <string>

#include "wince_types.h"

struct HostTarget {
  std::string address;  // dotted loopback IPv4 address
  int port = 0;
};

// 0 and the target, or ERROR_INTERNET_NAME_NOT_RESOLVED (no profile line) or
// ERROR_INTERNET_CANNOT_CONNECT (a target outside the loopback network).
DWORD ResolveHost(const std::string& host, int url_port, HostTarget* target);

// Whether a socket address may be contacted at all (loopback only).
bool IsLoopbackSocketAddress(const void* sockaddr, size_t length);
