// Byte encodings of the program's own formats.
#include "common/base/public/datastream.h"

#include "common/base/public/logging.h"

// Turns integers and length-prefixed strings into bytes and back, high byte first except in the
// methods marked LE. The reader walks a buffer it doesn't own, and its failure flag, once set,
// makes further reads answer zero or empty, so a caller can decode a run of fields and test the
// flag once at the end. The writer appends to the vector it was given.
DataStream::~DataStream() = default;

DataReader::DataReader(const GVector<uint8_t>* data) : data_(data) {}

uint8_t DataReader::ReadByte() {
  if (failed_ || position_ >= data_->count()) {
    failed_ = true;
    return 0;
  }
  return (*data_)[position_++];
}

uint16_t DataReader::ReadUint16() {
  // The high half is read in its own statement because C++ doesn't fix the order in which the
  // operands of | are evaluated.
  uint16_t high = ReadByte();
  return static_cast<uint16_t>(high << 8 | ReadByte());
}

uint32_t DataReader::ReadUint32() {
  uint32_t high = ReadUint16();
  return high << 16 | ReadUint16();
}

uint64_t DataReader::ReadUint64LE() {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(ReadByte()) << (8 * i);
  return value;
}

GVector<uint8_t> DataReader::ReadBytes(int n) {
  // Comparing with the bytes left, not position_ + n, can't overflow for a huge n.
  if (failed_ || n < 0 || n > data_->count() - position_) {
    failed_ = true;
    position_ = data_->count();
    return GVector<uint8_t>();
  }
  if (n == 0) return GVector<uint8_t>();
  // The view borrows the buffer's memory, so it must not outlive the buffer.
  GVector<uint8_t> view = GVector<uint8_t>::Borrow(data_->data() + position_, n);
  position_ += n;
  return view;
}

GString DataReader::ReadUtf() {
  GVector<uint8_t> bytes = ReadBytes(ReadUint16());
  if (failed_ || bytes.IsEmpty()) return GString();
  return GString::FromUtf8Bytes(bytes);
}

void DataWriter::WriteUint16(uint16_t value) {
  uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  out_->Append(bytes, 2);
}

void DataWriter::WriteUint32(uint32_t value) {
  WriteUint16(static_cast<uint16_t>(value >> 16));
  WriteUint16(static_cast<uint16_t>(value));
}

void DataWriter::WriteUint32LE(uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  out_->Append(bytes, 4);
}

bool DataWriter::WriteUtfBytes(const GVector<uint8_t>& bytes) {
  bool fits = bytes.count() <= kMaxUtfBytes;
  KDEXPECT(fits);
  // Refused before the length goes out, so the output stays unchanged.
  if (!fits) return false;
  WriteUint16(static_cast<uint16_t>(bytes.count()));
  if (bytes.count() > 0) out_->Append(bytes.data(), bytes.count());
  return true;
}

bool DataWriter::WriteUtf(const GString& text) {
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  return WriteUtfBytes(utf8);
}
