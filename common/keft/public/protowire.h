// The protocol-buffer wire encoding: write and read primitives over
// DataWriter and DataReader, on which the message classes are built.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

enum ProtoWireType {
  kProtoVarint = 0,
  kProtoFixed64 = 1,
  kProtoLengthDelimited = 2,
  kProtoStartGroup = 3,
  kProtoEndGroup = 4,
  kProtoFixed32 = 5,
};

constexpr int kMaxProtoVarintBytes = 10;

// Nested messages and groups deeper than this fail the parse, so that hostile
// input cannot exhaust the stack.
constexpr int kMaxProtoNesting = 100;

// 7 bits per byte, low group first; at most 10 bytes.
void ProtoWriteVarint(DataWriter* writer, uint64_t value);
void ProtoWriteTag(DataWriter* writer, int field, ProtoWireType wire_type);
// Signed 32-bit values reach here sign-extended, so a negative int32 takes
// 10 bytes.
void ProtoWriteVarintField(DataWriter* writer, int field, uint64_t value);
void ProtoWriteFixed32Field(DataWriter* writer, int field, uint32_t value);
void ProtoWriteFixed64Field(DataWriter* writer, int field, uint64_t value);
void ProtoWriteBytesField(DataWriter* writer, int field, const GVector<uint8_t>& bytes);
// The string's UTF-8 bytes.
void ProtoWriteStringField(DataWriter* writer, int field, const GString& text);

// Encoders that size their output first write through raw pointers into room
// already made; each returns the end of what it wrote.
inline uint64_t ProtoTag(int field, ProtoWireType wire_type) {
  return static_cast<uint64_t>(static_cast<uint32_t>(field)) << 3 | static_cast<uint64_t>(wire_type);
}
inline int ProtoVarintSize(uint64_t value) {
  int n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}
inline int ProtoTagSize(int field, ProtoWireType wire_type) { return ProtoVarintSize(ProtoTag(field, wire_type)); }
inline uint8_t* ProtoPutVarint(uint8_t* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return out;
}
inline uint8_t* ProtoPutTag(uint8_t* out, int field, ProtoWireType wire_type) {
  return ProtoPutVarint(out, ProtoTag(field, wire_type));
}
inline uint8_t* ProtoPutFixed32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
  return out;
}
inline uint8_t* ProtoPutFixed64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
  return out;
}
// The byte count of the string's UTF-8 form.
int ProtoUtf8Size(const GString& text);
// The string's UTF-8 form, utf8_size (its ProtoUtf8Size) bytes.
uint8_t* ProtoPutUtf8(uint8_t* out, const GString& text, int utf8_size);
// A length-delimited string field: its byte count, then its UTF-8 form.
inline int ProtoStringFieldSize(int field, int utf8_size) {
  return ProtoTagSize(field, kProtoLengthDelimited) + ProtoVarintSize(static_cast<uint64_t>(utf8_size)) + utf8_size;
}
inline uint8_t* ProtoPutStringField(uint8_t* out, int field, const GString& text, int utf8_size) {
  out = ProtoPutTag(out, field, kProtoLengthDelimited);
  out = ProtoPutVarint(out, static_cast<uint64_t>(utf8_size));
  return ProtoPutUtf8(out, text, utf8_size);
}

// The varint groups of at most max_bytes bytes, low group first. *ended
// tells whether a byte without the high bit came among them; reading past the
// data fails the reader.
uint64_t ProtoReadVarintGroups(DataReader* reader, int max_bytes, bool* ended);
// A varint of at most 10 bytes. One whose 10th byte still has the high bit
// set yields 0 (the reader stays sound and stands after those 10 bytes); a
// reader in error yields 0.
uint64_t ProtoReadVarint(DataReader* reader);
// A view of the next length bytes; a length beyond the data fails the reader
// like any short read.
GVector<uint8_t> ProtoReadBytesOfLength(DataReader* reader, uint64_t length);
// A varint length, then a view of that many bytes; a short read fails the
// reader and yields an empty view.
GVector<uint8_t> ProtoReadBytes(DataReader* reader);
// A length-delimited field read as UTF-8 text; a short read fails the reader
// and yields the empty string.
GString ProtoReadString(DataReader* reader);
// 4 bytes, little-endian.
uint32_t ProtoReadFixed32(DataReader* reader);
// The next tag, while the reader has data left and no error (false
// otherwise). Field numbers are taken modulo 65536.
bool ProtoReadTag(DataReader* reader, int* field, int* wire_type);
// Skips the value of a field that the message does not declare. A group is
// skipped up to its end tag of the same field number (or the end of the
// data), over nested groups. False for an unknown wire type, a stray end tag
// or groups nested too deeply.
bool ProtoSkipField(int field, int wire_type, DataReader* reader);

// Counts the nesting of the parse in progress on this thread while it lives.
class ProtoNestingGuard {
 public:
  ProtoNestingGuard();
  ~ProtoNestingGuard();
  ProtoNestingGuard(const ProtoNestingGuard&) = delete;
  ProtoNestingGuard& operator=(const ProtoNestingGuard&) = delete;
  // True when this level lies beyond kMaxProtoNesting.
  bool TooDeep() const;
};
