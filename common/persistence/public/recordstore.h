// RecordStore: a small numbered list of byte records in one file, kept in
// fixed-size blocks so that one record can be rewritten without the others.
//
// File layout (integers big-endian): magic (u32), maximum file size (u32,
// 100000), record count (u16), block size (u32; absent in the old layout,
// whose blocks are 2048 bytes), then per record its size (u32) and its block
// numbers (u16 each, in the order of its bytes). Block b starts at
// kRecordStoreDataOffset + b * block size.
#pragma once

#include <cstdint>

#include "common/base/public/gvector.h"
#include "common/persistence/public/file.h"

constexpr int32_t kRecordStoreBlockSize = 32;
constexpr int32_t kRecordStoreOldBlockSize = 2048;
constexpr uint32_t kRecordStoreMaxFileSize = 100000;
// Blocks of the data region, and the most records a store holds.
constexpr int32_t kRecordStoreCapacity = 2631;
// The header region: 494 blocks of 32 bytes, room for the 14 fixed bytes and
// 2631 single-block records.
constexpr int32_t kRecordStoreDataOffset = 15808;
constexpr int32_t kRecordStoreMinFileLength = 1000;
constexpr uint32_t kRecordStoreMagic = 0x013268B3;
constexpr uint32_t kRecordStoreOldMagic = 0x01321B58;

class RecordStore {
 public:
  // Takes ownership of a file opened for writing. A file that holds no
  // consistent store becomes an empty one with a fresh header.
  explicit RecordStore(File* file);
  virtual ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Ids passed to the operations below must be below GetCount().

  // A new empty record at the end; false when the store is full. Only the
  // memory changes until the next write.
  virtual bool AddRecord(int* id);
  // Appends the record's bytes to out (part of them when a read fails).
  virtual bool ReadRecord(int id, GVector<uint8_t>* out);
  // Replaces the record's bytes and writes the header. Fails without change
  // when the blocks would not fit; a failed data write leaves the record
  // empty.
  virtual bool SetRecord(int id, const GVector<uint8_t>& data);
  virtual int GetRecordSize(int id);
  // The records after id move down one id.
  virtual bool DeleteRecord(int id);
  // Empties the store and cuts the file to the header region.
  virtual bool DeleteAll();
  virtual int GetCount();
  virtual bool WriteHeader();
  virtual uint64_t GetFileLength();

  int32_t block_size() const { return block_size_; }

 private:
  struct Record {
    int32_t size = 0;
    GVector<uint16_t> blocks;
  };

  bool LoadHeader();
  void Reset();
  int BlocksFor(int64_t size) const;
  bool IsUsed(int block) const;
  void SetUsed(int block, bool used);
  void FreeBlocks(Record* record);
  void TakeBlocks(Record* record, int count);
  // Writes data into the record's blocks; false when a seek or write failed.
  bool WriteBlocks(const Record& record, const GVector<uint8_t>& data);
  uint64_t BlockOffset(int block) const;

  File* file_;
  GVector<uint32_t> used_bits_;
  int32_t block_size_ = kRecordStoreBlockSize;
  int32_t used_blocks_ = 0;
  int32_t count_ = 0;
  Record* records_;
};

// A store over a file opened for writing; the store owns the file.
RecordStore* CreateRecordStore(File* file);
