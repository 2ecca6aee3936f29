// The shell helper library ("aygshell").
#pragma once

#include "wince_types.h"

extern "C" {
// Asks the shell to close background programs until the given number of bytes
// is free (export ordinal 10). Answers TRUE when memory may have been freed.
// The stand-in has nothing to close: it counts the call (profile-visible in
// the journal "reclaim") and answers FALSE.
BOOL SHCloseApps(DWORD bytes_needed);
}
