// The rows of the line-break class table that the breaking rules were
// written against: each range must start where given with the class given.
// The table's generator refuses data that breaks one; the tests read them.
#pragma once

#include "common/i18n/public/linebreakclass.h"

struct LineBreakListedRow {
  int start;
  LineBreakClass value;
};
inline constexpr LineBreakListedRow kLineBreakListedRows[] = {
    {0x0000, kLbCM}, {0x0009, kLbBA}, {0x000A, kLbLF}, {0x000B, kLbBK}, {0x000D, kLbCR}, {0x000E, kLbCM},
    {0x0020, kLbSP}, {0x0021, kLbEX}, {0x0022, kLbQU}, {0x0023, kLbAL}, {0x0024, kLbPR}, {0x0025, kLbPO},
    {0x0026, kLbAL}, {0x0027, kLbQU}, {0x0028, kLbOP}, {0x0029, kLbCL}, {0x002A, kLbAL}, {0x002B, kLbPR},
    {0x002C, kLbIS}, {0x002D, kLbHY}, {0x002E, kLbIS}, {0x002F, kLbSY}, {0x0030, kLbNU}, {0x003A, kLbIS},
    {0x003C, kLbAL}, {0x003F, kLbEX}, {0x0040, kLbAL}, {0x005B, kLbOP}, {0x005C, kLbPR}, {0x005D, kLbCL},
    {0x0085, kLbNL}, {0x00A0, kLbGL}, {0x00AD, kLbBA}, {0x1100, kLbJL}, {0x1160, kLbJV}, {0x11A8, kLbJT},
    {0x2014, kLbB2}, {0x2024, kLbIN}, {0x2028, kLbBK}, {0x200B, kLbZW}, {0x2060, kLbWJ}, {0x3005, kLbNS},
    {0x4E00, kLbID}, {0xAC00, kLbH2}, {0xAC01, kLbH3}, {0xD800, kLbSG}, {0xE000, kLbXX}, {0xFEFF, kLbWJ},
    {0xFFFC, kLbCB}, {0xFFFD, kLbAI},
};
