// Decompression of zlib and gzip streams (compressed server replies).
#pragma once

#include <cstdint>

#include "common/base/public/gvector.h"

// Window bits that accept a zlib or a gzip header with a 32 KiB window.
constexpr int kInflateAutoHeader = 47;
// Output beyond this many bytes fails the inflation, so that a small
// compressed reply cannot exhaust memory.
constexpr int kMaxInflatedBytes = 8 * 1024 * 1024;

// Appends the decompressed bytes of the stream at the start of input to
// output. *ok tells whether the stream ended properly; on failure output
// holds what was produced before it. Answers the input bytes left after the
// end of the stream (0 on failure). input, output and ok must be set.
int Inflate(int window_bits, const GVector<uint8_t>* input, GVector<uint8_t>* output, bool* ok);
// Inflate with kInflateAutoHeader.
int Unzip(const GVector<uint8_t>* input, GVector<uint8_t>* output, bool* ok);
