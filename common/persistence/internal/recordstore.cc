// RecordStore: the header region, the block bitmap and block-wise record
// reads and writes over a File.
#include "common/persistence/public/recordstore.h"

#include <utility>

#include "common/base/public/datastream.h"
#include "common/base/public/logging.h"

namespace {

constexpr int kBitsPerWord = 32;
constexpr int kBitmapWords = (kRecordStoreCapacity + kBitsPerWord - 1) / kBitsPerWord;

bool IsKnownBlockSize(uint32_t size) {
  return size == static_cast<uint32_t>(kRecordStoreBlockSize) || size == static_cast<uint32_t>(kRecordStoreOldBlockSize);
}

}  // namespace

RecordStore::RecordStore(File* file)
    : file_(file), used_bits_(kBitmapWords), records_(new Record[kRecordStoreCapacity]) {
  Reset();
  if (!LoadHeader()) WriteHeader();
  if (file_->GetLength() < static_cast<uint64_t>(kRecordStoreMinFileLength)) {
    if (!file_->SetLength(kRecordStoreMinFileLength)) file_->SetLength(0);
  }
}

RecordStore::~RecordStore() {
  file_->Flush();
  delete[] records_;
  delete file_;
}

RecordStore* CreateRecordStore(File* file) { return new RecordStore(file); }

int RecordStore::BlocksFor(int64_t size) const {
  return static_cast<int>((size + block_size_ - 1) / block_size_);
}

uint64_t RecordStore::BlockOffset(int block) const {
  return static_cast<uint64_t>(kRecordStoreDataOffset) + static_cast<uint64_t>(block) * static_cast<uint64_t>(block_size_);
}

bool RecordStore::IsUsed(int block) const {
  return (used_bits_[block / kBitsPerWord] & (1u << (block % kBitsPerWord))) != 0;
}

void RecordStore::SetUsed(int block, bool used) {
  uint32_t& word = used_bits_[block / kBitsPerWord];
  uint32_t bit = 1u << (block % kBitsPerWord);
  word = used ? (word | bit) : (word & ~bit);
}

void RecordStore::Reset() {
  for (int i = 0; i < kRecordStoreCapacity; ++i) {
    records_[i].size = 0;
    records_[i].blocks.Resize(0);
  }
  for (uint32_t& word : used_bits_) word = 0;
  count_ = 0;
  used_blocks_ = 0;
}

bool RecordStore::LoadHeader() {
  if (file_->GetLength() < static_cast<uint64_t>(kRecordStoreDataOffset)) return false;
  GVector<uint8_t> header;
  if (file_->Seek(0)) file_->Read(&header, kRecordStoreDataOffset, false);
  DataReader reader(&header);
  uint32_t magic = reader.ReadUint32();
  if (magic != kRecordStoreMagic && magic != kRecordStoreOldMagic) return false;
  if (reader.ReadUint32() != kRecordStoreMaxFileSize) return false;
  int count = reader.ReadUint16();
  if (count > kRecordStoreCapacity) return false;
  // Only the two layouts ever written are read; any other block size is
  // damage, and the fresh store gets the current one.
  uint32_t block_size = magic == kRecordStoreMagic ? reader.ReadUint32() : kRecordStoreOldBlockSize;
  if (!IsKnownBlockSize(block_size)) {
    block_size_ = kRecordStoreBlockSize;
    return false;
  }
  block_size_ = static_cast<int32_t>(block_size);
  const int64_t largest_record = static_cast<int64_t>(kRecordStoreCapacity) * block_size_;
  for (int id = 0; id < count; ++id) {
    Record& record = records_[id];
    uint32_t size = reader.ReadUint32();
    if (size > largest_record) {
      Reset();
      return false;
    }
    int blocks = BlocksFor(size);
    used_blocks_ += blocks;
    if (used_blocks_ > kRecordStoreCapacity) {
      Reset();
      return false;
    }
    record.size = static_cast<int32_t>(size);
    for (int i = 0; i < blocks; ++i) {
      int block = reader.ReadUint16();
      if (block >= kRecordStoreCapacity || IsUsed(block)) {
        Reset();
        return false;
      }
      record.blocks.Append(static_cast<uint16_t>(block));
      SetUsed(block, true);
    }
  }
  if (reader.failed()) {
    Reset();
    return false;
  }
  count_ = count;
  return true;
}

