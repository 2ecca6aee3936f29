// Fuzz target for the text parsers of the command line, numbers and
// versions. Oracles: an integer that parses is the number strtoll reads
// from the same digits; a version is never newer than itself, and of two
// versions at most one is the newer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/base/public/commandline.h"
#include "common/base/public/parseutils.h"
#include "common/base/public/versionutils.h"

namespace {

void CheckInt(const GVector<uint8_t>& bytes) {
  int32_t value = 0;
  int32_t fraction = 0;
  bool error = true;
  int32_t answered = ParseIntBytes(bytes, 0, &value, &fraction, &error);
  if (answered != value || fraction != 0) __builtin_trap();
  if (error) return;
  // Digits up to the first '.' are the number.
  std::string text(bytes.begin(), bytes.end());
  text = text.substr(0, text.find('.'));
  if (text.find('\0') != std::string::npos) __builtin_trap();
  if (std::strtoll(text.c_str(), nullptr, 10) != value) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> bytes(static_cast<int>(size), data);
  GVector<CommandLineSwitch> switches = ParseCommandLineText(bytes);
  for (const CommandLineSwitch& s : switches) {
    if (!HasCommandLineSwitch(switches, s.name)) __builtin_trap();
  }
  CheckInt(bytes);
  GString text = GString::FromUtf8Bytes(bytes);
  bool error = false;
  ParseInt(text, &error);
  ParseDecimal(text, &error);
  ParseDouble(text, &error);
  ParseHex(bytes, &error);
  for (int digits : {0, 2, 18}) {
    int64_t integer_part = 0;
    int64_t fraction = 0;
    ParseFixedPointBytes(bytes, digits, &integer_part, &fraction, &error);
  }
  ParseVersionComponent(text);
  // The input's two halves as two versions.
  GString first = GString::FromUtf8Bytes(GVector<uint8_t>(static_cast<int>(size / 2), data));
  GString second = GString::FromUtf8Bytes(GVector<uint8_t>(static_cast<int>(size - size / 2), data + size / 2));
  if (IsVersionNewer(first, first)) __builtin_trap();
  if (IsVersionNewer(first, second) && IsVersionNewer(second, first)) __builtin_trap();
  return 0;
}
