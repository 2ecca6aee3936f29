// DataReader and DataWriter: integers and length-prefixed strings byte for
// byte, and a reader that runs out of data.
#include "common/base/public/datastream.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace {

// Checks both directions of the encoding against literal byte lists, so a change of byte order or
// prefix width shows up even if reader and writer change together. The helpers convert between
// std::vector, which doctest compares and literals fill easily, and the GVector that the streams
// use. The later cases run a reader past its end and look at the values, the flag and the position
// it leaves.
std::vector<uint8_t> Bytes(const GVector<uint8_t>& v) { return std::vector<uint8_t>(v.begin(), v.end()); }

GVector<uint8_t> Vector(const std::vector<uint8_t>& bytes) {
  return GVector<uint8_t>(static_cast<int>(bytes.size()), bytes.data());
}

}  // namespace

TEST_CASE("DataWriter integers are written byte by byte") {
  OwningDataWriter writer;
  writer.WriteUint32(0x01020304);
  writer.WriteUint32LE(0x01020304);
  writer.WriteUint16(0xA1B2);
  // The first four bytes are the big-endian form of 0x01020304, the next four its little-endian
  // form, then comes the 16-bit value.
  CHECK(Bytes(writer.bytes_written()) == std::vector<uint8_t>{1, 2, 3, 4, 4, 3, 2, 1, 0xA1, 0xB2});
}

TEST_CASE("DataReader integers") {
  // Two, four, eight and one bytes are consumed in turn, 15 in all, which leaves nothing for the
  // last read.
  GVector<uint8_t> data = Vector({0xA1, 0xB2, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 0x88, 0x7F});
  DataReader reader(&data);
  CHECK(reader.ReadUint16() == 0xA1B2);
  CHECK(reader.ReadUint32() == 0x01020304u);
  CHECK(reader.ReadUint64LE() == 0x8807060504030201ull);
  CHECK(reader.ReadByte() == 0x7F);
  CHECK_FALSE(reader.failed());
  CHECK(reader.ReadByte() == 0);
  CHECK(reader.failed());
}

TEST_CASE("strings are a big-endian byte count and UTF-8") {
  GVector<uint8_t> out;
  DataWriter writer(&out);
  CHECK(writer.WriteUtf(GString()));
  CHECK(writer.WriteUtf(GString::FromUtf8("h\xC3\xA9llo")));
  // The empty string is just its zero count. The second count is 6, not 5, because the accented
  // letter takes two bytes.
  CHECK(Bytes(out) == std::vector<uint8_t>{0, 0, 0, 6, 'h', 0xC3, 0xA9, 'l', 'l', 'o'});

  DataReader reader(&out);
  CHECK(reader.ReadUtf().IsEmpty());
  CHECK_FALSE(reader.failed());
  CHECK(reader.ReadUtf().EqualsUtf8("h\xC3\xA9llo"));
  CHECK_FALSE(reader.failed());
  CHECK(reader.position() == out.count());
}

TEST_CASE("a string longer than its length field can count is not written") {
  GVector<uint8_t> out;
  DataWriter writer(&out);
  // The longest string whose byte count still fits in 16 bits, hence the FF FF prefix below.
  std::string longest(kMaxUtfBytes, 'x');
  CHECK(writer.WriteUtf(GString::FromUtf8(longest.c_str())));
  CHECK(out.count() == 2 + kMaxUtfBytes);
  CHECK(out[0] == 0xFF);
  CHECK(out[1] == 0xFF);
  std::string too_long = longest + "y";
  CHECK_FALSE(writer.WriteUtf(GString::FromUtf8(too_long.c_str())));
  GVector<uint8_t> bytes(kMaxUtfBytes + 1);
  CHECK_FALSE(writer.WriteUtfBytes(bytes));
  // Neither refused write may leave even a length prefix behind.
  CHECK(out.count() == 2 + kMaxUtfBytes);
}

TEST_CASE("a reader that runs out of data fails and stays failed") {
  // The prefix promises five bytes, but only three follow.
  GVector<uint8_t> data = Vector({0, 5, 'a', 'b', 'c'});
  DataReader reader(&data);
  CHECK(reader.ReadUtf().IsEmpty());
  CHECK(reader.failed());
  // A failed ReadBytes moves the position to the end of the data.
  CHECK(reader.position() == 5);
  CHECK(reader.ReadByte() == 0);
  CHECK(reader.ReadUint32() == 0);
  // Reading zero bytes after a failure doesn't clear the flag.
  CHECK(reader.ReadBytes(0).IsEmpty());
  CHECK(reader.failed());

  GVector<uint8_t> more = Vector({1, 2, 3});
  DataReader early(&more);
  CHECK(early.ReadBytes(-1).IsEmpty());
  CHECK(early.failed());
  CHECK(early.position() == 3);
  CHECK(early.ReadByte() == 0);
}

TEST_CASE("ReadBytes answers views into the buffer") {
  GVector<uint8_t> data = Vector({1, 2, 3, 4});
  DataReader reader(&data);
  CHECK(reader.ReadBytes(0).IsEmpty());
  CHECK_FALSE(reader.failed());
  GVector<uint8_t> view = reader.ReadBytes(3);
  CHECK(view.IsBorrowed());
  CHECK(view.data() == data.data());
  CHECK(Bytes(view) == std::vector<uint8_t>{1, 2, 3});
  // One byte is left, and asking for two yields none of it.
  CHECK(reader.ReadBytes(2).IsEmpty());
  CHECK(reader.failed());
  CHECK(reader.position() == 4);
}
