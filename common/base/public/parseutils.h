// Text-to-number parsers. Each takes an error flag (never null) that it sets
// to true on failure and to false on success; a failed parse yields 0 unless
// said otherwise. Parsers never log.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// A decimal int32 (through ParseIntBytes on the UTF-8 form).
int32_t ParseInt(const GString& text, bool* error);
// A decimal number without exponent, read with 16 fraction digits.
double ParseDecimal(const GString& text, bool* error);
// A decimal number with an optional exponent after 'e' or 'E'. When only the
// exponent fails, the mantissa is returned with the error flag set.
double ParseDouble(const GString& text, bool* error);
// Hexadecimal digits of either case, optionally after "0x" or "0X"; an empty
// input is 0 without failure. A value beyond 32 bits is a failure.
uint32_t ParseHex(const GVector<uint8_t>& bytes, bool* error);

// An optional sign and decimal digits; a '.' ends the number without failure
// (12.5 gives 12). Empty input, a sign alone, any other character and values
// outside int32 fail. fraction_digits is not used and *fraction is always 0;
// the value is stored in *value and returned.
int32_t ParseIntBytes(const GVector<uint8_t>& bytes, int fraction_digits, int32_t* value, int32_t* fraction,
                      bool* error);
// An optional sign, the integer digits up to the first '.', then exactly
// fraction_digits (0..18) positions after the '.' read as one integer, missing
// positions counting as 0 and later characters ignored. Both results carry the
// number's sign (-0.5 with 2 digits gives 0 and -50). A character other than
// a digit in the integer part fails and ends it there (the fraction is still
// read from after the first '.'); an integer part beyond int64 fails and gives
// 0; a non-digit among the fraction positions fails. Empty input or a sign
// alone fails.
void ParseFixedPointBytes(const GVector<uint8_t>& bytes, int fraction_digits, int64_t* integer_part,
                          int64_t* fraction, bool* error);
