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

// The bytes the message parser reads, in memory: the primitives above over a
// plain cursor, inline where they are short. As with DataReader, reading past
// the end never faults: it answers zeros and no bytes, and fails the input
// for good, moving it to the end.
class ProtoInput {
 public:
  ProtoInput(const uint8_t* data, int size) : start_(data), position_(data), end_(data + size) {}

  bool failed() const { return failed_; }
  bool AtEnd() const { return position_ >= end_; }
  // Bytes read (or skipped) so far.
  int consumed() const { return static_cast<int>(position_ - start_); }
  void Fail() {
    failed_ = true;
    position_ = end_;
  }

  uint8_t ReadByte() {
    if (failed_ || position_ >= end_) {
      Fail();
      return 0;
    }
    return *position_++;
  }
  // As ProtoReadVarint.
  uint64_t ReadVarint() {
    if (!failed_ && position_ < end_ && *position_ < 0x80) return *position_++;
    return ReadLongVarint();
  }
  // Little-endian; a short read gives the bytes there were, then zeros.
  uint32_t ReadFixed32() { return static_cast<uint32_t>(ReadLittleEndian(4)); }
  uint64_t ReadFixed64() { return ReadLittleEndian(8); }
  // The next length bytes, in place; null for none. A length beyond the data
  // fails the input.
  const uint8_t* ReadBytes(uint64_t length) {
    if (failed_ || length > static_cast<uint64_t>(end_ - position_)) {
      Fail();
      return nullptr;
    }
    const uint8_t* bytes = position_;
    position_ += length;
    return bytes;
  }
  // As ProtoReadTag.
  bool ReadTag(int* field, int* wire_type) {
    if (failed_ || position_ >= end_) return false;
    uint64_t tag = ReadVarint();
    *wire_type = static_cast<int>(tag & 7);
    *field = static_cast<int>((tag >> 3) & 0xFFFF);
    return true;
  }

 private:
  uint64_t ReadLongVarint();
  uint64_t ReadLittleEndian(int count) {
    uint64_t value = 0;
    if (!failed_ && end_ - position_ >= count) {
      for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(position_[i]) << (8 * i);
      position_ += count;
      return value;
    }
    for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(ReadByte()) << (8 * i);
    return value;
  }

  const uint8_t* start_;
  const uint8_t* position_;
  const uint8_t* end_;
  bool failed_ = false;
};

// As ProtoSkipField, over the input.
bool ProtoSkipField(int field, int wire_type, ProtoInput* input);
// A length-delimited field read as UTF-8 text; a short read fails the input
// and yields the empty string.
GString ProtoReadString(ProtoInput* input);

// Runs read over the reader's remaining bytes as a ProtoInput, then moves the
// reader past what it read; an input that failed fails the reader.
template <typename Read>
auto ProtoReadThroughInput(DataReader* reader, Read read) {
  DataReader ahead = *reader;
  GVector<uint8_t> rest = ahead.ReadBytes(ahead.size() - ahead.position());
  ProtoInput input(rest.data(), rest.count());
  if (reader->failed()) input.Fail();
  auto result = read(&input);
  if (input.failed()) {
    reader->ReadBytes(-1);
  } else {
    reader->ReadBytes(input.consumed());
  }
  return result;
}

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
