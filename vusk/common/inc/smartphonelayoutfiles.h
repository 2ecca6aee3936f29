// The home-screen layout files the system installs on key-only devices, and
// the short code of the one the home screen uses ("Scheme" of
// HKEY_CURRENT_USER "ControlPanel\Home"), which search addresses carry.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmregistryeditor.h"

// The folder of the layout files, with its closing backslash.
extern const char kHomeSchemeFolder[];
// The four files: first and second generation, search box at the top or at
// the bottom.
extern const char kAdaptedHomeSchemeFile[];
extern const char kAdaptedBottomHomeSchemeFile[];
extern const char kAdapted2HomeSchemeFile[];
extern const char kAdapted2BottomHomeSchemeFile[];

RegistryLocation GetHomeSchemeLocation();

// Paths are compared exactly: the folder followed by one of the files.
bool IsAdaptedHomeScheme(const GString& path);
// For an adapted scheme only (a failed expectation otherwise, and false).
bool IsTopAdaptedHomeScheme(const GString& path);
bool IsFirstGenerationHomeScheme(const GString& path);
// The path without as many leading characters as the folder has (the folder
// itself is not compared); the empty text for a path no longer than that.
GString GetHomeSchemeFileName(const GString& path);

// "_" + "A" (first generation) or "D" (second) + "T" (top) or "B" (bottom);
// "_UU" when the home screen uses none of the files or no scheme is stored.
GString GetHomeLayoutCode(RegistryEditor* registry);
