// Line-break opportunities between pairs of units, the generated class table
// and its packed form.
#include "common/i18n/public/linebreakingproperties.h"

#include <doctest/doctest.h>

#include <vector>

#include "common/i18n/internal/linebreaklistedrows.h"
#include "common/i18n/internal/linebreakpacking.h"
#include "common/i18n/internal/linebreaktable.h"

// Tests run from the outside in: break answers for pairs, the remembered class, table lookups and
// foldings, then the packed bytes underneath. The packed form is checked first with a small
// hand-made table and malformed input, then by unpacking and repacking the generated one. The
// class that CanBreak remembers outlives a test case, so a case may start with a unit left by an
// earlier one; the expected answers hold either way.
TEST_CASE("CanBreak between pairs of units") {
  struct Case {
    uint32_t before;
    uint32_t after;
    bool breaks;
  };
  // Order within a pair matters: a hyphen forbids a break before itself and before a digit, yet
  // allows one before a letter. In the last row CanBreak refuses units above 0xFFFF before looking
  // at any class, so even a space gives no break there.
  const Case cases[] = {
      {u' ', u'a', true},       {u'a', u' ', false},      {u'a', u'b', false},     {u'\r', u'\n', false},
      {u'\n', u'a', true},      {u'\r', u'a', true},      {u'a', u'(', false},     {u')', u'a', false},
      {u'-', u'1', false},      {u'1', u'%', false},      {u'$', u'1', false},     {0x4E2D, 0x6587, true},
      {u'a', 0x3001, false},    {0x4E2D, 0x3001, false},  {0x3001, u'a', true},    {0x3002, u'b', true},
      {0xAC00, 0xAC00, true},   {0x1100, 0xAC00, false},  {0x1100, 0x1160, false}, {0xAC00, 0x11A8, false},
      {u'a', 0x00A0, false},    {0x00A0, u'a', false},    {0x200B, u'a', true},    {u'a', 0x2060, false},
      {u'a', u'-', false},      {u'-', u'a', true},       {0x2014, 0x2014, false}, {u'"', u'a', false},
      {0x10000, u'a', false},   {u'a', 0x10000, false},   {u' ', 0x1F600, false},  {0x1F600, 0x1F600, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.before);
    CAPTURE(c.after);
    CHECK(LineBreakingProperties::CanBreak(c.before, c.after) == c.breaks);
  }
}

TEST_CASE("CanBreak answers the same whichever unit it saw last") {
  // The class of the previous "after" unit is reused when it comes back as
  // "before"; a different unit must not take that class.
  CHECK(LineBreakingProperties::CanBreak(u'a', u' ') == false);
  // The space was the after unit of the previous call, so its class comes from the cache; the same
  // goes for b in the next call.
  CHECK(LineBreakingProperties::CanBreak(u' ', u'b') == true);
  CHECK(LineBreakingProperties::CanBreak(u'b', u'c') == false);
  // The cache now holds c, so the space needs a fresh lookup. Taking the class of c for it would
  // make the pair AL, AL and forbid the break.
  CHECK(LineBreakingProperties::CanBreak(u' ', u'c') == true);
  CHECK(LineBreakingProperties::CanBreak(u'\n', u'a') == true);
  CHECK(LineBreakingProperties::CanBreak(u'a', u'\n') == false);
}

TEST_CASE("the rows the rules were written against have their classes") {
  for (const LineBreakListedRow& row : kLineBreakListedRows) {
    CAPTURE(row.start);
    // Wrapping one name in doctest::String compares text rather than pointers, and a failure
    // prints both names.
    CHECK(kLineBreakClassNames[LineBreakingProperties::TableClassOf(row.start)] ==
          doctest::String(kLineBreakClassNames[row.value]));
    // A differing class just below proves that the range starts exactly at the row's unit and not
    // earlier. Unit 0 has nothing below it.
    if (row.start > 0) CHECK(LineBreakingProperties::TableClassOf(row.start - 1) != row.value);
  }
  // The file's defaults for code points it does not list.
  CHECK(LineBreakingProperties::TableClassOf(0x9FFF) == kLbID);
  CHECK(LineBreakingProperties::TableClassOf(0x20CF) == kLbPR);
  CHECK(LineBreakingProperties::TableClassOf(0xFFFF) == kLbXX);
}

TEST_CASE("ClassOf folds the classes the rules do not tell apart") {
  CHECK(LineBreakingProperties::ClassOf(0xFFFD) == kLbAL);  // AI
  CHECK(LineBreakingProperties::ClassOf(0x0E01) == kLbAL);  // SA
  CHECK(LineBreakingProperties::ClassOf(0xD800) == kLbAL);  // SG
  CHECK(LineBreakingProperties::ClassOf(0xE000) == kLbAL);  // XX
  CHECK(LineBreakingProperties::ClassOf(0xFFFC) == kLbID);  // CB
  // These come from the range check in ClassOf, which runs before the table is consulted.
  for (WCHAR unit : {WCHAR{0x3033}, WCHAR{0x3034}, WCHAR{0x3035}}) CHECK(LineBreakingProperties::ClassOf(unit) == kLbIN);
  CHECK(LineBreakingProperties::ClassOf(u'a') == kLbAL);
}

