// BlockWriter builds protocol-buffer and record bytes by hand: it leaves room
// for a length, and fills it in when the block ends. Beside it, the small
// varint readers that read such bytes back.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

class BlockWriter : public DataWriter {
 public:
  // How the length of a block is written over its placeholder.
  enum LengthKind {
    kLength8 = 0,       // 1 byte, the low byte of the length
    kLength16 = 1,      // 2 bytes big-endian
    kLength32 = 2,      // 4 bytes big-endian
    kLengthVarint = 3,  // a varint of at most 5 bytes
  };

  explicit BlockWriter(GVector<uint8_t>* out) : DataWriter(out) {}

  // The UTF-8 bytes, without a length.
  void WriteUtf8(const GString& text);
  // A 4-byte placeholder and a block of kLength32.
  void BeginBlock32();
  // A 1-byte placeholder and a block of kLengthVarint.
  void BeginVarintBlock();
  // Opens a block whose placeholder (of the kind's size; 1 byte for a varint)
  // the caller has just written.
  void OpenBlock(LengthKind kind);
  // Closes the innermost block: its length is the bytes written since its
  // placeholder. A varint length longer than the placeholder moves the
  // block's contents up. Fatal without an open block.
  void EndBlock();
  // key (a ready-made tag), then the string as a length-delimited value.
  void WriteStringField(uint8_t key, const GString& text);

 private:
  struct Block {
    int start;  // just after the placeholder
    LengthKind kind;
  };
  GVector<Block> blocks_;
};

// Varints of at most 5 (32-bit) or 10 (64-bit) bytes, never beyond the data:
// when the data ends inside one, the reader fails.
uint32_t ReadVarint32(DataReader* reader);
uint64_t ReadVarint64(DataReader* reader);
// A ReadVarint32 length, then that many UTF-8 bytes.
GString ReadVarintString(DataReader* reader);
