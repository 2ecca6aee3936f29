// Inflation over zlib, 4096 output bytes at a time.
#include "common/codec/public/ziptools.h"

#include <zlib.h>

#include "common/base/public/logging.h"

namespace {
constexpr int kOutputStep = 4096;
}  // namespace

int Inflate(int window_bits, const GVector<uint8_t>* input, GVector<uint8_t>* output, bool* ok) {
  KDASSERT(input != nullptr);
  KDASSERT(output != nullptr);
  KDASSERT(ok != nullptr);
  *ok = false;
  z_stream stream{};
  if (inflateInit2(&stream, window_bits) != Z_OK) return 0;
  *ok = true;
  stream.next_in = const_cast<Bytef*>(input->data());
  stream.avail_in = static_cast<uInt>(input->count());
  int produced = 0;
  uint8_t step[kOutputStep];
  for (;;) {
    stream.next_out = step;
    stream.avail_out = kOutputStep;
    int result = inflate(&stream, Z_NO_FLUSH);
    KDASSERT(result != Z_STREAM_ERROR);
    int n = kOutputStep - static_cast<int>(stream.avail_out);
    if (n > 0) output->Append(step, n);
    produced += n;
    if (produced > kMaxInflatedBytes) {
      *ok = false;
      break;
    }
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) {
      *ok = false;
      break;
    }
  }
  int left = *ok ? static_cast<int>(stream.avail_in) : 0;
  inflateEnd(&stream);
  return left;
}

int Unzip(const GVector<uint8_t>* input, GVector<uint8_t>* output, bool* ok) {
  return Inflate(kInflateAutoHeader, input, output, ok);
}
