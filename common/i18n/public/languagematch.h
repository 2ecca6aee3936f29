// How well a resource library's language code (ll_CC or ll) fits the UI
// language, and the choice of the best-fitting library.
#pragma once

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// Compared without regard to letter case: 4 the library code is the UI code;
// 3 it is the language, or the Chinese script the UI country uses (zh_cn for
// zh_sg and zh_my, zh_tw for the rest); 2 it begins with the language; 1 none.
int ScoreLanguageMatch(const GString& library_code, const GString& ui_code, const GString& language);
// The index of the candidate that fits ui_code best: the first scoring 4, else
// the first of the highest score above 1; -1 when none scores above 1.
int FindBestLanguage(const GString& ui_code, const GVector<GString>& candidates);
