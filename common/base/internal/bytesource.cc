// Memory sources, chains of sources and copying a source into a writer.
#include "common/base/public/bytesource.h"

namespace {

// Gives byte ranges out of memory buffers and out of chains that join several sources into one. A
// read from a memory source is a view into its buffer, while a chain first gathers the bytes of
// its parts into its own buffer and returns a view of that. CopyByteSource reads any source slice
// by slice into a writer.
constexpr int kCopySlice = 4096;

int Min(int a, int b) { return a < b ? a : b; }
int Max(int a, int b) { return a > b ? a : b; }

ByteSource* Part(GListNode* node) { return static_cast<ByteSource*>(node); }

}  // namespace

ByteSource::~ByteSource() = default;

GVector<uint8_t> MemoryByteSource::Read(int start, int count) {
  if (start >= Length()) return GVector<uint8_t>();
  // Clipped to what is left: with 5 bytes, Read(3, 10) gives the last 2. The view is valid only as
  // long as the buffer stays in place.
  return GVector<uint8_t>::Borrow(buffer_->data() + start, Min(count, Length() - start));
}

ByteSourceChain::~ByteSourceChain() { Clear(); }

void ByteSourceChain::Append(ByteSource* part) { parts_.PushBack(part); }

int ByteSourceChain::Length() const {
  int length = 0;
  for (GListNode* n = parts_.first(); n != parts_.end(); n = n->next()) length += Part(n)->Length();
  return length;
}

ByteSource* ByteSourceChain::Clone() const {
  ByteSourceChain* copy = new ByteSourceChain();
  for (GListNode* n = parts_.first(); n != parts_.end(); n = n->next()) copy->Append(Part(n)->Clone());
  return copy;
}

void ByteSourceChain::Clear() { parts_.Clear(); }

void ByteSourceChain::Gather(int start, int count) {
  gather_.Resize(0);
  int end = start + count;
  int offset = 0;
  for (GListNode* n = parts_.first(); n != parts_.end() && offset <= end; n = n->next()) {
    ByteSource* part = Part(n);
    int length = part->Length();
    if (offset + length >= start) {
      // For parts of 3, 0 and 5 bytes, start 2 and count 4 take byte 2 of the first part, nothing
      // of the empty one and bytes 0 to 2 of the last.
      int from = Max(start, offset);
      int to = Min(end, offset + length);
      if (to > from) {
        GVector<uint8_t> piece = part->Read(from - offset, to - from);
        if (piece.count() > 0) gather_.Append(piece.data(), piece.count());
      }
    }
    offset += length;
  }
}

GVector<uint8_t> ByteSourceChain::Read(int start, int count) {
  if (start > Length()) return GVector<uint8_t>();
  Gather(start, count);
  if (gather_.IsEmpty()) return GVector<uint8_t>();
  // The view shares gather_, so the next Read on this chain overwrites it.
  return GVector<uint8_t>::Borrow(gather_.data(), gather_.count());
}

void CopyByteSource(ByteSource* source, DataWriter* writer) {
  int length = source->Length();
  for (int start = 0; start < length; start += kCopySlice) {
    // 10007 bytes are copied as 4096, 4096 and 1815. Each slice is appended before the next Read,
    // which may reuse the memory behind it.
    GVector<uint8_t> slice = source->Read(start, Min(kCopySlice, length - start));
    if (slice.count() > 0) writer->buffer()->Append(slice.data(), slice.count());
  }
}
