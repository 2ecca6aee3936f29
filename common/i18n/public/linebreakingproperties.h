// Where a line of text may break: the Unicode line-break classes of the Basic
// Multilingual Plane (a table generated at build time) and the pair rules.
#pragma once

#include <cstdint>

#include "common/i18n/public/linebreakclass.h"
#include "wince_types.h"

class LineBreakingProperties {
 public:
  // Whether a line may break between the two units; never for a unit above
  // 0xFFFF. Remembers the class of after, so that scanning a text pair by
  // pair looks each unit up once.
  static bool CanBreak(uint32_t before, uint32_t after);
  // The class the rules use: AI, SA, SG and XX count as AL, CB as ID, and
  // U+3033..U+3035 as IN.
  static LineBreakClass ClassOf(WCHAR unit);
  // The class the table holds for the unit, before those foldings.
  static LineBreakClass TableClassOf(WCHAR unit);
};
