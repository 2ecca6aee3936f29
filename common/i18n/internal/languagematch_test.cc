// Scores of library language codes and the choice among candidates.
#include "common/i18n/public/languagematch.h"

#include <doctest/doctest.h>

#include <initializer_list>

namespace {

// Checks single scores from a table of cases, then the index chosen from candidate lists that
// Codes builds out of literals.
GString G(const char* text) { return GString::FromUtf8(text); }

GVector<GString> Codes(std::initializer_list<const char*> codes) {
  GVector<GString> vector;
  for (const char* code : codes) vector.Append(G(code));
  return vector;
}

}  // namespace

TEST_CASE("ScoreLanguageMatch") {
  struct Case {
    const char* library;
    const char* ui;
    const char* language;
    int score;
  };
  // zh_tw gets only 2 for zh_SG: that UI prefers zh_cn, so zh_tw falls through to the prefix test.
  // For zh_HK the two change places.
  const Case cases[] = {
      {"de_DE", "de_de", "de", 4}, {"DE", "de_DE", "de", 3},    {"de_AT", "de_DE", "de", 2},
      {"fr", "de_DE", "de", 1},    {"zh_cn", "zh_SG", "zh", 3}, {"zh_CN", "zh_MY", "zh", 3},
      {"zh_tw", "zh_SG", "zh", 2}, {"zh_tw", "zh_HK", "zh", 3}, {"zh_cn", "zh_HK", "zh", 2},
      {"en", "en_US", "en", 3},    {"", "en_US", "en", 1},
  };
  for (const Case& c : cases) {
    CAPTURE(c.library);
    CAPTURE(c.ui);
    CHECK(ScoreLanguageMatch(G(c.library), G(c.ui), G(c.language)) == c.score);
  }
}

TEST_CASE("FindBestLanguage") {
  CHECK(FindBestLanguage(G("de_DE"), Codes({"en", "de_AT", "de"})) == 2);
  CHECK(FindBestLanguage(G("de_DE"), Codes({"en", "de_AT", "de_CH"})) == 1);
  // de scores 3 first, then de_DE scores 4 and ends the search before its duplicate.
  CHECK(FindBestLanguage(G("de_DE"), Codes({"de", "de_DE", "de_DE"})) == 1);
  // zh_tw leads with 2 until zh_cn scores 3.
  CHECK(FindBestLanguage(G("zh_SG"), Codes({"en", "zh_tw", "zh_cn"})) == 2);
  CHECK(FindBestLanguage(G("fr_FR"), Codes({"en", "de"})) == -1);
  CHECK(FindBestLanguage(G("fr_FR"), GVector<GString>()) == -1);
  CHECK(FindBestLanguage(G("en_US"), Codes({"en", "en_GB"})) == 0);
}
