// The cost of inflating a compressed reply: 1 MiB of text in a gzip stream,
// through Unzip and through zlib called directly into a buffer of the right
// size, which is as fast as inflating can be.
#include <zlib.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/callgrind.h"
#include "common/codec/public/ziptools.h"

namespace {

constexpr int kTextBytes = 1024 * 1024;
// zlib's largest window, 15 bits for 32 KiB, plus 16, which makes deflateInit2 write a gzip header
// and trailer instead of the zlib ones.
constexpr int kGzipWindow = 31;

// Words of a small vocabulary in a fixed pseudo-random order, so the text
// compresses as ordinary text does.
GVector<uint8_t> Text() {
  static const char* const kWords[] = {"weather", "forecast", "station", "the", "of", "search", "results",
                                       "mobile",  "phone",    "map",     "and", "near", "cafe",   "opening"};
  GVector<uint8_t> text;
  // A fixed seed gives every process the same text. The callgrind runs need this: their totals are
  // subtracted, and set-up cancels out only when it is the same in both.
  uint32_t state = 12345;
  while (text.count() < kTextBytes) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % (sizeof kWords / sizeof kWords[0])];
    // The count is tested at every character, so the last word may be cut short but the text ends
    // at exactly kTextBytes, the size of the room main gives zlib.
    for (const char* c = word; *c != '\0' && text.count() < kTextBytes; ++c) text.Append(static_cast<uint8_t>(*c));
    if (text.count() < kTextBytes) text.Append(static_cast<uint8_t>((state >> 8) % 9 == 0 ? '\n' : ' '));
  }
  return text;
}

GVector<uint8_t> Gzip(const GVector<uint8_t>& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
  // Asked after deflateInit2, so the bound covers the gzip wrapper too; with that much room one
  // deflate call with Z_FINISH can write the whole stream.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.count())));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.count());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  int produced = static_cast<int>(stream.total_out);
  deflateEnd(&stream);
  return GVector<uint8_t>(produced, out.data());
}

// zlib alone: one call into room for the whole text.
long InflateDirectly(const GVector<uint8_t>& compressed, std::vector<uint8_t>* out) {
  z_stream stream{};
  inflateInit2(&stream, kInflateAutoHeader);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.count());
  stream.next_out = out->data();
  stream.avail_out = static_cast<uInt>(out->size());
  // Z_STREAM_END comes only once the whole stream, trailer included, is decoded and checked. Too
  // little room or damaged input gives another code, and so -1.
  int result = inflate(&stream, Z_FINISH);
  long produced = static_cast<long>(stream.total_out);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? produced : -1;
}

}  // namespace

int main() {
  GVector<uint8_t> text = Text();
  GVector<uint8_t> compressed = Gzip(text);
  // Allocated once and reused, so the direct body pays for no output buffer, while the Unzip body
  // starts from an empty vector each time.
  std::vector<uint8_t> room(static_cast<size_t>(kTextBytes));
  long total = 0;
  std::string ours = "inflate 1 MiB of gzip text";
  std::string theirs = "zlib directly, 1 MiB of gzip text";
  std::function<void(long)> unzip = [&](long) {
    GVector<uint8_t> out;
    bool ok = false;
    Unzip(&compressed, &out, &ok);
    if (ok) total += out.count();
  };
  std::function<void(long)> direct = [&](long) { total += InflateDirectly(compressed, &room); };
  bool measuring = bench::MeasuringRun(ours, unzip);
  // The call stands left of || so that it is made even when the first one returned true for a name
  // that is not its own.
  measuring = bench::MeasuringRun(theirs, direct) || measuring;
  // Reached only when neither name matched; the non-zero status makes CallgrindTotal return -1.
  if (measuring) return 1;

  GVector<uint8_t> inflated;
  bool ok = false;
  Unzip(&compressed, &inflated, &ok);
  if (!ok || !inflated.Equals(text)) {
    std::printf("%s: the inflated text differs\n", ours.c_str());
    return 1;
  }
  bench::Run(ours, unzip);
  bench::Run(theirs, direct);
  // Callgrind runs the body 4 times, then 8, and the difference is divided by 4.
  double ours_instructions = bench::InstructionsPerOp(ours, 4);
  double theirs_instructions = bench::InstructionsPerOp(theirs, 4);
  if (ours_instructions > 0 && theirs_instructions > 0) {
    std::printf("%s: %.0f instructions/op; zlib directly %.0f instructions/op, %.3fx (goal: within 1.03x)\n",
                ours.c_str(), ours_instructions, theirs_instructions, ours_instructions / theirs_instructions);
  } else {
    std::printf("%s: instructions not counted (valgrind missing)\n", ours.c_str());
  }
  return total > 0 ? 0 : 1;
}
