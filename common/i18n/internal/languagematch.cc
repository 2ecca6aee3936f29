// Scores of resource-library language codes against the UI language.
#include "common/i18n/public/languagematch.h"

#include <cstdint>

// Rates a library code against the UI code from the closest match down, so the first test that
// holds gives the score. FindBestLanguage cuts the language out of the first two bytes of the UI
// code and keeps the highest score.
int ScoreLanguageMatch(const GString& library_code, const GString& ui_code, const GString& language) {
  GString library = library_code.ToLower();
  GString ui = ui_code.ToLower();
  GString lang = language.ToLower();
  if (library.Equals(ui)) return 4;
  if (library.Equals(lang)) return 3;
  if (lang.EqualsUtf8("zh")) {
    bool simplified = ui.EqualsUtf8("zh_sg") || ui.EqualsUtf8("zh_my");
    if (library.EqualsUtf8(simplified ? "zh_cn" : "zh_tw")) return 3;
  }
  if (library.StartsWith(lang)) return 2;
  return 1;
}

int FindBestLanguage(const GString& ui_code, const GVector<GString>& candidates) {
  GVector<uint8_t> bytes;
  ui_code.ToUtf8(&bytes);
  bytes.Resize(bytes.count() < 2 ? bytes.count() : 2);
  GString language = GString::FromUtf8Bytes(bytes);
  int best = -1;
  // Starting at 1 with a strict comparison keeps unrelated libraries out, and the earlier of two
  // equal candidates wins.
  int best_score = 1;
  for (int i = 0; i < candidates.count(); ++i) {
    int score = ScoreLanguageMatch(candidates[i], ui_code, language);
    if (score == 4) return i;
    if (score > best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}
