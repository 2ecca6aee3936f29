// The protocol-buffer primitives byte for byte: varints, fixed widths,
// length-delimited values, and skipping what a message does not declare.
#include "common/keft/public/protowire.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>

#include "common/keft/internal/testbytes.h"

// Checks the primitives in both directions: values are written and compared as hexadecimal text,
// and bytes made from such text are read back through a DataReader. Besides the value, the cases
// look at the failed state and at where the reader stands, since a read that uses too few or too
// many bytes would spoil whatever comes next. The last cases turn to skipping and its nesting
// limit.
TEST_CASE("varints are written low group first") {
  struct Case {
    uint64_t value;
    const char* bytes;
  };
  const Case cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7F"},
      {128, "80 01"},
      {300, "AC 02"},
      {0xFFFFFFFFull, "FF FF FF FF 0F"},
      {UINT64_MAX, "FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.value);
    OwningDataWriter writer;
    ProtoWriteVarint(&writer, c.value);
    CHECK(Hex(writer.bytes_written()) == c.bytes);
    GVector<uint8_t> data = FromHex(c.bytes);
    DataReader reader(&data);
    CHECK(ProtoReadVarint(&reader) == c.value);
    CHECK_FALSE(reader.failed());
    CHECK(reader.position() == data.count());
  }
}

TEST_CASE("a negative int32 varint field is sign-extended to ten bytes") {
  OwningDataWriter writer;
  int32_t value = -1;
  // Going through int64_t carries the sign into the upper half, so all 64 bits are ones: nine FF
  // bytes hold 63 of them and the final 01 the last.
  ProtoWriteVarintField(&writer, 1, static_cast<uint64_t>(static_cast<int64_t>(value)));
  CHECK(Hex(writer.bytes_written()) == "08 FF FF FF FF FF FF FF FF FF 01");
}

TEST_CASE("fixed-width, bytes and string fields") {
  OwningDataWriter writer;
  ProtoWriteFixed32Field(&writer, 5, 1);
  ProtoWriteFixed64Field(&writer, 1, 0x0102030405060708ull);
  ProtoWriteBytesField(&writer, 2, FromHex("61 62"));
  // One character, but two bytes of UTF-8, and the length written is 2.
  ProtoWriteStringField(&writer, 3, GString::FromUtf8("\xC3\xA9"));
  ProtoWriteStringField(&writer, 4, GString());
  CHECK(Hex(writer.bytes_written()) ==
        "2D 01 00 00 00 "
        "09 08 07 06 05 04 03 02 01 "
        "12 02 61 62 "
        "1A 02 C3 A9 "
        "22 00");
}

TEST_CASE("an over-long varint yields 0 and the reader goes on after its ten bytes") {
  // Ten bytes all announce another one, which is more than 64 bits can need. The 05 after them is
  // a varint of its own.
  GVector<uint8_t> data = FromHex("FF FF FF FF FF FF FF FF FF FF 05");
  DataReader reader(&data);
  CHECK(ProtoReadVarint(&reader) == 0);
  CHECK_FALSE(reader.failed());
  CHECK(reader.position() == 10);
  CHECK(ProtoReadVarint(&reader) == 5);
}

TEST_CASE("truncated values fail the reader and yield nothing") {
  SUBCASE("varint") {
    // Both bytes promise a successor that is missing. The bits gathered so far are dropped in
    // favour of 0.
    GVector<uint8_t> data = FromHex("80 80");
    DataReader reader(&data);
    CHECK(ProtoReadVarint(&reader) == 0);
    CHECK(reader.failed());
  }
  SUBCASE("bytes") {
    // Five bytes are claimed and two are there; the result is empty, not the two.
    GVector<uint8_t> data = FromHex("05 61 62");
    DataReader reader(&data);
    CHECK(ProtoReadBytes(&reader).IsEmpty());
    CHECK(reader.failed());
  }
  SUBCASE("a length beyond any buffer") {
    // The length is 2^63 - 1, eight groups of seven ones and a ninth of 7F, far above INT_MAX.
    GVector<uint8_t> data = FromHex("FF FF FF FF FF FF FF FF 7F 61");
    DataReader reader(&data);
    CHECK(ProtoReadBytes(&reader).IsEmpty());
    CHECK(reader.failed());
  }
  SUBCASE("fixed32") {
    GVector<uint8_t> data = FromHex("01 02 03");
    DataReader reader(&data);
    // The value is left unchecked, since after a failure only the failed state counts.
    ProtoReadFixed32(&reader);
    CHECK(reader.failed());
  }
}

