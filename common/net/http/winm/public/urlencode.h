// Encoding of query values for the addresses the program builds.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// ASCII letters, digits and "!-._" stay; tab, line feed, carriage return and
// space become "+"; NUL bytes are dropped; every other byte becomes "%XX"
// (upper-case hexadecimal).
GString UrlEncode(const GVector<uint8_t>& utf8);
