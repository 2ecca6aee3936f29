// The bits of the installed-applications mask.
#include "vusk/common/inc/installedmask.h"

#include <doctest/doctest.h>

// Runs a table of ids, kinds and install states through the lookup and compares the bits.
TEST_CASE("known device programs that are installed add their bit, everything else none") {
  struct Case {
    const char* id;
    int32_t kind;
    int32_t install_state;
    int32_t bit;
  };
  // States 5 and 9 lie just outside the accepted 6 to 8, and "VRT" shows that ids compare
  // case-sensitively.
  const Case cases[] = {
      {"vrt", 1, 6, 1},        {"vrt", 3, 7, 1},        {"vidra", 1, 8, 2},   {"minividra", 3, 6, 2},
      {"quillo", 1, 7, 4},     {"vrt", 1, 5, 0},        {"vrt", 1, 9, 0},     {"vrt", 1, 0, 0},
      {"vrt", 2, 6, 0},        {"quillo", 4, 6, 0},     {"quillo", 0, 6, 0},  {"other", 1, 6, 0},
      {"VRT", 1, 6, 0},        {"", 1, 6, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    CAPTURE(c.kind);
    CAPTURE(c.install_state);
    CHECK(InstalledMaskBit(GString::FromUtf8(c.id), c.kind, c.install_state) == c.bit);
  }
  // 16 overlaps none of the table's bits 1, 2 and 4.
  CHECK(kInstalledMaskAlways == 16);
}
