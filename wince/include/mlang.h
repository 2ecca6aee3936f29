// The multi-language library ("mlang"): locale ids to language tags.
#pragma once

#include "wince_modules.h"
#include "wince_types.h"

extern "C" {
// Writes the lower-case language tag of the locale ("en-us") with its NUL.
// E_INVALIDARG when the buffer is too small, E_FAIL for an unknown locale
// (the buffer then holds the empty text, when it has room).
HRESULT LcidToRfc1766W(LCID locale, LPWSTR tag, int length);
}
