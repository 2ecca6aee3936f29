// Protocol-buffer write and read primitives.
#include "common/keft/public/protowire.h"

#include <climits>
#include <cstring>

#include "common/base/public/logging.h"

namespace {

// Writers append a tag and then a value to a DataWriter, while readers work on a DataReader or a
// ProtoInput. Reads mostly report running out of data through the source's failed state and not
// through their result, so callers check it afterwards. This per-thread count is shared by message
// parsing and group skipping through ProtoNestingGuard, which holds any mixture of the two to one
// limit.
thread_local int g_nesting = 0;

// Text of this many units or fewer is widened on the stack.
constexpr int kStackUnits = 256;

bool IsAscii(const WCHAR* units, int count) {
  // ORing the units together keeps any bit from 0x80 up, so one comparison at the end suffices.
  // Empty text counts as ASCII.
  uint32_t seen = 0;
  for (int i = 0; i < count; ++i) seen |= units[i];
  return seen < 0x80;
}

}  // namespace

void ProtoWriteVarint(DataWriter* writer, uint64_t value) {
  uint8_t bytes[kMaxProtoVarintBytes];
  int n = 0;
  // Seven bits go out per byte, lowest first, with the top bit meaning that more follow: 300 gives
  // AC, leaves 2 and ends with 02. Zero skips the loop and is written as 00.
  while (value >= 0x80) {
    bytes[n++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<uint8_t>(value);
  writer->buffer()->Append(bytes, n);
}

void ProtoWriteTag(DataWriter* writer, int field, ProtoWireType wire_type) {
  ProtoWriteVarint(writer, ProtoTag(field, wire_type));
}

void ProtoWriteVarintField(DataWriter* writer, int field, uint64_t value) {
  ProtoWriteTag(writer, field, kProtoVarint);
  ProtoWriteVarint(writer, value);
}

void ProtoWriteFixed32Field(DataWriter* writer, int field, uint32_t value) {
  ProtoWriteTag(writer, field, kProtoFixed32);
  writer->WriteUint32LE(value);
}

void ProtoWriteFixed64Field(DataWriter* writer, int field, uint64_t value) {
  ProtoWriteTag(writer, field, kProtoFixed64);
  // The low half goes first, so the two little-endian words form one little-endian 64-bit value.
  writer->WriteUint32LE(static_cast<uint32_t>(value));
  writer->WriteUint32LE(static_cast<uint32_t>(value >> 32));
}

void ProtoWriteBytesField(DataWriter* writer, int field, const GVector<uint8_t>& bytes) {
  ProtoWriteTag(writer, field, kProtoLengthDelimited);
  ProtoWriteVarint(writer, static_cast<uint64_t>(bytes.count()));
  if (!bytes.IsEmpty()) writer->buffer()->Append(bytes.data(), bytes.count());
}

void ProtoWriteStringField(DataWriter* writer, int field, const GString& text) {
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  ProtoWriteBytesField(writer, field, utf8);
}

// ASCII is its own UTF-8 in every conversion; anything else goes through the
// string's own, so the bytes are those ToUtf8 gives.
int ProtoUtf8Size(const GString& text) {
  if (IsAscii(text.GetWideString(), text.Length())) return text.Length();
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  return utf8.count();
}

// utf8_size must come from ProtoUtf8Size for the same text, since the caller has made room for
// that many bytes. The result points just past the last byte written.
uint8_t* ProtoPutUtf8(uint8_t* out, const GString& text, int utf8_size) {
  const WCHAR* units = text.GetWideString();
  int count = text.Length();
  if (IsAscii(units, count)) {
    for (int i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(units[i]);
    return out + count;
  }
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  KDASSERT(utf8.count() == utf8_size);
  if (utf8_size > 0) std::memcpy(out, utf8.data(), static_cast<size_t>(utf8_size));
  return out + utf8_size;
}

GString ProtoReadString(ProtoInput* input) {
  uint64_t length = input->ReadVarint();
  const uint8_t* bytes = input->ReadBytes(length);
  int count = static_cast<int>(length);
  // bytes is tested first because count means nothing when the read failed.
  if (bytes == nullptr || count == 0) return GString();
  WCHAR stack[kStackUnits];
  GVector<WCHAR> heap;
  WCHAR* units = stack;
  if (count > kStackUnits) {
    heap.Resize(count);
    units = heap.data();
  }
  uint32_t seen = 0;
  // Widening and the ASCII test share one pass; if a byte of 0x80 or more turns up, the widened
  // units are dropped and the bytes are converted afresh.
  for (int i = 0; i < count; ++i) {
    units[i] = bytes[i];
    seen |= bytes[i];
  }
  if (seen >= 0x80) return GString::FromUtf8Bytes(GVector<uint8_t>::Borrow(bytes, count));
  return GString::FromWideChars(units, count);
}

uint64_t ProtoInput::ReadLongVarint() {
  uint64_t value = 0;
  for (int i = 0; i < kMaxProtoVarintBytes; ++i) {
    uint8_t byte = ReadByte();
    if (failed_) return 0;
    // The tenth byte is shifted by 63, so just its lowest bit fits into the value.
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  // Ten bytes without an end give 0 but no failure, and reading goes on after them.
  return 0;
}

uint64_t ProtoReadVarintGroups(DataReader* reader, int max_bytes, bool* ended) {
  uint64_t value = 0;
  *ended = false;
  for (int i = 0; i < max_bytes && !*ended; ++i) {
    uint8_t byte = reader->ReadByte();
    // Leaves before the missing byte is mixed in; value then holds the groups read so far and
    // ended stays false.
    if (reader->failed()) break;
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    *ended = (byte & 0x80) == 0;
  }
  return value;
}

uint64_t ProtoReadVarint(DataReader* reader) {
  bool ended = false;
  uint64_t value = ProtoReadVarintGroups(reader, kMaxProtoVarintBytes, &ended);
  return ended ? value : 0;
}

GVector<uint8_t> ProtoReadBytesOfLength(DataReader* reader, uint64_t length) {
  // A length above INT_MAX would change in the cast, so -1 is passed instead, which fails the
  // reader.
  return reader->ReadBytes(length > INT_MAX ? -1 : static_cast<int>(length));
}

GVector<uint8_t> ProtoReadBytes(DataReader* reader) { return ProtoReadBytesOfLength(reader, ProtoReadVarint(reader)); }

uint32_t ProtoReadFixed32(DataReader* reader) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(reader->ReadByte()) << (8 * i);
  return value;
}

bool ProtoReadTag(DataReader* reader, int* field, int* wire_type) {
  // The end of the data is a normal stop: it returns false without failing the reader.
  if (reader->failed() || reader->position() >= reader->size()) return false;
  // The low three bits are the wire type and the next sixteen the field number.
  uint64_t tag = ProtoReadVarint(reader);
  *wire_type = static_cast<int>(tag & 7);
  *field = static_cast<int>((tag >> 3) & 0xFFFF);
  return true;
}

bool ProtoSkipField(int field, int wire_type, DataReader* reader) {
  return ProtoReadThroughInput(reader, [&](ProtoInput* input) { return ProtoSkipField(field, wire_type, input); });
}

bool ProtoSkipField(int field, int wire_type, ProtoInput* input) {
  switch (wire_type) {
    case kProtoVarint:
      // True means the wire type was known. A value cut short shows in input->failed(), which
      // ParseFromInput checks at its end.
      input->ReadVarint();
      return true;
    case kProtoFixed64:
      input->ReadBytes(8);
      return true;
    case kProtoLengthDelimited:
      input->ReadBytes(input->ReadVarint());
      return true;
    case kProtoFixed32:
      input->ReadBytes(4);
      return true;
    case kProtoStartGroup: {
      ProtoNestingGuard guard;
      if (guard.TooDeep()) return false;
      int inner_field = 0;
      int inner_type = 0;
      while (input->ReadTag(&inner_field, &inner_type)) {
        // An end tag with another number falls through to the call below, where it counts as an
        // unknown type and fails the skip.
        if (inner_type == kProtoEndGroup && inner_field == field) return true;
        if (!ProtoSkipField(inner_field, inner_type, input)) return false;
      }
      // Input that ends before the end tag closes the group too.
      return true;
    }
    default:
      LogDebug("Unknown ProtoFieldType, will throw off subsequent reads.");
      return false;
  }
}

// Counts up even beyond the limit, because the destructor takes one off in either case.
ProtoNestingGuard::ProtoNestingGuard() { ++g_nesting; }

ProtoNestingGuard::~ProtoNestingGuard() { --g_nesting; }

bool ProtoNestingGuard::TooDeep() const { return g_nesting > kMaxProtoNesting; }