TEST_CASE("tags split into field number and wire type, the number modulo 65536") {
  // Field 65537, wire type 2.
  OwningDataWriter writer;
  // The writer puts down the whole number; it is the reader that cuts it to 16 bits.
  ProtoWriteTag(&writer, 65537, kProtoLengthDelimited);
  // The reader works on the writer's own buffer, so nothing may be written while it is in use.
  DataReader reader(&writer.bytes_written());
  int field = 0;
  int wire_type = 0;
  REQUIRE(ProtoReadTag(&reader, &field, &wire_type));
  CHECK(field == 1);
  CHECK(wire_type == kProtoLengthDelimited);
  // No bytes are left, which ends the reading of tags.
  CHECK_FALSE(ProtoReadTag(&reader, &field, &wire_type));
}

TEST_CASE("skipping a field of each wire type") {
  struct Case {
    int wire_type;
    const char* value;
  };
  const Case cases[] = {
      {kProtoVarint, "AC 02"},
      {kProtoFixed64, "01 02 03 04 05 06 07 08"},
      {kProtoLengthDelimited, "03 61 62 63"},
      {kProtoFixed32, "01 02 03 04"},
      // Field 9 group: a nested group of field 10, a group of field 9 inside
      // that, then the end tag of field 9.
      {kProtoStartGroup, "08 01 53 4B 08 02 4C 54 4C"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.wire_type);
    // The 7F behind the value is a marker: reading it next proves that the skip stopped exactly at
    // the value's end. In the group case the first 4C closes the inner field 9, not the outer one.
    GVector<uint8_t> data = FromHex(std::string(c.value) + " 7F");
    DataReader reader(&data);
    CHECK(ProtoSkipField(9, c.wire_type, &reader));
    CHECK(reader.ReadByte() == 0x7F);
    CHECK_FALSE(reader.failed());
  }
}

TEST_CASE("a group being skipped ends at the end of the data") {
  // The group holds field 1 and no end tag. Running out of data between two fields is accepted as
  // its end.
  GVector<uint8_t> data = FromHex("08 01");
  DataReader reader(&data);
  CHECK(ProtoSkipField(9, kProtoStartGroup, &reader));
  CHECK_FALSE(reader.failed());
}

TEST_CASE("unknown wire types and stray end tags cannot be skipped") {
  GVector<uint8_t> data = FromHex("01 02 03 04 05 06 07 08");
  // Type 4 closes a group and has no value to skip; 6 and 7 are not wire types. The cast gives the
  // list one element type.
  for (int wire_type : {static_cast<int>(kProtoEndGroup), 6, 7}) {
    CAPTURE(wire_type);
    DataReader reader(&data);
    CHECK_FALSE(ProtoSkipField(9, wire_type, &reader));
  }
  // Inside a group of field 9, the end tag of field 10.
  GVector<uint8_t> stray = FromHex("54 4C");
  DataReader reader(&stray);
  CHECK_FALSE(ProtoSkipField(9, kProtoStartGroup, &reader));
}

TEST_CASE("groups nested deeper than the limit fail the skip instead of the stack") {
  GVector<uint8_t> data;
  // Without an end tag each byte opens another level, so the skip must give up at the limit, long
  // before the data ends.
  for (int i = 0; i < 100000; ++i) data.Append(0x4B);  // start group, field 9
  DataReader reader(&data);
  CHECK_FALSE(ProtoSkipField(9, kProtoStartGroup, &reader));

  GVector<uint8_t> allowed;
  // One start tag fewer than end tags: the call below stands for the outermost group, whose start
  // tag counts as already read. That makes kMaxProtoNesting levels, the most allowed.
  for (int i = 0; i < kMaxProtoNesting - 1; ++i) allowed.Append(0x4B);
  for (int i = 0; i < kMaxProtoNesting; ++i) allowed.Append(0x4C);
  DataReader allowed_reader(&allowed);
  CHECK(ProtoSkipField(9, kProtoStartGroup, &allowed_reader));
  // The last end tag closes the outermost group, so nothing is left over.
  CHECK(allowed_reader.position() == allowed.count());
}
