// The platform API of the device stand-in, as the system's code includes it.
#pragma once

#include "wince_types.h"
#include "wince_errors.h"
#include "wince_strings.h"
#include "wince_debug.h"
