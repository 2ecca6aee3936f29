// Shared plumbing between the stand-in's modules (not for the system's code).
#pragma once

#include <string>

#include "wince_types.h"

// The hidden folder below the device root that holds the stand-in's state;
// device paths never resolve into it.
constexpr const char* kWinceStateFolder = ".wince";

// A module that caches device state registers a hook that forgets it; the
// hooks run from WinceResetProcessState.
void WinceAddResetHook(void (*hook)());
void WinceRunResetHooks();

// UTF-16 <-> UTF-8 with the policy of wince_strings.h, for the modules.
std::string WinceToUtf8(const WCHAR* text, int length = -1);
std::u16string WinceToUtf16(const std::string& text);
