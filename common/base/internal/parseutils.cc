// Text-to-number parsers of the base library.
#include "common/base/public/parseutils.h"

#include <cmath>
#include <cstdint>

#include "common/base/public/logging.h"

namespace {

// Turns text into numbers and reports failure through a bool. The decimal parsers share
// ScanInteger, which works on bytes and stops at the first '.'; the GString versions convert to
// UTF-8 first. ParseDouble splits off the exponent and builds on ParseDecimal and ParseInt, while
// ParseHex has its own loop. What is returned beside an error differs: some failures give 0,
// others keep the part that was read.
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

int HexDigit(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The sign and the digits of an integer part, read up to the first '.',
// another character or the end.
struct IntegerScan {
  bool negative = false;
  bool has_body = false;  // something follows the optional sign
  // Keeps the digits read before a stop, such as 12 for "12a".
  uint64_t magnitude = 0;
  bool bad_character = false;
  bool overflow = false;  // the magnitude would pass the limit of its sign
};

IntegerScan ScanInteger(const GVector<uint8_t>& bytes, uint64_t max_positive) {
  IntegerScan scan;
  const uint8_t* p = bytes.data();
  int n = bytes.count();
  int i = 0;
  if (n > 0 && (p[0] == '-' || p[0] == '+')) {
    scan.negative = p[0] == '-';
    i = 1;
  }
  scan.has_body = i < n;
  // Two's complement reaches one further below zero: for int32 the limit is 2147483647, or
  // 2147483648 after a minus.
  uint64_t limit = scan.negative ? max_positive + 1 : max_positive;
  for (; i < n && p[i] != '.'; ++i) {
    if (!IsDigit(p[i])) {
      scan.bad_character = true;
      break;
    }
    uint64_t digit = p[i] - '0';
    // Tested before multiplying, so the magnitude cannot wrap. With limit 2147483647 and digit 8
    // the bound is 214748363, so 214748364 is refused.
    if (scan.magnitude > (limit - digit) / 10) {
      scan.overflow = true;
      break;
    }
    scan.magnitude = scan.magnitude * 10 + digit;
  }
  return scan;
}

int64_t WithSign(bool negative, uint64_t magnitude) {
  // Negating the unsigned value also works for a magnitude of 2^63, which gives INT64_MIN; a
  // signed negation would overflow there.
  return negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
}

int IndexOfByte(const GVector<uint8_t>& bytes, uint8_t byte) {
  for (int i = 0; i < bytes.count(); ++i) {
    if (bytes.data()[i] == byte) return i;
  }
  return -1;
}

}  // namespace

// The unnamed parameter is ignored and the fraction is always 0. Text after the '.' is not looked
// at, so "12.9" gives 12 without an error.
int32_t ParseIntBytes(const GVector<uint8_t>& bytes, int, int32_t* value, int32_t* fraction, bool* error) {
  KDASSERT(value != nullptr && fraction != nullptr && error != nullptr);
  *fraction = 0;
  IntegerScan scan = ScanInteger(bytes, INT32_MAX);
  *error = !scan.has_body || scan.bad_character || scan.overflow;
  *value = *error ? 0 : static_cast<int32_t>(WithSign(scan.negative, scan.magnitude));
  return *value;
}

// A bad character sets the error but keeps the digits before it: "12a.25" with two digits gives 12
// and 25. Overflow sets the integer part to 0.
void ParseFixedPointBytes(const GVector<uint8_t>& bytes, int fraction_digits, int64_t* integer_part,
                          int64_t* fraction, bool* error) {
  KDASSERT(integer_part != nullptr && fraction != nullptr && error != nullptr);
  // 18 digits are the most an int64 always holds.
  KDASSERT(fraction_digits >= 0 && fraction_digits <= 18);
  IntegerScan scan = ScanInteger(bytes, INT64_MAX);
  *error = !scan.has_body || scan.bad_character || scan.overflow;
  *integer_part = scan.overflow ? 0 : WithSign(scan.negative, scan.magnitude);

  uint64_t digits = 0;
  int dot = IndexOfByte(bytes, '.');
  if (dot >= 0) {
    // Runs exactly fraction_digits times, cutting extra digits and filling missing ones with 0:
    // with two digits "3.14159" gives 14 and "3.1" gives 10.
    for (int k = 0; k < fraction_digits; ++k) {
      int position = dot + 1 + k;
      // A character that is no digit counts as 0 and the loop goes on, so "1.5x7" with three
      // digits gives 507 and an error.
      uint64_t digit = 0;
      if (position < bytes.count()) {
        uint8_t c = bytes.data()[position];
        if (IsDigit(c)) {
          digit = c - '0';
        } else {
          *error = true;
        }
      }
      digits = digits * 10 + digit;
    }
  }
  *fraction = WithSign(scan.negative, digits);
}

int32_t ParseInt(const GString& text, bool* error) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  int32_t value;
  int32_t fraction;
  return ParseIntBytes(bytes, 0, &value, &fraction, error);
}

double ParseDecimal(const GString& text, bool* error) {
  KDASSERT(error != nullptr);
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  int64_t integer_part;
  int64_t fraction;
  ParseFixedPointBytes(bytes, 16, &integer_part, &fraction, error);
  if (*error) return 0;
  // Both parts carry the sign, so "-0.5" keeps its minus although its integer part is 0. The
  // factor matches the 16 digits requested above.
  return static_cast<double>(integer_part) + static_cast<double>(fraction) * 1e-16;
}

double ParseDouble(const GString& text, bool* error) {
  KDASSERT(error != nullptr);
  int upper = text.IndexOf(u'E');
  int lower = text.IndexOf(u'e');
  // A letter that is absent has a negative index, so the larger index is the mark that is present.
  int mark = upper > lower ? upper : lower;
  if (mark < 0) return ParseDecimal(text, error);
  double mantissa = ParseDecimal(text.Substring(0, mark), error);
  if (*error) return mantissa;
  bool exponent_error;
  int32_t exponent = ParseInt(text.Substring(mark + 1), &exponent_error);
  if (exponent_error) {
    *error = true;
    // A bad exponent returns the mantissa unscaled: "2e" gives 2 with the error set.
    return mantissa;
  }
  return mantissa * std::pow(10.0, exponent);
}

uint32_t ParseHex(const GVector<uint8_t>& bytes, bool* error) {
  KDASSERT(error != nullptr);
  *error = false;
  uint32_t value = 0;
  for (int i = 0; i < bytes.count(); ++i) {
    uint8_t c = bytes.data()[i];
    // An x passes only as the second character after a 0: "0x10" is 16, while "x10" and "1x0"
    // fail.
    if (i == 1 && value == 0 && (c == 'x' || c == 'X')) continue;
    int digit = HexDigit(c);
    // Above this bound another digit would push bits out of the 32. Leading zeros cost nothing, so
    // "0x00000000FFFFFFFF" is accepted.
    if (digit < 0 || value > 0x0FFFFFFFu) {
      *error = true;
      return 0;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}
