// BlockWriter's back-filled lengths of each kind, nested, and the varint
// readers of the block format.
#include "common/keft/public/blockwriter.h"

#include <doctest/doctest.h>

#include <string>

#include "common/keft/internal/testbytes.h"

// Pins the exact bytes that BlockWriter produces and the values and positions its varint readers
// reach. Blocks are tried alone, with fixed widths, and nested around a length that grows; then
// come the string field and the readers. Bodies are often appended straight to the vector, which
// works because a block's length is measured from the growth of the buffer.
TEST_CASE("a varint block of 200 bytes gets a two-byte length and its bytes move up") {
  GVector<uint8_t> out;
  BlockWriter writer(&out);
  writer.WriteUint16(0xABCD);
  writer.BeginVarintBlock();
  // Distinct values let the last loop notice a body byte that was lost or moved wrongly.
  for (int i = 0; i < 200; ++i) out.Append(static_cast<uint8_t>(i));
  writer.EndBlock();
  REQUIRE(out.count() == 2 + 2 + 200);
  // 200 is 72 plus one times 128, so the low group is 48 with the high bit set, C8, and then 01.
  CHECK(Hex(GVector<uint8_t>(4, out.data())) == "AB CD C8 01");
  for (int i = 0; i < 200; ++i) CHECK(out[4 + i] == i);
}

TEST_CASE("fixed-width lengths are written over their placeholders") {
  GVector<uint8_t> out;
  BlockWriter writer(&out);
  writer.BeginBlock32();
  // These two zero bytes are the placeholder, since OpenBlock reserves nothing itself.
  writer.WriteUint16(0);
  writer.OpenBlock(BlockWriter::kLength16);
  writer.WriteUtf8(GString::FromUtf8("abc"));
  writer.EndBlock();
  out.Append(0);
  writer.OpenBlock(BlockWriter::kLength8);
  writer.WriteUtf8(GString::FromUtf8("d"));
  writer.EndBlock();
  writer.EndBlock();
  // The outer length 7 is two length bytes, "abc", one length byte and "d".
  CHECK(Hex(out) == "00 00 00 07 00 03 61 62 63 01 64");
}

TEST_CASE("an outer block counts the bytes that an inner varint length grew by") {
  GVector<uint8_t> out;
  BlockWriter writer(&out);
  writer.BeginBlock32();
  writer.BeginVarintBlock();
  for (int i = 0; i < 130; ++i) out.Append(0x55);
  writer.EndBlock();
  writer.EndBlock();
  // The outer length is 132, hex 84: the 130 body bytes and both bytes of the inner length 82 01.
  CHECK(Hex(GVector<uint8_t>(6, out.data())) == "00 00 00 84 82 01");
  CHECK(out.count() == 4 + 2 + 130);
}

TEST_CASE("WriteStringField writes a length-delimited field") {
  GVector<uint8_t> out;
  BlockWriter writer(&out);
  // The key is the complete tag byte: 18 is field 2 with wire type 2, and 26 is field 3 with the
  // same type.
  writer.WriteStringField(18, GString::FromUtf8("ab"));
  writer.WriteStringField(26, GString());
  CHECK(Hex(out) == "12 02 61 62 1A 00");
}

TEST_CASE("the block-format varint readers") {
  struct Case {
    const char* bytes;
    uint32_t value32;
    int end32;  // position after ReadVarint32
    uint64_t value64;
    bool fails;
  };
  const Case cases[] = {
      {"AC 02", 300, 2, 300, false},
      {"FF FF FF FF 0F", 0xFFFFFFFFu, 5, 0xFFFFFFFFull, false},
      // Five bytes with the high bit: the 32-bit reader stops after them.
      {"80 80 80 80 80 01", 0, 5, 1ull << 35, false},
      {"80 80", 0, 2, 0, true},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.bytes));
    GVector<uint8_t> data = FromHex(c.bytes);
    DataReader reader32(&data);
    CHECK(ReadVarint32(&reader32) == c.value32);
    CHECK(reader32.position() == c.end32);
    CHECK(reader32.failed() == c.fails);
    DataReader reader64(&data);
    // The 64-bit reader goes on to the sixth byte, whose group is shifted by 35 bits.
    CHECK(ReadVarint64(&reader64) == c.value64);
    CHECK(reader64.failed() == c.fails);
  }
}

TEST_CASE("ReadVarintString reads a length and UTF-8, and fails when short") {
  GVector<uint8_t> data = FromHex("02 C3 A9 03 61");
  DataReader reader(&data);
  CHECK(ReadVarintString(&reader).Equals(GString::FromUtf8("\xC3\xA9")));
  CHECK_FALSE(reader.failed());
  // The second length promises three bytes, but only one is left.
  CHECK(ReadVarintString(&reader).IsEmpty());
  CHECK(reader.failed());
}
