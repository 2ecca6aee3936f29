// The closers of handle kinds that are no kernel objects (files, searches,
// ...): CloseHandle asks each in turn after the kernel objects.
#pragma once

#include "wince_types.h"

// Answers false when the handle is not of its kind; otherwise closes it, sets
// *result to CloseHandle's answer (and the last error on failure) and answers
// true.
typedef bool (*WinceHandleCloser)(HANDLE handle, BOOL* result);
// Called from a module's static initialiser.
void WinceAddHandleCloser(WinceHandleCloser closer);
