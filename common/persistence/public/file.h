// The two interfaces through which the system reaches stored data: a File is
// one open file with a small error code, a FileFactory names and opens the
// files of one folder.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// The error code of the last File operation.
constexpr int32_t kFileErrorNone = 0;
constexpr int32_t kFileErrorIo = 1;  // seek, length, end-of-file or flush
constexpr int32_t kFileErrorShortRead = 2;
constexpr int32_t kFileErrorShortWrite = 3;

class File {
 public:
  virtual ~File();
  // Appends up to count bytes read at the current position. Succeeds only
  // when all count bytes came and expect_short is clear; otherwise the error
  // is kFileErrorShortRead and bytes holds what was read.
  virtual bool Read(GVector<uint8_t>* bytes, int count, bool expect_short) = 0;
  // All bytes at the current position; kFileErrorShortWrite unless all went.
  virtual bool Write(const GVector<uint8_t>& bytes) = 0;
  // 0 (and kFileErrorIo) on failure.
  virtual uint64_t GetLength() = 0;
  // Cuts or extends the file; the position stays, or moves to the new end
  // when it lay beyond it.
  virtual bool SetLength(uint64_t length) = 0;
  // From the start of the file.
  virtual bool Seek(uint64_t position) = 0;
  virtual bool Flush() = 0;
  virtual int32_t GetLastError() = 0;
};

class FileFactory {
 public:
  virtual ~FileFactory();
  // A new File the caller owns, or null. For writing, a missing file is
  // created empty and an existing one opened unchanged.
  virtual File* Open(const GString& name, bool for_writing) = 0;
  virtual bool Exists(const GString& name) = 0;
  virtual bool Delete(const GString& name) = 0;
  // The full path of a file of the folder.
  virtual GString PathOf(const GString& name) = 0;
  // The bytes available to the caller on the folder's volume.
  virtual bool GetFreeSpace(uint64_t* bytes);
  virtual bool Rename(const GString& from, const GString& to, bool overwrite);
};
