// Dotted version numbers such as "2.1.1880.0", and the client identifier that
// names the device and build to the server.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

// The decimal number before the first '.' (the whole text without one); 0
// when it does not parse.
int32_t ParseVersionComponent(const GString& version);
// True when a is newer than b, comparing the components numerically from the
// left; a component that one version lacks counts as 0, so "1.2.1" is newer
// than "1.2" and "1.2" equals "1.2.0". Equal versions are not newer.
bool IsVersionNewer(const GString& a, const GString& b);
// "winm-<platform type>-<OEM text><major>.<minor>.<build>/<suffix>" of this
// device, for example "winm-PocketPC-Touch Phone5.2.21139/web". A query the
// device refuses contributes an empty text (or zeros for the version).
GString BuildClientId(const GString& suffix);
