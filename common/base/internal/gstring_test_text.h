// Test helper: the UTF-8 text of a GString, for comparisons in tests.
#pragma once

#include <string>

#include "common/base/public/gstring.h"

inline std::string Utf8Text(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}
