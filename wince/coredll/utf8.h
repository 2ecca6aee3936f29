// The stand-in's one UTF-8 <-> UTF-16 coder, with the policy of
// wince_strings.h; plain C++, so that the resource compiler, a host tool,
// uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// *valid is cleared on a byte sequence that is no UTF-8 (it becomes U+FFFD);
// *beyond_bmp, when given, is set on a code point above U+FFFF (also U+FFFD).
std::u16string WinceUtf8ToUtf16(const unsigned char* s, size_t n, bool* valid, bool* beyond_bmp = nullptr);
// *valid is cleared on a lone surrogate (it becomes U+FFFD).
std::string WinceUtf16ToUtf8(const char16_t* s, size_t n, bool* valid);
// Appends the code point's UTF-8 bytes.
void WinceAppendUtf8(std::string* out, uint32_t code_point);
