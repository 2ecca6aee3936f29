// Tests of the number parsers: ranges, signs, fraction digits and overflow.
#include <doctest/doctest.h>

#include <cstring>
#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/parseutils.h"

namespace {

// Runs each parser over a table of texts with the expected value and error flag, from the ends of
// the ranges to malformed input. Outputs are preset to values that the right answer would replace,
// so a parser that leaves one unwritten is caught. The last test passes null outputs and expects
// the process to end.
GVector<uint8_t> Bytes(const char* text) {
  return GVector<uint8_t>(static_cast<int>(std::strlen(text)), reinterpret_cast<const uint8_t*>(text));
}

}  // namespace

TEST_CASE("ParseInt reads signed int32 decimals") {
  struct Case {
    const char* text;
    int32_t value;
    bool error;
  };
  // Each end of the int32 range stands beside its first value outside. A lone sign and the empty
  // text fail for want of a body, and "12.9" passes because reading stops at the dot.
  const Case cases[] = {
      {"-2147483648", INT32_MIN, false}, {"2147483647", INT32_MAX, false}, {"2147483648", 0, true},
      {"-2147483649", 0, true},          {"9999999999", 0, true},          {"+7", 7, false},
      {"-", 0, true},                    {"+", 0, true},                   {"", 0, true},
      {"12.9", 12, false},               {"1a", 0, true},                  {"0", 0, false},
      {"99999999999999999999999", 0, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CAPTURE(text);
    // Starting from the opposite of the expected flag proves that the parser writes it on success
    // as well as on failure.
    bool error = !c.error;
    CHECK(ParseInt(GString::FromUtf8(c.text), &error) == c.value);
    CHECK(error == c.error);
  }
}

TEST_CASE("ParseIntBytes stores its value and a zero fraction") {
  int32_t value = 5;
  int32_t fraction = 5;
  bool error = true;
  // The argument 3 has no effect: the fraction still comes back as 0.
  CHECK(ParseIntBytes(Bytes("-31"), 3, &value, &fraction, &error) == -31);
  CHECK(value == -31);
  CHECK(fraction == 0);
  CHECK_FALSE(error);
  CHECK(ParseIntBytes(Bytes("3x"), 0, &value, &fraction, &error) == 0);
  // A failure overwrites the earlier -31 with 0.
  CHECK(value == 0);
  CHECK(error);
}

TEST_CASE("ParseFixedPointBytes reads the integer part and n fraction digits") {
  struct Case {
    const char* text;
    int digits;
    int64_t integer_part;
    int64_t fraction;
    bool error;
  };
  // "-0.5" shows the sign surviving in the fraction when the integer part is 0. "7." and "42" both
  // give a zero fraction without an error. The rows with 12a and 5x7 show that parsing goes on
  // after a bad character.
  const Case cases[] = {
      {"3.14159", 2, 3, 14, false},
      {"3.1", 2, 3, 10, false},
      {"-0.5", 2, 0, -50, false},
      {"-12.25", 2, -12, -25, false},
      {"42", 2, 42, 0, false},
      {"7.", 3, 7, 0, false},
      {".5", 1, 0, 5, false},
      {"1286533200000", 0, 1286533200000LL, 0, false},
      {"9223372036854775807", 0, INT64_MAX, 0, false},
      {"-9223372036854775808", 0, INT64_MIN, 0, false},
      {"1.5x7", 3, 1, 507, true},
      {"12a.25", 2, 12, 25, true},
      {"", 2, 0, 0, true},
      {"-", 2, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CAPTURE(text);
    // No row expects 99, so an output left untouched fails its check.
    int64_t integer_part = 99;
    int64_t fraction = 99;
    bool error = !c.error;
    ParseFixedPointBytes(Bytes(c.text), c.digits, &integer_part, &fraction, &error);
    CHECK(integer_part == c.integer_part);
    CHECK(fraction == c.fraction);
    CHECK(error == c.error);
  }
}

TEST_CASE("an integer part beyond 64 bits fails instead of wrapping") {
  // The first two texts are one past either end of int64. The third has the integer part 2^64 + 1,
  // which would come out as 1 if the arithmetic wrapped.
  for (const char* text : {"9223372036854775808", "-9223372036854775809", "18446744073709551617.5",
                           "123456789012345678901234567890"}) {
    std::string shown = text;
    CAPTURE(shown);
    int64_t integer_part = 99;
    int64_t fraction = 99;
    bool error = false;
    ParseFixedPointBytes(Bytes(text), 2, &integer_part, &fraction, &error);
    CHECK(error);
    // The fraction is not checked here, as it is still read after an overflow: ".5" with two
    // digits gives 50.
    CHECK(integer_part == 0);
  }
  bool error = false;
  CHECK(ParseDecimal(GString::FromUtf8("18446744073709551617"), &error) == 0);
  CHECK(error);
}

TEST_CASE("ParseDecimal and ParseDouble") {
  struct Case {
    const char* text;
    double value;
    bool error;
  };
  // "2e" and "2ex" fail in the exponent and keep the mantissa 2. "e5" has an empty mantissa and
  // "1.x5e2" a bad one, so both return 0.
  const Case cases[] = {
      {"-1.25", -1.25, false}, {"0.0001", 0.0001, false}, {"17", 17, false},  {"1.5e2", 150, false},
      {"1E-2", 0.01, false},   {"-2.5E+1", -25, false},   {"2e", 2, true},    {"2ex", 2, true},
      {"e5", 0, true},         {"1.x5e2", 0, true},       {"abc", 0, true},   {"", 0, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CAPTURE(text);
    bool error = !c.error;
    // A tolerance is needed because the result is put together from separately rounded parts and a
    // power of ten.
    CHECK(ParseDouble(GString::FromUtf8(c.text), &error) == doctest::Approx(c.value).epsilon(1e-12));
    CHECK(error == c.error);
  }
  bool error = true;
  CHECK(ParseDecimal(GString::FromUtf8("-1.25"), &error) == doctest::Approx(-1.25).epsilon(1e-15));
  CHECK_FALSE(error);
  // ParseDecimal knows no exponent, so the 'e' is a bad character and the result is 0, not 1.
  CHECK(ParseDecimal(GString::FromUtf8("1e2"), &error) == 0);
  CHECK(error);
}

TEST_CASE("ParseHex reads 32-bit hexadecimal") {
  struct Case {
    const char* text;
    uint32_t value;
    bool error;
  };
  // Eight significant digits fill the 32 bits; "100000000" has a ninth and fails, while leading
  // zeros do not count. In "0xx1" the second x stands at the third place, where it is no longer
  // allowed. The empty text is a valid 0.
  const Case cases[] = {
      {"ff", 255, false},        {"0x10", 16, false},         {"0x1F", 31, false},      {"0X1f", 31, false},
      {"", 0, false},            {"x10", 0, true},            {"1x0", 0, true},         {"0xx1", 0, true},
      {"FFFFFFFF", 0xFFFFFFFFu, false}, {"0x00000000FFFFFFFF", 0xFFFFFFFFu, false}, {"100000000", 0, true},
      {"12g", 0, true},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    CAPTURE(text);
    bool error = !c.error;
    CHECK(ParseHex(Bytes(c.text), &error) == c.value);
    CHECK(error == c.error);
  }
}

TEST_CASE("a missing output of a parser is fatal") {
  // ParseInt has no check of its own; the null is caught by the assertion in ParseIntBytes.
  ExpectFatal([] { ParseInt(GString::FromUtf8("1"), nullptr); });
  ExpectFatal([] { ParseDouble(GString::FromUtf8("1"), nullptr); });
  ExpectFatal([] { ParseHex(GVector<uint8_t>(), nullptr); });
  ExpectFatal([] {
    bool error;
    ParseIntBytes(GVector<uint8_t>(), 0, nullptr, nullptr, &error);
  });
  // Only the fraction pointer is null here, which shows that it is checked by itself.
  ExpectFatal([] {
    int64_t integer_part;
    bool error;
    ParseFixedPointBytes(GVector<uint8_t>(), 0, &integer_part, nullptr, &error);
  });
}
