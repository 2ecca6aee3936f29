// Inflate of zlib and gzip streams made here with zlib's deflate; truncated,
// corrupt and oversized streams fail cleanly.
#include "common/codec/public/ziptools.h"

#include <doctest/doctest.h>
#include <zlib.h>

#include <vector>

namespace {

// Round-trips data through zlib's own compressor and the decompression under test. Deflate packs a
// buffer with the chosen window bits, and Unzip or Inflate must give back the same bytes, the
// count of input left over and a success flag. The failing cases start with the flag set to true,
// so a pass proves the call cleared it. Output is appended, so a reused buffer is emptied before
// its contents matter.
constexpr int kZlibWindow = 15;
// In zlib's window bits, adding 16 to 15 asks deflate for a gzip wrapper instead of a zlib one.
constexpr int kGzipWindow = 31;

GVector<uint8_t> Text(int n) {
  GVector<uint8_t> v;
  // The phrase repeats every 20 bytes and its letters shift by 0, 1 or 2 every 997 bytes, so the
  // data compresses well without being one repeated run.
  for (int i = 0; i < n; ++i) v.Append(static_cast<uint8_t>("the quick brown fox "[i % 20] + i / 997 % 3));
  return v;
}

GVector<uint8_t> Deflate(const GVector<uint8_t>& data, int window_bits) {
  z_stream stream{};
  REQUIRE(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  // deflateBound makes room for the whole stream, which lets the single Z_FINISH call below reach
  // Z_STREAM_END.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.count())) + 64);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.count());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  REQUIRE(deflate(&stream, Z_FINISH) == Z_STREAM_END);
  int produced = static_cast<int>(stream.total_out);
  deflateEnd(&stream);
  return GVector<uint8_t>(produced, out.data());
}

}  // namespace

TEST_CASE("Unzip inflates zlib and gzip streams and answers the bytes after them") {
  GVector<uint8_t> data = Text(20000);
  for (int window : {kZlibWindow, kGzipWindow}) {
    CAPTURE(window);
    GVector<uint8_t> compressed = Deflate(data, window);
    uint8_t extra[4] = {1, 2, 3, 4};
    compressed.Append(extra, 4);
    GVector<uint8_t> out;
    bool ok = false;
    CHECK(Unzip(&compressed, &out, &ok) == 4);
    CHECK(ok);
    CHECK(out.Equals(data));
  }
  GVector<uint8_t> empty_data;
  GVector<uint8_t> compressed = Deflate(empty_data, kGzipWindow);
  GVector<uint8_t> out;
  bool ok = false;
  CHECK(Unzip(&compressed, &out, &ok) == 0);
  CHECK(ok);
  CHECK(out.IsEmpty());
}

TEST_CASE("a truncated or corrupt stream fails") {
  GVector<uint8_t> data = Text(20000);
  GVector<uint8_t> compressed = Deflate(data, kGzipWindow);
  GVector<uint8_t> truncated(compressed.count() / 2, compressed.data());
  GVector<uint8_t> out;
  bool ok = true;
  CHECK(Unzip(&truncated, &out, &ok) == 0);
  CHECK_FALSE(ok);
  CHECK(out.count() < data.count());

  GVector<uint8_t> corrupt = compressed;
  // The first byte of the gzip magic is lost, and what remains is no valid zlib header either.
  corrupt[0] = 0x00;
  out.Resize(0);
  ok = true;
  CHECK(Unzip(&corrupt, &out, &ok) == 0);
  CHECK_FALSE(ok);

  // Empty input counts as a failure, because no end of stream was seen.
  GVector<uint8_t> nothing;
  ok = true;
  CHECK(Unzip(&nothing, &out, &ok) == 0);
  CHECK_FALSE(ok);
}

TEST_CASE("inflating more than the output limit fails") {
  GVector<uint8_t> zeros;
  zeros.ResizeZeroFill(kMaxInflatedBytes + 1);
  GVector<uint8_t> bomb = Deflate(zeros, kZlibWindow);
  CHECK(bomb.count() < 64 * 1024);
  GVector<uint8_t> out;
  bool ok = true;
  CHECK(Unzip(&bomb, &out, &ok) == 0);
  CHECK_FALSE(ok);
  CHECK(out.count() <= kMaxInflatedBytes + 4096);

  // Exactly the limit must still pass. ok is false from the check above, so this call has to set
  // it.
  zeros.Resize(kMaxInflatedBytes);
  GVector<uint8_t> largest = Deflate(zeros, kZlibWindow);
  out.Resize(0);
  CHECK(Unzip(&largest, &out, &ok) == 0);
  CHECK(ok);
  CHECK(out.count() == kMaxInflatedBytes);
}

TEST_CASE("Inflate with window bits zlib refuses fails at once") {
  GVector<uint8_t> compressed = Deflate(Text(100), kZlibWindow);
  GVector<uint8_t> out;
  bool ok = true;
  CHECK(Inflate(99, &compressed, &out, &ok) == 0);
  CHECK_FALSE(ok);
  CHECK(out.IsEmpty());
  // The same input now inflates in full, so the refused call used none of it.
  CHECK(Inflate(kZlibWindow, &compressed, &out, &ok) == 0);
  CHECK(ok);
  CHECK(out.count() == 100);
}