bool RecordStore::WriteHeader() {
  GVector<uint8_t> header;
  DataWriter writer(&header);
  writer.WriteUint32(kRecordStoreMagic);
  writer.WriteUint32(kRecordStoreMaxFileSize);
  writer.WriteUint16(static_cast<uint16_t>(count_));
  writer.WriteUint32(static_cast<uint32_t>(block_size_));
  for (int id = 0; id < count_; ++id) {
    const Record& record = records_[id];
    writer.WriteUint32(static_cast<uint32_t>(record.size));
    for (uint16_t block : record.blocks) writer.WriteUint16(block);
  }
  return file_->Seek(0) && file_->Write(header);
}

bool RecordStore::AddRecord(int* id) {
  if (count_ >= kRecordStoreCapacity) return false;
  *id = count_;
  records_[count_].size = 0;
  records_[count_].blocks.Resize(0);
  ++count_;
  return true;
}

bool RecordStore::ReadRecord(int id, GVector<uint8_t>* out) {
  if (!IsValidId(id)) return false;
  const Record& record = records_[id];
  int remaining = record.size;
  for (uint16_t block : record.blocks) {
    if (remaining <= 0) break;
    int piece = remaining < block_size_ ? remaining : block_size_;
    if (!file_->Seek(BlockOffset(block))) return false;
    if (!file_->Read(out, piece, false)) return false;
    remaining -= piece;
  }
  return true;
}

void RecordStore::FreeBlocks(Record* record) {
  for (uint16_t block : record->blocks) SetUsed(block, false);
  record->blocks.Resize(0);
}

void RecordStore::TakeBlocks(Record* record, int count) {
  for (int block = 0; block < kRecordStoreCapacity && record->blocks.count() < count; ++block) {
    if (IsUsed(block)) continue;
    SetUsed(block, true);
    record->blocks.Append(static_cast<uint16_t>(block));
  }
}

bool RecordStore::WriteBlocks(const Record& record, const GVector<uint8_t>& data) {
  int written = 0;
  for (uint16_t block : record.blocks) {
    int piece = data.count() - written < block_size_ ? data.count() - written : block_size_;
    if (!file_->Seek(BlockOffset(block))) return false;
    GVector<uint8_t> bytes = GVector<uint8_t>::Borrow(data.data() + written, piece);
    if (!file_->Write(bytes) && file_->GetLastError() == kFileErrorShortWrite) {
      KDASSERT(file_->GetLength() <= 0xFFFFFFFFu);
      return false;
    }
    written += piece;
  }
  return true;
}

bool RecordStore::SetRecord(int id, const GVector<uint8_t>& data) {
  if (!IsValidId(id)) return false;
  Record& record = records_[id];
  int old_blocks = BlocksFor(record.size);
  int new_blocks = BlocksFor(data.count());
  int needed = used_blocks_ - old_blocks + new_blocks;
  if (needed > kRecordStoreCapacity) return false;
  if (new_blocks != old_blocks) {
    FreeBlocks(&record);
    TakeBlocks(&record, new_blocks);
  }
  record.size = data.count();
  used_blocks_ = needed;
  if (!WriteBlocks(record, data)) {
    // The blocks hold a mix of old and new bytes: the record is given up,
    // and the header says so, so that a reopened store does not show it.
    used_blocks_ -= new_blocks;
    FreeBlocks(&record);
    record.size = 0;
    WriteHeader();
    return false;
  }
  return WriteHeader();
}

int RecordStore::GetRecordSize(int id) { return IsValidId(id) ? records_[id].size : 0; }

bool RecordStore::DeleteRecord(int id) {
  if (!IsValidId(id)) return false;
  Record removed = std::move(records_[id]);
  for (uint16_t block : removed.blocks) SetUsed(block, false);
  used_blocks_ -= removed.blocks.count();
  for (int i = id; i + 1 < count_; ++i) records_[i] = std::move(records_[i + 1]);
  --count_;
  records_[count_] = Record();
  if (WriteHeader()) return true;
  // The file still lists the record: put it back, so that a failed delete
  // leaves the numbering its callers rely on.
  for (int i = count_; i > id; --i) records_[i] = std::move(records_[i - 1]);
  ++count_;
  for (uint16_t block : removed.blocks) SetUsed(block, true);
  used_blocks_ += removed.blocks.count();
  records_[id] = std::move(removed);
  return false;
}

bool RecordStore::DeleteAll() {
  Reset();
  file_->SetLength(kRecordStoreDataOffset);
  return WriteHeader();
}

int RecordStore::GetCount() { return count_; }

uint64_t RecordStore::GetFileLength() { return file_->GetLength(); }