TEST_CASE("a packed table with each kind of first byte unpacks to its ranges") {
  // Varints store the low seven bits first: 0xA0 0x01 is 0x20 + (1 << 7) = 160. The repeat of 2
  // copies deltas, not starts, so 0xA3 goes on to 0xA4 and 0xA6, and the final delta of 5 gives
  // 0xAB.
  const uint8_t packed[] = {
      kPackedVarint | kLbCM, 0x00,        // U+0000 CM
      kPackedVarint | kLbSP, 0xA0, 0x01,  // delta 160: U+00A0 SP
      kPackedDelta1 | kLbAL,              // U+00A1 AL
      kPackedDelta2 | kLbNU,              // U+00A3 NU
      kPackedRepeat | 2,                  // AL at +1, NU at +2 again: U+00A4, U+00A6
      kPackedRepeat | 0,                  // nothing
      kPackedVarint | kLbID, 0x05,        // U+00AB ID
  };
  uint16_t starts[8];
  uint8_t classes[8];
  // Five entries are written out and the repeat adds two; the repeat of 0 adds none.
  REQUIRE(UnpackLineBreakRanges(packed, sizeof packed, starts, classes, 8) == 7);
  const uint16_t want_starts[] = {0x0000, 0x00A0, 0x00A1, 0x00A3, 0x00A4, 0x00A6, 0x00AB};
  const uint8_t want_classes[] = {kLbCM, kLbSP, kLbAL, kLbNU, kLbAL, kLbNU, kLbID};
  for (int i = 0; i < 7; ++i) {
    CAPTURE(i);
    CHECK(starts[i] == want_starts[i]);
    CHECK(classes[i] == want_classes[i]);
  }
  // Not a table: a repeat of more than exists, a cut varint, an unknown
  // class, more ranges than there is room for.
  const uint8_t long_repeat[] = {kPackedVarint | kLbCM, 0x00, kPackedRepeat | 2};
  // The top bit of 0x80 promises another byte, but the input ends there.
  const uint8_t cut_varint[] = {kPackedVarint | kLbCM, 0x80};
  // The count is 36, one past the last class, and still fits in the six value bits.
  const uint8_t unknown_class[] = {kPackedDelta1 | kLineBreakClassCount};
  CHECK(UnpackLineBreakRanges(long_repeat, sizeof long_repeat, starts, classes, 8) == -1);
  CHECK(UnpackLineBreakRanges(cut_varint, sizeof cut_varint, starts, classes, 8) == -1);
  CHECK(UnpackLineBreakRanges(unknown_class, sizeof unknown_class, starts, classes, 8) == -1);
  // The repeat fills the sixth slot exactly (4 + 2), so it is the ID entry after it that fails.
  CHECK(UnpackLineBreakRanges(packed, sizeof packed, starts, classes, 6) == -1);
}

TEST_CASE("the generated table survives a pack-unpack round trip") {
  std::vector<uint16_t> starts(kLineBreakRangeCount);
  std::vector<uint8_t> classes(kLineBreakRangeCount);
  REQUIRE(UnpackLineBreakRanges(kPackedLineBreakTable, kPackedLineBreakTableSize, starts.data(), classes.data(),
                                kLineBreakRangeCount) == kLineBreakRangeCount);
  CHECK(starts[0] == 0);
  // Both the binary search and PackLineBreakRanges need strictly rising starts; the packer answers
  // -1 for equal or falling ones.
  for (int i = 1; i < kLineBreakRangeCount; ++i) REQUIRE(starts[i] > starts[i - 1]);
  // Twice the expected size leaves room for a somewhat longer result, which then shows as a wrong
  // size instead of -1.
  std::vector<uint8_t> repacked(kPackedLineBreakTableSize * 2);
  int size = PackLineBreakRanges(starts.data(), classes.data(), kLineBreakRangeCount, repacked.data(),
                                 static_cast<int>(repacked.size()));
  REQUIRE(size == kPackedLineBreakTableSize);
  // Equal bytes are a stronger demand than equal ranges: the packer must also choose the same
  // repeats as the generated table holds.
  CHECK(std::vector<uint8_t>(repacked.begin(), repacked.begin() + size) ==
        std::vector<uint8_t>(kPackedLineBreakTable, kPackedLineBreakTable + kPackedLineBreakTableSize));
  std::vector<uint16_t> starts_again(kLineBreakRangeCount);
  std::vector<uint8_t> classes_again(kLineBreakRangeCount);
  CHECK(UnpackLineBreakRanges(repacked.data(), size, starts_again.data(), classes_again.data(),
                              kLineBreakRangeCount) == kLineBreakRangeCount);
  CHECK(starts_again == starts);
  CHECK(classes_again == classes);
  // Every range's class is the one a lookup of its first and last code point finds.
  for (int i = 0; i < kLineBreakRangeCount; ++i) {
    CHECK(LineBreakingProperties::TableClassOf(starts[i]) == classes[i]);
    // The unit just below the start of range i is the last one of range i - 1, so this checks the
    // search on both sides of each boundary.
    if (i > 0) CHECK(LineBreakingProperties::TableClassOf(static_cast<WCHAR>(starts[i] - 1)) == classes[i - 1]);
  }
}
