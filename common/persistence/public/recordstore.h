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
  // Takes ownership of a file opened for writing. A file whose header was
  // read whole and does not hold together becomes an empty store with a fresh
  // header; one whose header cannot be read is left as it is, and the store
  // lists nothing and refuses every change for the run (see stopped()).
  explicit RecordStore(File* file);
  virtual ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // An id outside 0..GetCount()-1 fails the call (size 0) and touches
  // nothing, so a stale id from a caller can never reach past the table.

  // A new empty record at the end; false when the store is full. Only the
  // memory changes until the next write.
  virtual bool AddRecord(int* id);
  // Appends the record's bytes to out (part of them when a read fails).
  virtual bool ReadRecord(int id, GVector<uint8_t>* out);
  // Replaces the record's bytes and writes the header. Fails without change
  // when the blocks would not fit (full()); a failed data or header write
  // leaves the record empty, and the file's header in line with memory.
  virtual bool SetRecord(int id, const GVector<uint8_t>& data);
  virtual int GetRecordSize(int id);
  // The records after id move down one id. A failed header write keeps the
  // record, in memory and in the file.
  virtual bool DeleteRecord(int id);
  // Empties the store and cuts the file to the header region.
  virtual bool DeleteAll();
  virtual int GetCount();
  virtual bool WriteHeader();
  virtual uint64_t GetFileLength();

  int32_t block_size() const { return block_size_; }
  // True once the store refuses every change for the rest of the run: its
  // header could not be read, or the file's header could not be put back in
  // line with memory after a failed header write.
  bool stopped() const { return stopped_; }
  // True when the last AddRecord or SetRecord failed for want of a free
  // record or block, rather than for an error of the file.
  bool full() const { return full_; }

 private:
  struct Record {
    int32_t size = 0;
    GVector<uint16_t> blocks;
  };

  enum LoadResult { kLoaded, kDamaged, kUnreadable };

  // length: the file's length, when it could be read.
  LoadResult LoadHeader(uint64_t* length);
  // Writes the header of memory's state: the slice that differs from what
  // the file is known to hold (the fixed part when none does); false when
  // the write failed.
  bool PutHeader();
  // The header of memory's state into header_.
  void BuildHeader();
  // After a failed header write the file may hold the start of one table
  // over the end of another: writes it again, or stops the store.
  void PutHeaderOrStop();
  // The record gives up its blocks and becomes empty.
  void EmptyRecord(Record* record);
  bool IsValidId(int id) const { return id >= 0 && id < count_; }
  void Reset();
  int BlocksFor(int64_t size) const;
  bool IsUsed(int block) const;
  void SetUsed(int block, bool used);
  void FreeBlocks(Record* record);
  void TakeBlocks(Record* record, int count);
  // Writes data into the record's blocks; false when a seek or write failed.
  bool WriteBlocks(const Record& record, const GVector<uint8_t>& data);
  // How many of the record's blocks from index first follow each other on
  // from it.
  int RunFrom(const Record& record, int first) const;
  uint64_t BlockOffset(int block) const;

  File* file_;
  GVector<uint32_t> used_bits_;
  int32_t block_size_ = kRecordStoreBlockSize;
  int32_t used_blocks_ = 0;
  int32_t count_ = 0;
  bool stopped_ = false;
  bool full_ = false;
  // The file's length as this store last set or grew it: a write that ends
  // inside it does not grow the file.
  uint64_t known_length_ = 0;
  Record* records_;
  // Scratch for BuildHeader, kept to spare an allocation per write.
  GVector<uint8_t> header_;
  // The bytes the file holds from its start, as far as known: what was read
  // or written last. Emptied when a write may have left the file otherwise.
  GVector<uint8_t> file_header_;
};

// A store over a file opened for writing; the store owns the file.
RecordStore* CreateRecordStore(File* file);
