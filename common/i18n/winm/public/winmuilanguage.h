// The device's UI language as a code (ll_CC, or the language ll alone), and
// the system's parameter texts it depends on.
#pragma once

#include "common/base/public/gstring.h"
#include "windows.h"

// Used when the system cannot name its language: English (United States).
extern const char kDefaultUiLanguageCode[];

// The user's locale, or on a Smartphone the UI language, as a code.
GString GetSystemUiLanguageCode(bool language_only);
// ll_CC (or ll) of a locale, through "mlang"; 2070 is pt_PT. Without "mlang"
// or its conversion, the code of kDefaultUiLanguageCode.
GString LcidToLanguageCode(bool language_only, LCID lcid);
// A SystemParametersInfoW text (257 the platform type, 258 the OEM
// information); empty when the system has none.
GString GetSystemParameterString(UINT parameter);
