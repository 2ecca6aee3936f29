// The base library's heap: every base type allocates through these calls, so
// that running out of memory is handled in one place and never reaches callers.
#pragma once

#include <cstddef>

#include "wince_types.h"

// Size 0 gives null without allocating. Otherwise the memory comes from
// malloc; when that fails the shell is asked to reclaim the size and the
// allocation is tried once more; a second failure ends the process with exit
// code 1. A non-zero size therefore never yields null.
void* GAllocate(size_t size);
// The same policy for growing or shrinking a block (block may be null; size
// must not be 0: free with GFree instead).
void* GReallocate(void* block, size_t size);
void GFree(void* block);

// Interlocked decrement of a reference count shared between threads; a count
// below 0 afterwards is a fatal assertion. Returns the new count.
LONG GReleaseReference(LONG volatile* count);
