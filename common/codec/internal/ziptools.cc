// Inflation over zlib, straight into the output vector's spare room.
#include "common/codec/public/ziptools.h"

#include <zlib.h>

#include "common/base/public/logging.h"

namespace {

// Output comes in steps of at least this many bytes; each inflate call may
// copy up to a window of output into zlib's own history, so larger steps
// cost less.
constexpr int kMinOutputStep = 4096;
// The first room: four times the input (text compresses to about a third)
// within these bounds. Growing beyond it moves what is there, so it stays
// small; by then the ratio seen so far tells how much more is coming.
constexpr int kFirstRoomRatio = 4;
constexpr int kFirstRoomMin = 64 * 1024;
constexpr int kFirstRoomMax = 256 * 1024;
// Output past the cap is seen at the end of the step that crosses it, which
// never goes further than this.
constexpr int kOutputBound = kMaxInflatedBytes + kMinOutputStep;

// The capacity to grow to: the whole output as the ratio so far foretells it,
// with an eighth to spare, and at least half as much again.
int64_t GrownCapacity(const GVector<uint8_t>& output, const z_stream& stream, int input_size) {
  if (output.capacity() == 0) {
    int64_t first = static_cast<int64_t>(input_size) * kFirstRoomRatio;
    return first < kFirstRoomMin ? kFirstRoomMin : first > kFirstRoomMax ? kFirstRoomMax : first;
  }
  int64_t produced = static_cast<int64_t>(stream.total_out);
  int64_t consumed = stream.total_in > 0 ? static_cast<int64_t>(stream.total_in) : 1;
  int64_t remaining = static_cast<int64_t>(stream.avail_in);
  int64_t foretold = output.count() + remaining * produced / consumed * 9 / 8 + kMinOutputStep;
  int64_t least = output.count() + output.count() / 2;
  return foretold > least ? foretold : least;
}

// Makes the spare room of output at least kMinOutputStep bytes and answers
// how much of it the next step may fill.
int MakeRoom(GVector<uint8_t>* output, const z_stream& stream, int produced, int input_size) {
  int spare = output->capacity() - output->count();
  if (spare < kMinOutputStep) {
    int64_t wanted = GrownCapacity(*output, stream, input_size);
    int64_t limit = static_cast<int64_t>(output->count()) + kOutputBound - produced;
    if (wanted > limit) wanted = limit;
    if (wanted < output->count() + kMinOutputStep) wanted = output->count() + kMinOutputStep;
    output->Reserve(static_cast<int>(wanted));
    spare = output->capacity() - output->count();
  }
  int left = kOutputBound - produced;
  return spare < left ? spare : left;
}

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
  for (;;) {
    int room = MakeRoom(output, stream, produced, input->count());
    int start = output->count();
    stream.next_out = output->data() + start;
    stream.avail_out = static_cast<uInt>(room);
    int result = inflate(&stream, Z_NO_FLUSH);
    KDASSERT(result != Z_STREAM_ERROR);
    int n = room - static_cast<int>(stream.avail_out);
    // Within the capacity: only the count moves.
    if (n > 0) output->Resize(start + n);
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
