// The packed form of the line-break class table, shared by the build-time
// table generator and the line-breaking code. Plain C++ only: the generator
// is built without the base library.
#pragma once

#include <cstdint>

#include "common/i18n/public/linebreakclass.h"

// First bytes of a packed entry; the low six bits hold a count or a class.
constexpr uint8_t kPackedRepeat = 0x00;
constexpr uint8_t kPackedDelta1 = 0x40;
constexpr uint8_t kPackedDelta2 = 0x80;
constexpr uint8_t kPackedVarint = 0xC0;
constexpr uint8_t kPackedKindMask = 0xC0;
constexpr uint8_t kPackedValueMask = 0x3F;

// Writes the packed form of count ranges (starts ascending from 0, classes
// below kLineBreakClassCount) into out; answers the bytes written, or -1 when
// the input is not such a table or capacity is too small.
int PackLineBreakRanges(const uint16_t* starts, const uint8_t* classes, int count, uint8_t* out, int capacity);

// Unpacks size bytes into at most capacity ranges: starts (running sums of
// the deltas, 16-bit) and classes. Answers the number of ranges, or -1 for
// bytes that are no packed table: a repeat reaching before the first entry,
// a cut varint, a class out of range, more ranges than capacity.
int UnpackLineBreakRanges(const uint8_t* packed, int size, uint16_t* starts, uint8_t* classes, int capacity);
