// DataReader and DataWriter: the program's own byte encodings over byte
// vectors. Integers are big-endian unless named LE; a string is a big-endian
// 16-bit byte count followed by that many bytes of UTF-8.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// Strings longer than this many UTF-8 bytes cannot be written.
constexpr int kMaxUtfBytes = 65535;

class DataStream {
 public:
  virtual ~DataStream();
};

// Reads from a vector it does not own. Reading past the end never faults: it
// answers zeros and empty views and marks the reader failed, for good.
class DataReader : public DataStream {
 public:
  explicit DataReader(const GVector<uint8_t>* data);

  bool failed() const { return failed_; }
  int position() const { return position_; }
  // The byte count of the whole data, read or not.
  int size() const { return data_->count(); }

  uint8_t ReadByte();
  uint16_t ReadUint16();
  uint32_t ReadUint32();
  uint64_t ReadUint64LE();
  // A view of the next n bytes inside the buffer (no copy); n = 0 gives an
  // empty view. Too few bytes, a negative n or an earlier failure fail the
  // reader and move it to the end.
  GVector<uint8_t> ReadBytes(int n);
  // The empty string on failure.
  GString ReadUtf();

 private:
  const GVector<uint8_t>* data_;
  int32_t position_ = 0;
  bool failed_ = false;
};

// Appends to a vector it does not own.
class DataWriter : public DataStream {
 public:
  explicit DataWriter(GVector<uint8_t>* out) : out_(out) {}

  GVector<uint8_t>* buffer() const { return out_; }
  void WriteUint16(uint16_t value);
  void WriteUint32(uint32_t value);
  void WriteUint32LE(uint32_t value);
  // The byte count, then the bytes. More than kMaxUtfBytes cannot be counted
  // in the length field: nothing is written and the answer is false.
  bool WriteUtfBytes(const GVector<uint8_t>& bytes);
  // The string's UTF-8 form, as WriteUtfBytes.
  bool WriteUtf(const GString& text);

 private:
  GVector<uint8_t>* out_;
};

namespace datastream_internal {
struct OwnedBuffer {
  GVector<uint8_t> bytes;
};
}  // namespace datastream_internal

// A writer over a vector of its own.
class OwningDataWriter : private datastream_internal::OwnedBuffer, public DataWriter {
 public:
  OwningDataWriter() : DataWriter(&bytes) {}
  const GVector<uint8_t>& bytes_written() const { return bytes; }
};
