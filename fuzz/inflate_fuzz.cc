// Fuzz target for inflate: every input is read as a zlib or gzip stream, and
// is also compressed and read back. Oracle: Inflate agrees with zlib's own
// inflate on the stream, and gives back exactly what was compressed.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/codec/public/ziptools.h"

namespace {

// zlib's answer: whether the stream ended, and what came out (at most the
// limit Inflate keeps to, plus one byte to see it passed).
bool ZlibInflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  z_stream stream = {};
  if (inflateInit2(&stream, kInflateAutoHeader) != Z_OK) __builtin_trap();
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int result = Z_OK;
  uint8_t buffer[4096];
  while (result == Z_OK && out->size() <= static_cast<size_t>(kMaxInflatedBytes)) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out->insert(out->end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && out->size() <= static_cast<size_t>(kMaxInflatedBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> input(static_cast<int>(size), data);
  GVector<uint8_t> output;
  bool ok = false;
  Unzip(&input, &output, &ok);
  std::vector<uint8_t> expected;
  bool zlib_ok = ZlibInflate(data, size, &expected);
  if (ok != zlib_ok) __builtin_trap();
  if (ok && !output.Equals(GVector<uint8_t>(static_cast<int>(expected.size()), expected.data()))) __builtin_trap();

  std::vector<uint8_t> packed(compressBound(static_cast<uLong>(size)));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &packed_size, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) __builtin_trap();
  GVector<uint8_t> stream(static_cast<int>(packed_size), packed.data());
  GVector<uint8_t> unpacked;
  if (Unzip(&stream, &unpacked, &ok) != 0 || !ok || !unpacked.Equals(input)) __builtin_trap();
  return 0;
}
