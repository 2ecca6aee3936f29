// RecordStore: the header region, the block bitmap and block-wise record
// reads and writes over a File.
#include "common/persistence/public/recordstore.h"

#include <cstring>
#include <utility>

#include "common/base/public/datastream.h"
#include "common/base/public/logging.h"

namespace {

constexpr int kBitsPerWord = 32;
// Magic, maximum file size, record count and block size.
constexpr int kHeaderFixedLength = 14;
constexpr int kBitmapWords = (kRecordStoreCapacity + kBitsPerWord - 1) / kBitsPerWord;

uint8_t* PutUint16(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value);
  return out + 2;
}

uint8_t* PutUint32(uint8_t* out, uint32_t value) {
  out = PutUint16(out, value >> 16);
  return PutUint16(out, value);
}

bool IsKnownBlockSize(uint32_t size) {
  return size == static_cast<uint32_t>(kRecordStoreBlockSize) || size == static_cast<uint32_t>(kRecordStoreOldBlockSize);
}

}  // namespace

RecordStore::RecordStore(File* file)
    : file_(file), used_bits_(kBitmapWords), records_(new Record[kRecordStoreCapacity]) {
  Reset();
  uint64_t length = 0;
  LoadResult loaded = LoadHeader(&length);
  if (loaded == kUnreadable) {
    // A read that failed says nothing about the file: it stays as it is for
    // the next start, and this run stores nothing in it.
    Reset();
    stopped_ = true;
    return;
  }
  if (loaded == kDamaged) PutHeaderOrStop();
  known_length_ = length;
  if (length < static_cast<uint64_t>(kRecordStoreMinFileLength)) {
    if (file_->SetLength(kRecordStoreMinFileLength)) {
      known_length_ = kRecordStoreMinFileLength;
    } else {
      file_->SetLength(0);
      file_header_.Resize(0);
      known_length_ = 0;
    }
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

RecordStore::LoadResult RecordStore::LoadHeader(uint64_t* length) {
  *length = file_->GetLength();
  if (file_->GetLastError() != kFileErrorNone) return kUnreadable;
  if (*length < static_cast<uint64_t>(kRecordStoreDataOffset)) return kDamaged;
  GVector<uint8_t> header;
  if (!file_->Seek(0) || !file_->Read(&header, kRecordStoreDataOffset, false)) return kUnreadable;
  DataReader reader(&header);
  uint32_t magic = reader.ReadUint32();
  if (magic != kRecordStoreMagic && magic != kRecordStoreOldMagic) return kDamaged;
  if (reader.ReadUint32() != kRecordStoreMaxFileSize) return kDamaged;
  int count = reader.ReadUint16();
  if (count > kRecordStoreCapacity) return kDamaged;
  // Only the two layouts ever written are read; any other block size is
  // damage, and the fresh store gets the current one.
  uint32_t block_size = magic == kRecordStoreMagic ? reader.ReadUint32() : kRecordStoreOldBlockSize;
  if (!IsKnownBlockSize(block_size)) {
    block_size_ = kRecordStoreBlockSize;
    return kDamaged;
  }
  block_size_ = static_cast<int32_t>(block_size);
  const int64_t largest_record = static_cast<int64_t>(kRecordStoreCapacity) * block_size_;
  for (int id = 0; id < count; ++id) {
    Record& record = records_[id];
    uint32_t size = reader.ReadUint32();
    if (size > largest_record) {
      Reset();
      return kDamaged;
    }
    int blocks = BlocksFor(size);
    used_blocks_ += blocks;
    if (used_blocks_ > kRecordStoreCapacity) {
      Reset();
      return kDamaged;
    }
    record.size = static_cast<int32_t>(size);
    for (int i = 0; i < blocks; ++i) {
      int block = reader.ReadUint16();
      if (block >= kRecordStoreCapacity || IsUsed(block)) {
        Reset();
        return kDamaged;
      }
      record.blocks.Append(static_cast<uint16_t>(block));
      SetUsed(block, true);
    }
  }
  if (reader.failed()) {
    Reset();
    return kDamaged;
  }
  count_ = count;
  file_header_ = std::move(header);
  return kLoaded;
}

void RecordStore::BuildHeader() {
  int length = kHeaderFixedLength;
  for (int id = 0; id < count_; ++id) length += 4 + 2 * records_[id].blocks.count();
  header_.Resize(length);
  uint8_t* out = header_.data();
  out = PutUint32(out, kRecordStoreMagic);
  out = PutUint32(out, kRecordStoreMaxFileSize);
  out = PutUint16(out, static_cast<uint32_t>(count_));
  out = PutUint32(out, static_cast<uint32_t>(block_size_));
  for (int id = 0; id < count_; ++id) {
    const Record& record = records_[id];
    out = PutUint32(out, static_cast<uint32_t>(record.size));
    for (uint16_t block : record.blocks) out = PutUint16(out, block);
  }
}

bool RecordStore::PutHeader() {
  BuildHeader();
  const int length = header_.count();
  const int known = file_header_.count() < length ? file_header_.count() : length;
  const uint8_t* wanted = header_.data();
  const uint8_t* held = file_header_.data();
  int first = 0;
  while (first < known && wanted[first] == held[first]) ++first;
  int end = length;
  if (first == length) {
    // Every change still writes: its caller learns whether the file takes
    // writes. The fixed part is the least to write.
    first = 0;
    end = kHeaderFixedLength;
  } else if (length <= file_header_.count()) {
    while (end > first && wanted[end - 1] == held[end - 1]) --end;
  }
  GVector<uint8_t> slice = GVector<uint8_t>::Borrow(wanted + first, end - first);
  if (!file_->Seek(static_cast<uint64_t>(first)) || !file_->Write(slice)) {
    file_header_.Resize(0);
    return false;
  }
  if (file_header_.count() < end) file_header_.Resize(end);
  std::memcpy(file_header_.data() + first, wanted + first, static_cast<size_t>(end - first));
  return true;
}

bool RecordStore::WriteHeader() {
  if (stopped_) return false;
  if (PutHeader()) return true;
  PutHeaderOrStop();
  return false;
}

void RecordStore::PutHeaderOrStop() {
  if (!PutHeader()) stopped_ = true;
}

void RecordStore::EmptyRecord(Record* record) {
  used_blocks_ -= record->blocks.count();
  FreeBlocks(record);
  record->size = 0;
}

bool RecordStore::AddRecord(int* id) {
  full_ = count_ >= kRecordStoreCapacity;
  if (stopped_ || full_) return false;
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
  for (int first = 0; first < record.blocks.count() && remaining > 0;) {
    int run = RunFrom(record, first);
    int64_t run_bytes = static_cast<int64_t>(run) * block_size_;
    int piece = remaining < run_bytes ? remaining : static_cast<int>(run_bytes);
    if (!file_->Seek(BlockOffset(record.blocks[first]))) return false;
    if (!file_->Read(out, piece, false)) return false;
    remaining -= piece;
    first += run;
  }
  return true;
}

int RecordStore::RunFrom(const Record& record, int first) const {
  int run = 1;
  while (first + run < record.blocks.count() && record.blocks[first + run] == record.blocks[first] + run) ++run;
  return run;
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
  bool all_written = true;
  for (int first = 0; first < record.blocks.count() && written < data.count();) {
    int run = RunFrom(record, first);
    int64_t run_bytes = static_cast<int64_t>(run) * block_size_;
    int piece = data.count() - written < run_bytes ? data.count() - written : static_cast<int>(run_bytes);
    uint64_t offset = BlockOffset(record.blocks[first]);
    // Blocks inside the file go in one write. A run that grows the file goes
    // a block at a time, so that a failure leaves it grown only by the blocks
    // written before it, in order.
    if (offset + static_cast<uint64_t>(piece) > known_length_) {
      run = 1;
      if (piece > block_size_) piece = block_size_;
    }
    if (!file_->Seek(offset)) return false;
    GVector<uint8_t> bytes = GVector<uint8_t>::Borrow(data.data() + written, piece);
    if (file_->Write(bytes)) {
      if (offset + static_cast<uint64_t>(piece) > known_length_) known_length_ = offset + static_cast<uint64_t>(piece);
    } else {
      if (file_->GetLastError() == kFileErrorShortWrite) {
        KDASSERT(file_->GetLength() <= 0xFFFFFFFFu);
        return false;
      }
      // Other errors leave the loop going, but the record is not whole.
      all_written = false;
    }
    written += piece;
    first += run;
  }
  return all_written;
}

bool RecordStore::SetRecord(int id, const GVector<uint8_t>& data) {
  full_ = false;
  if (stopped_ || !IsValidId(id)) return false;
  Record& record = records_[id];
  int old_blocks = BlocksFor(record.size);
  int new_blocks = BlocksFor(data.count());
  int needed = used_blocks_ - old_blocks + new_blocks;
  full_ = needed > kRecordStoreCapacity;
  if (full_) return false;
  if (new_blocks != old_blocks) {
    FreeBlocks(&record);
    TakeBlocks(&record, new_blocks);
  }
  record.size = data.count();
  used_blocks_ = needed;
  if (WriteBlocks(record, data) && PutHeader()) return true;
  // The blocks may hold a mix of old and new bytes, and the file's header
  // the start of the new table over the end of the old: the record is given
  // up, and the header says so, so that a reopened store does not show it.
  EmptyRecord(&record);
  PutHeaderOrStop();
  return false;
}

int RecordStore::GetRecordSize(int id) { return IsValidId(id) ? records_[id].size : 0; }

bool RecordStore::DeleteRecord(int id) {
  if (stopped_ || !IsValidId(id)) return false;
  Record removed = std::move(records_[id]);
  for (uint16_t block : removed.blocks) SetUsed(block, false);
  used_blocks_ -= removed.blocks.count();
  for (int i = id; i + 1 < count_; ++i) records_[i] = std::move(records_[i + 1]);
  --count_;
  records_[count_] = Record();
  if (PutHeader()) return true;
  // The file still lists the record, or part of both tables: put it back,
  // so that a failed delete leaves the numbering its callers rely on.
  for (int i = count_; i > id; --i) records_[i] = std::move(records_[i - 1]);
  ++count_;
  for (uint16_t block : removed.blocks) SetUsed(block, true);
  used_blocks_ += removed.blocks.count();
  records_[id] = std::move(removed);
  PutHeaderOrStop();
  return false;
}

bool RecordStore::DeleteAll() {
  if (stopped_) return false;
  Reset();
  // The empty header goes first: a header that still listed records whose
  // blocks were cut away would make every later load fail to read them.
  if (!WriteHeader()) return false;
  file_->SetLength(kRecordStoreDataOffset);
  known_length_ = kRecordStoreDataOffset;
  return true;
}

int RecordStore::GetCount() { return count_; }

uint64_t RecordStore::GetFileLength() { return file_->GetLength(); }
