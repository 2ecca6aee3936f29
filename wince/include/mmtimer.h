// The multimedia timer library ("mmtimer").
#pragma once

#include "wince_types.h"

extern "C" {
// Milliseconds of the device clock (wraps at 2^32).
DWORD timeGetTime();
}
