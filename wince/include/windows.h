// The platform API of the device stand-in, as the system's code includes it.
#pragma once

#include "wince_types.h"
#include "wince_errors.h"
#include "wince_strings.h"
#include "wince_debug.h"
#include "wince_time.h"
#include "wince_sysinfo.h"
#include "wince_files.h"
#include "wince_ioctl.h"
#include "wince_registry.h"
#include "wince_modules.h"
#include "wince_threads.h"
#include "wince_processes.h"
#include "wince_com.h"
#include "wince_sip.h"
#include "wince_windows.h"
#include "wince_gdi.h"
