// Bytes written as hexadecimal text, for the byte-exact tests of the
// protocol code: "AC 02" and back.
#pragma once

#include <cstdio>
#include <string>

#include "common/base/public/gvector.h"

// Pairs of hexadecimal digits; spaces are ignored.
inline GVector<uint8_t> FromHex(const std::string& hex) {
  GVector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits += c;
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.Append(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Upper-case pairs separated by single spaces.
inline std::string Hex(const GVector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", byte);
    if (!text.empty()) text += ' ';
    text += pair;
  }
  return text;
}
