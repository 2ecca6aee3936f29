// BlockWriter's back-filled lengths and the block-format varint readers.
#include "common/keft/public/blockwriter.h"

#include "common/base/public/logging.h"
#include "common/keft/public/protowire.h"

namespace {

// Writes blocks whose length stands before a body of still unknown size. Opening a block records
// where its body starts; EndBlock takes the latest record, measures what was appended since and
// fills in the placeholder, so blocks close innermost first. The readers decode the same varints
// and leave errors in the DataReader. Five groups of seven bits are enough for any 32-bit length.
constexpr int kMaxVarint32Bytes = 5;

int PlaceholderSize(BlockWriter::LengthKind kind) {
  switch (kind) {
    case BlockWriter::kLength16:
      return 2;
    case BlockWriter::kLength32:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

void BlockWriter::WriteUtf8(const GString& text) {
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  if (!utf8.IsEmpty()) buffer()->Append(utf8.data(), utf8.count());
}

void BlockWriter::BeginBlock32() {
  WriteUint32(0);
  OpenBlock(kLength32);
}

void BlockWriter::BeginVarintBlock() {
  buffer()->Append(0);
  OpenBlock(kLengthVarint);
}

// The placeholder must already be in the buffer, because the recorded start is the position right
// after it.
void BlockWriter::OpenBlock(LengthKind kind) { blocks_.Append(Block{buffer()->count(), kind}); }

void BlockWriter::EndBlock() {
  KDASSERT(!blocks_.IsEmpty(), "EndBlock without an open block");
  Block block = blocks_[blocks_.count() - 1];
  blocks_.Resize(blocks_.count() - 1);
  GVector<uint8_t>* out = buffer();
  uint32_t length = static_cast<uint32_t>(out->count() - block.start);
  int placeholder = block.start - PlaceholderSize(block.kind);
  uint8_t bytes[kMaxVarint32Bytes];
  int n = 0;
  if (block.kind == kLengthVarint) {
    GVector<uint8_t> varint;
    DataWriter varint_writer(&varint);
    ProtoWriteVarint(&varint_writer, length);
    n = varint.count();
    for (int i = 0; i < n; ++i) bytes[i] = varint[i];
    // Only one byte was reserved. A length of 200 encodes as C8 01, so 01 is inserted and the body
    // moves up by one. Enclosing blocks start earlier and keep valid positions.
    if (n > 1) out->Insert(out->data() + block.start, n - 1, bytes + 1);
  } else {
    n = PlaceholderSize(block.kind);
    // Most significant byte first: 3 in two bytes becomes 00 03.
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
  }
  for (int i = 0; i < n; ++i) (*out)[placeholder + i] = bytes[i];
}

void BlockWriter::WriteStringField(uint8_t key, const GString& text) {
  buffer()->Append(key);
  BeginVarintBlock();
  WriteUtf8(text);
  EndBlock();
}

uint32_t ReadVarint32(DataReader* reader) {
  bool ended = false;
  return static_cast<uint32_t>(ProtoReadVarintGroups(reader, kMaxVarint32Bytes, &ended));
}

uint64_t ReadVarint64(DataReader* reader) {
  bool ended = false;
  return ProtoReadVarintGroups(reader, kMaxProtoVarintBytes, &ended);
}

GString ReadVarintString(DataReader* reader) {
  // A failed length read also marks the reader, so one check afterwards covers both steps.
  GVector<uint8_t> utf8 = ProtoReadBytesOfLength(reader, ReadVarint32(reader));
  return reader->failed() ? GString() : GString::FromUtf8Bytes(utf8);
}
