// Readable byte ranges that can be chained without copying: request bodies
// are assembled from them.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/glist.h"
#include "common/base/public/gvector.h"

class ByteSource : public GListNode {
 public:
  // A view of at most count bytes from start; empty at or beyond the end.
  // Valid until the next Read of this source or a change to its buffers.
  virtual GVector<uint8_t> Read(int start, int count) = 0;
  ~ByteSource() override;
  virtual int Length() const = 0;
  // A new source over the same bytes; the caller owns it.
  virtual ByteSource* Clone() const = 0;
};

// The bytes of a vector it does not own.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(const GVector<uint8_t>* buffer) : buffer_(buffer) {}
  GVector<uint8_t> Read(int start, int count) override;
  int Length() const override { return buffer_->count(); }
  ByteSource* Clone() const override { return new MemoryByteSource(buffer_); }

 private:
  const GVector<uint8_t>* buffer_;
};

// The parts it owns, one after the other. A read that spans parts is copied
// into one reusable gather buffer.
class ByteSourceChain : public ByteSource {
 public:
  ByteSourceChain() = default;
  ~ByteSourceChain() override;
  // Takes ownership of part.
  void Append(ByteSource* part);
  GVector<uint8_t> Read(int start, int count) override;
  int Length() const override;
  ByteSource* Clone() const override;
  // Deletes every part.
  void Clear();
  // Fills the gather buffer with the bytes [start, start + count) of the
  // parts, as far as they go.
  void Gather(int start, int count);

 private:
  GList parts_;
  GVector<uint8_t> gather_;
};

// Appends the whole source to the writer's vector, 4096 bytes at a time.
void CopyByteSource(ByteSource* source, DataWriter* writer);
