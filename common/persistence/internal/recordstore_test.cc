// RecordStore over real files of a fresh device: the bytes of the header and
// the blocks, block choice, capacity, renumbering, damaged and old headers,
// failures from the fault table, and a store shared by two processes.
#include "common/persistence/public/recordstore.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/public/scopedptr.h"
#include "common/persistence/public/winmfile.h"
#include "testing/child_process.h"
#include "testing/fault_sweep.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

typedef std::vector<uint8_t> Bytes;

GString G(const char* text) { return GString::FromUtf8(text); }

// The store's interface takes GVector while the tests build and compare std::vector, so test data
// crosses here on the way in and through FromGVector on the way out.
GVector<uint8_t> ToGVector(const Bytes& bytes) { return GVector<uint8_t>(static_cast<int>(bytes.size()), bytes.data()); }

Bytes FromGVector(const GVector<uint8_t>& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// count bytes counting up from first.
Bytes Pattern(int count, uint8_t first) {
  // Values wrap at 256: Pattern(64, 0xF0) runs from 0xF0 to 0xFF and goes on at 0x00. Different
  // starting values let a test tell which record or block some bytes came from.
  Bytes bytes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return bytes;
}

// High byte first, and bits above the low 16 are dropped: 2632 becomes 0x0A, 0x48.
void Put16(Bytes* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value >> 8));
  out->push_back(static_cast<uint8_t>(value));
}

// High half first, so the whole value is big-endian: 100000 becomes 00 01 86 A0.
void Put32(Bytes* out, uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

// One record entry as the header stores it. Nothing here ties the size to the number of blocks,
// which lets a test describe an entry that contradicts itself.
struct RecordSpec {
  uint32_t size;
  std::vector<uint16_t> blocks;
};

// A header: the current layout with a block-size field, or the old one
// (block_size < 0) without.
Bytes Header(uint32_t magic, int64_t block_size, const std::vector<RecordSpec>& records, int count = -1) {
  Bytes out;
  Put32(&out, magic);
  Put32(&out, kRecordStoreMaxFileSize);
  // A count of 0 or more replaces the real number of records, so a header can claim 2632 records
  // with no entries behind it.
  Put16(&out, static_cast<uint32_t>(count >= 0 ? count : static_cast<int>(records.size())));
  // Zero is still written as a field; a negative value leaves the field out. That is why the test
  // for block size 0 can pass 0 and the old layout passes -1.
  if (block_size >= 0) Put32(&out, static_cast<uint32_t>(block_size));
  for (const RecordSpec& r : records) {
    // No block count is stored next to the size, so the number of block ids has to follow from it:
    // 33 bytes in blocks of 32 means two ids, and size 0 means none.
    Put32(&out, r.size);
    for (uint16_t b : r.blocks) Put16(&out, b);
  }
  return out;
}

// Spelled out byte by byte instead of being built with Header(), so a mistake in that helper
// cannot hide a change in the stored format.
const Bytes kEmptyHeader = {0x01, 0x32, 0x68, 0xB3, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20};

class StoreFixture {
 public:
  // The folder name given to the factory and the one in HostPath() must stay the same, or the
  // tests would inspect a different file from the one the store writes.
  explicit StoreFixture(const std::string& profile = "") : device_(profile), factory_(G("Ombrix Mobile")) {}

  std::string HostPath() const { return device_.HostPath("Application Data/Ombrix Mobile/store.dat"); }

  // Reads the file from the host's side, past the store, so the tests see what has reached the
  // file while the store is still open. A file that cannot be opened gives an empty result.
  Bytes FileBytes() const {
    std::ifstream in(HostPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    return Bytes(s.begin(), s.end());
  }
  Bytes FileBytes(size_t offset, size_t count) const {
    Bytes all = FileBytes();
    // A range that starts at or past the end gives no bytes, and one that runs over the end is
    // cut. Tests use the empty answer to show that a block was never written.
    if (offset >= all.size()) return Bytes();
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(offset),
                 all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), offset + count)));
  }

  // Writes a file whose header region starts with header and whose data
  // region holds the given blocks' bytes at their offsets.
  void WriteFile(const Bytes& header, const std::vector<std::pair<size_t, Bytes>>& data = {},
                 size_t length = kRecordStoreDataOffset) {
    // The header must not be longer than length, because the copy below does not grow the vector.
    // Bytes not covered by the header or the data stay zero.
    Bytes file(length, 0);
    std::copy(header.begin(), header.end(), file.begin());
    for (const auto& d : data) {
      // Data past the end extends the file: 64 bytes at block 0 make it 15808 + 64 = 15872 bytes
      // long.
      if (file.size() < d.first + d.second.size()) file.resize(d.first + d.second.size());
      std::copy(d.second.begin(), d.second.end(), file.begin() + static_cast<std::ptrdiff_t>(d.first));
    }
    std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }

  // The file starts with these bytes.
  bool Begins(const Bytes& bytes) const { return FileBytes(0, bytes.size()) == bytes; }

  RecordStore* Open() {
    // Opening for writing creates a missing file and keeps the contents of an existing one, so the
    // same call serves for new stores and for reopening.
    File* file = factory_.Open(G("store.dat"), true);
    REQUIRE(file != nullptr);
    return CreateRecordStore(file);
  }

 private:
  // Members are constructed in this order and destroyed in reverse, so the device exists before
  // the factory asks it for its data folder and outlives the factory.
  TestDevice device_;
  WinmFileFactory factory_;
};

Bytes Read(RecordStore* store, int id) {
  GVector<uint8_t> out;
  // A failed read is reported but does not end the test; the comparison at the caller then works
  // with whatever was read.
  CHECK(store->ReadRecord(id, &out));
  return FromGVector(out);
}

int Add(RecordStore* store) {
  int id = -1;
  // Ends the test on failure, since the id is used for the calls that follow.
  REQUIRE(store->AddRecord(&id));
  return id;
}

size_t BlockOffset(int block, int block_size = kRecordStoreBlockSize) {
  // With blocks of 32, block 2 starts at 15808 + 64 = 15872; with blocks of 2048, block 1 starts
  // at 15808 + 2048 = 17856.
  return static_cast<size_t>(kRecordStoreDataOffset) + static_cast<size_t>(block) * static_cast<size_t>(block_size);
}

}  // namespace

TEST_CASE("A new store holds the 14-byte empty header in a file of 1000 bytes") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  CHECK(store->GetCount() == 0);
  CHECK(store->GetFileLength() == 1000);
  Bytes file = fixture.FileBytes();
  REQUIRE(file.size() == 1000);
  CHECK(Bytes(file.begin(), file.begin() + 14) == kEmptyHeader);
  CHECK(Bytes(file.begin() + 14, file.end()) == Bytes(986, 0));
}

TEST_CASE("Records take the lowest free blocks") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  CHECK(Add(store.Get()) == 0);
  CHECK(Add(store.Get()) == 1);
  CHECK(store->GetCount() == 2);

  Bytes first = Pattern(33, 0x10);
  // 33 bytes are one more than a block holds, so the record takes blocks 0 and 1, with a single
  // byte in the second.
  REQUIRE(store->SetRecord(0, ToGVector(first)));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{33, {0, 1}}, {0, {}}})));
  CHECK(fixture.FileBytes(BlockOffset(0), 33) == first);
  // The last block is not padded: the file ends after the one byte in block 1, at 15808 + 32 + 1 =
  // 15841.
  CHECK(store->GetFileLength() == BlockOffset(1) + 1);

  Bytes second = Pattern(10, 0x80);
  REQUIRE(store->SetRecord(1, ToGVector(second)));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{33, {0, 1}}, {10, {2}}})));
  CHECK(fixture.FileBytes(BlockOffset(2), 10) == second);

  Bytes rewritten = Pattern(20, 0xC0);
  // 20 bytes fit into one block, so the record keeps block 0 and gives block 1 back.
  REQUIRE(store->SetRecord(0, ToGVector(rewritten)));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{20, {0}}, {10, {2}}})));
  // The rest of block 0 keeps the old bytes.
  Bytes block0 = rewritten;
  block0.insert(block0.end(), first.begin() + 20, first.begin() + 32);
  CHECK(fixture.FileBytes(BlockOffset(0), 32) == block0);

  CHECK(store->GetRecordSize(0) == 20);
  CHECK(store->GetRecordSize(1) == 10);
  CHECK(Read(store.Get(), 0) == rewritten);
  CHECK(Read(store.Get(), 1) == second);

  // The same number of blocks is rewritten in place.
  Bytes same = Pattern(12, 0x01);
  // The record stays in block 2 although the lower block 1 is free by now. The lowest free block
  // is chosen when a record needs more blocks, not on every write.
  REQUIRE(store->SetRecord(1, ToGVector(same)));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{20, {0}}, {12, {2}}})));

  // And a record emptied gives its blocks back.
  REQUIRE(store->SetRecord(0, GVector<uint8_t>()));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{0, {}}, {12, {2}}})));
  CHECK(Read(store.Get(), 0).empty());
}

TEST_CASE("A record that does not fit fails and leaves every record as it was") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  Add(store.Get());
  Add(store.Get());
  // 2600 full blocks plus two for the 40 bytes leave 2631 - 2602 = 29 free.
  Bytes big = Pattern(2600 * kRecordStoreBlockSize, 0);
  Bytes small = Pattern(40, 7);
  REQUIRE(store->SetRecord(0, ToGVector(big)));
  REQUIRE(store->SetRecord(1, ToGVector(small)));
  // The whole header region is kept, not just the entries, so the comparison below also notices
  // stray writes behind the last entry.
  Bytes header = fixture.FileBytes(0, kRecordStoreDataOffset);

  struct Case {
    int id;
    int size;
  };
  // 2631 blocks in all: 2600 + 2 used; record 1 may grow to 31 blocks.
  Case too_big[] = {{1, 32 * kRecordStoreBlockSize}, {0, 2630 * kRecordStoreBlockSize},
                    {1, kRecordStoreCapacity * kRecordStoreBlockSize + 1}};
  for (const Case& c : too_big) {
    CAPTURE(c.id);
    CAPTURE(c.size);
    CHECK_FALSE(store->SetRecord(c.id, ToGVector(Pattern(c.size, 9))));
    CHECK(store->GetRecordSize(0) == static_cast<int>(big.size()));
    CHECK(store->GetRecordSize(1) == static_cast<int>(small.size()));
    CHECK(Read(store.Get(), 0) == big);
    CHECK(Read(store.Get(), 1) == small);
    CHECK(fixture.FileBytes(0, kRecordStoreDataOffset) == header);
  }
  // 2600 + 31 fills the store to the last block. Record 0 can still be rewritten at its old size,
  // because that needs no free block.
  CHECK(store->SetRecord(1, ToGVector(Pattern(31 * kRecordStoreBlockSize, 3))));
  CHECK(store->SetRecord(0, ToGVector(Pattern(2600 * kRecordStoreBlockSize, 4))));
}

TEST_CASE("The 2632nd record cannot be added") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  // The records are all empty and take no blocks, so the limit met here is the one on the number
  // of records.
  for (int i = 0; i < kRecordStoreCapacity; ++i) CHECK(Add(store.Get()) == i);
  // An odd starting value shows that a refused AddRecord leaves the caller's id alone.
  int id = -7;
  CHECK_FALSE(store->AddRecord(&id));
  CHECK(id == -7);
  CHECK(store->GetCount() == kRecordStoreCapacity);
}

TEST_CASE("Deleting a record renumbers the records after it") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  Bytes r0 = Pattern(40, 0x00), r1 = Pattern(5, 0x40), r2 = Pattern(33, 0x80);
  // 40, 5 and 33 bytes take blocks 0 and 1, block 2, and blocks 3 and 4.
  for (const Bytes& r : {r0, r1, r2}) REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(r)));

  CHECK(store->DeleteRecord(0));
  CHECK(store->GetCount() == 2);
  CHECK(Read(store.Get(), 0) == r1);
  CHECK(Read(store.Get(), 1) == r2);
  // The entries move up but keep their block numbers: a delete renumbers records without moving
  // their data.
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{5, {2}}, {33, {3, 4}}})));

  // The freed blocks are taken first.
  CHECK(Add(store.Get()) == 2);
  REQUIRE(store->SetRecord(2, ToGVector(Pattern(64, 1))));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{5, {2}}, {33, {3, 4}}, {64, {0, 1}}})));

  // The old store has to go before the file is opened again. The factory opens files without
  // sharing, so opening inside a single Reset would find the file still in use.
  store.Reset(nullptr);
  store.Reset(fixture.Open());
  CHECK(store->GetCount() == 3);
  CHECK(Read(store.Get(), 1) == r2);
}

TEST_CASE("A damaged header loads as an empty store with a fresh header") {
  struct Case {
    const char* what;
    Bytes header;
  };
  // Several cases sit just past a limit: block 2631 follows the last valid block, 2630, and 2631 *
  // 32 + 1 is one byte more than the data region. The size 2^32 - 1 is a trap for 32-bit rounding:
  // adding 31 wraps to 30, which would count as zero blocks.
  Case cases[] = {
      {"a block listed twice", Header(kRecordStoreMagic, 32, {{40, {0, 1}}, {10, {1}}})},
      {"block 2631", Header(kRecordStoreMagic, 32, {{10, {2631}}})},
      {"block size 0", Header(kRecordStoreMagic, 0, {{10, {0}}})},
      {"block size 64", Header(kRecordStoreMagic, 64, {{10, {0}}})},
      {"2632 records", Header(kRecordStoreMagic, 32, {}, 2632)},
      {"a record larger than the data region", Header(kRecordStoreMagic, 32, {{2631 * 32 + 1, {}}})},
      {"a size of 2^32 - 1", Header(kRecordStoreMagic, 32, {{0xFFFFFFFFu, {}}})},
      {"more blocks than the data region", Header(kRecordStoreMagic, 32, {{2631 * 32, {}}, {1, {}}})},
      {"another magic", Header(0x01326800, 32, {{10, {0}}})},
      {"another maximum size", [] {
         Bytes h = Header(kRecordStoreMagic, 32, {{10, {0}}});
         // Byte 7 is the low byte of the maximum size, after the four magic bytes, so the field is
         // one higher than the constant.
         h[7] = 0xA1;
         return h;
       }()},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // A fixture inside the loop gives each case its own device, so no file carries over from the
    // case before.
    StoreFixture fixture;
    fixture.WriteFile(c.header, {{BlockOffset(0), Pattern(64, 1)}});
    ScopedPtr<RecordStore> store(fixture.Open());
    CHECK(store->GetCount() == 0);
    CHECK(store->block_size() == kRecordStoreBlockSize);
    // The fresh header is already in the file after loading, before any record is changed.
    CHECK(fixture.FileBytes(0, 14) == kEmptyHeader);
    // The abandoned data stays where it was.
    CHECK(store->GetFileLength() == BlockOffset(2));
    // The new record gets id 0 and block 0, so the rejected header has left no record and no block
    // marked as taken.
    REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(3, 0xEE))));
    CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{3, {0}}})));
  }
}

TEST_CASE("A file shorter than the header region loads as an empty store") {
  StoreFixture fixture;
  // The header itself is valid and the file is one byte too short, so the length alone decides the
  // outcome.
  fixture.WriteFile(Header(kRecordStoreMagic, 32, {{10, {0}}}), {}, kRecordStoreDataOffset - 1);
  ScopedPtr<RecordStore> store(fixture.Open());
  CHECK(store->GetCount() == 0);
  CHECK(fixture.FileBytes(0, 14) == kEmptyHeader);
  CHECK(store->GetFileLength() == kRecordStoreDataOffset - 1);
}

TEST_CASE("A store of the old layout keeps its 2048-byte blocks") {
  StoreFixture fixture;
  Bytes r0 = Pattern(3000, 0x21), r1 = Pattern(5, 0x99);
  // The first record lists block 1 before block 0. The order of the list gives the order of the
  // data: bytes 0 to 2047 are in block 1, and the remaining 952 in block 0.
  Bytes header = Header(kRecordStoreOldMagic, -1, {{3000, {1, 0}}, {5, {2}}});
  Bytes second_half(r0.begin() + 2048, r0.end());
  fixture.WriteFile(header, {{BlockOffset(1, 2048), Bytes(r0.begin(), r0.begin() + 2048)},
                             {BlockOffset(0, 2048), second_half},
                             {BlockOffset(2, 2048), r1}});
  ScopedPtr<RecordStore> store(fixture.Open());
  REQUIRE(store->GetCount() == 2);
  CHECK(store->block_size() == kRecordStoreOldBlockSize);
  CHECK(Read(store.Get(), 0) == r0);
  CHECK(Read(store.Get(), 1) == r1);

  // The next header is written in the current layout, still with 2048.
  Bytes r2 = Pattern(2049, 0x05);
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(r2)));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 2048, {{3000, {1, 0}}, {5, {2}}, {2049, {3, 4}}})));
  CHECK(fixture.FileBytes(BlockOffset(3, 2048), 2049) == r2);
  store.Reset(nullptr);
  store.Reset(fixture.Open());
  // The old magic is gone from the file by now, so the block size has to come from the header's
  // own field.
  CHECK(store->block_size() == kRecordStoreOldBlockSize);
  CHECK(Read(store.Get(), 2) == r2);
}

TEST_CASE("DeleteAll leaves exactly the header region, which loads as an empty store") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  for (int i = 0; i < 3; ++i) REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(100, 1))));
  CHECK(store->DeleteAll());
  CHECK(store->GetCount() == 0);
  // The data blocks are cut off but the header region stays at its full 15808 bytes, unlike the
  // 1000 bytes of a newly created file.
  CHECK(store->GetFileLength() == kRecordStoreDataOffset);
  CHECK(fixture.FileBytes(0, 14) == kEmptyHeader);
  store.Reset(nullptr);
  CHECK(fixture.FileBytes().size() == static_cast<size_t>(kRecordStoreDataOffset));
  store.Reset(fixture.Open());
  CHECK(store->GetCount() == 0);
  CHECK(store->GetFileLength() == kRecordStoreDataOffset);
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(2, 1))));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{2, {0}}})));
}

TEST_CASE("A short write empties the record concerned and fails") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  Bytes kept = Pattern(10, 0x30);
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(kept)));
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(50, 1))));
  // The second of the record's two blocks is cut short.
  WinceFaultArm("WriteFile.short", 2, 5, false);
  CHECK_FALSE(store->SetRecord(1, ToGVector(Pattern(60, 2))));
  CHECK(store->GetCount() == 2);
  // The record's first block already holds new bytes when the second fails, so neither the old nor
  // the new contents are whole. The record becomes empty instead of returning a mixture.
  CHECK(store->GetRecordSize(1) == 0);
  CHECK(Read(store.Get(), 1).empty());
  CHECK(Read(store.Get(), 0) == kept);
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{10, {0}}, {0, {}}})));
  // The blocks went back: the next record takes them.
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(33, 3))));
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{10, {0}}, {0, {}}, {33, {1, 2}}})));
  store.Reset(nullptr);
  store.Reset(fixture.Open());
  // The emptied state was saved in the header too, so it survives reopening.
  CHECK(store->GetRecordSize(1) == 0);
  CHECK(Read(store.Get(), 0) == kept);
}

TEST_CASE("A full disk empties the record concerned and leaves the store usable") {
  // Each write may add at most 10000 bytes to the file: the first block, at
  // 15808, lies beyond that from the 1000 bytes of a new store.
  StoreFixture fixture("disk.free_bytes = 10000\n");
  ScopedPtr<RecordStore> store(fixture.Open());
  int id = Add(store.Get());
  // The first block would need the file to grow by at least 15808 - 1000 = 14808 bytes, more than
  // the 10000 allowed.
  CHECK_FALSE(store->SetRecord(id, ToGVector(Pattern(10, 1))));
  CHECK(store->GetRecordSize(id) == 0);
  CHECK(store->GetFileLength() == 1000);
  // The header can still be rewritten, as it lies within the 1000 bytes the file already has.
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{0, {}}})));
  // Emptying a record writes no data block, so it succeeds where storing ten bytes did not.
  CHECK(store->SetRecord(id, GVector<uint8_t>()));
}

TEST_CASE("A store on a disk with no room at all is empty and cut to nothing") {
  StoreFixture fixture("disk.free_bytes = 0\n");
  ScopedPtr<RecordStore> store(fixture.Open());
  CHECK(store->GetCount() == 0);
  // When even the empty header does not fit, the file is cut to zero length and not left with part
  // of one.
  CHECK(store->GetFileLength() == 0);
}

TEST_CASE("A failing seek stops the write and fails the call") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  Bytes kept = Pattern(10, 0x30);
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(kept)));
  int id = Add(store.Get());
  Bytes before = fixture.FileBytes();
  // Comparing the counter before and after shows that the store's seeks go through the call the
  // fault is armed on.
  int seeks = WinceFaultCount("SetFilePointer");
  // The seek to the record's second block fails: that block is never written.
  WinceFaultArm("SetFilePointer", 2, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(store->SetRecord(id, ToGVector(Pattern(64, 0x70))));
  CHECK(WinceFaultCount("SetFilePointer") > seeks);
  CHECK(store->GetRecordSize(id) == 0);
  // Block 1 was written before the failure and keeps its bytes, though no record refers to it
  // afterwards.
  CHECK(fixture.FileBytes(BlockOffset(1), 32) == Pattern(32, 0x70));
  CHECK(fixture.FileBytes(BlockOffset(2), 32).empty());
  // The header is still rewritten after the failed seek, so the file agrees with the emptied
  // record in memory.
  CHECK(fixture.Begins(Header(kRecordStoreMagic, 32, {{10, {0}}, {0, {}}})));
  CHECK(before.size() < fixture.FileBytes().size());

  WinceFaultArm("SetFilePointer", 1, ERROR_GEN_FAILURE, false);
  GVector<uint8_t> out;
  CHECK_FALSE(store->ReadRecord(0, &out));
}

TEST_CASE("A failed header write fails the change that needed it") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(10, 1))));
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(10, 2))));

  // One data block, then the header.
  WinceFaultArm("WriteFile", 2, ERROR_WRITE_FAULT, false);
  CHECK_FALSE(store->SetRecord(0, ToGVector(Pattern(10, 3))));
  // Deleting moves no data, so its first write is already the header.
  WinceFaultArm("WriteFile", 1, ERROR_WRITE_FAULT, false);
  CHECK_FALSE(store->DeleteRecord(0));
  // WriteHeader has to seek before it writes, so it can fail without reaching WriteFile.
  WinceFaultArm("SetFilePointer", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(store->WriteHeader());
  WinceFaultArm("WriteFile", 1, ERROR_WRITE_FAULT, false);
  CHECK_FALSE(store->DeleteAll());
  // With no fault armed the store writes its header again: the earlier failures have not stopped
  // it for good.
  CHECK(store->WriteHeader());
}

TEST_CASE("A store written by one process of the device is read by another") {
  StoreFixture fixture;
  Bytes r0 = Pattern(70, 0x11), r1 = Pattern(3, 0x22);
  // The store is destroyed at the end of the lambda, which closes the file before the parent opens
  // it. SetRecord's results are not looked at in the child; the parent's reads show whether the
  // records arrived.
  ChildResult child = RunInChild([&] {
    ScopedPtr<RecordStore> store(fixture.Open());
    store->SetRecord(Add(store.Get()), ToGVector(r0));
    store->SetRecord(Add(store.Get()), ToGVector(r1));
  });
  REQUIRE(child.exited);
  REQUIRE(child.exit_code == 0);
  ScopedPtr<RecordStore> store(fixture.Open());
  REQUIRE(store->GetCount() == 2);
  CHECK(Read(store.Get(), 0) == r0);
  CHECK(Read(store.Get(), 1) == r1);
}

TEST_CASE("Ids outside the store fail and touch nothing") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  Add(store.Get());
  GVector<uint8_t> data;
  // The store has one record, so 0 is the only valid id and 1 is the first one past the end.
  for (int bad : {-1, 1, kRecordStoreCapacity, kRecordStoreCapacity + 5}) {
    CHECK_FALSE(store->ReadRecord(bad, &data));
    CHECK_FALSE(store->SetRecord(bad, data));
    CHECK_FALSE(store->DeleteRecord(bad));
    // Size 0 is also the answer for an empty record, so a caller cannot recognise a bad id by its
    // size.
    CHECK(store->GetRecordSize(bad) == 0);
  }
  CHECK(store->GetCount() == 1);
}

TEST_CASE("A delete whose header write fails keeps the record and its numbering") {
  StoreFixture fixture;
  ScopedPtr<RecordStore> store(fixture.Open());
  // 40, 10 and 70 bytes take blocks 0 and 1, block 2, and blocks 3 to 5.
  Bytes r0 = Pattern(40, 1), r1 = Pattern(10, 2), r2 = Pattern(70, 3);
  for (const Bytes& r : {r0, r1, r2}) REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(r)));
  WinceFaultArm("WriteFile", 1, ERROR_WRITE_FAULT, false);
  CHECK_FALSE(store->DeleteRecord(1));
  REQUIRE(store->GetCount() == 3);
  CHECK(Read(store.Get(), 0) == r0);
  CHECK(Read(store.Get(), 1) == r1);
  CHECK(Read(store.Get(), 2) == r2);
  // Its blocks are still taken: a new record does not overwrite them.
  REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(33, 4))));
  CHECK(Read(store.Get(), 1) == r1);
  REQUIRE(store->DeleteRecord(1));
  store.Reset(nullptr);
  store.Reset(fixture.Open());
  // Four records less the deleted one: r0, r2 now under id 1, and the 33 bytes added after the
  // failed delete.
  REQUIRE(store->GetCount() == 3);
  CHECK(Read(store.Get(), 0) == r0);
  CHECK(Read(store.Get(), 1) == r2);
}

namespace {

// The contents of a whole store, one entry per record in id order. An empty Outcome is a store
// without records, which differs from an Outcome holding one empty record.
typedef std::vector<Bytes> Outcome;

// Shortens a store to sizes and first bytes for failure messages: a record of 40 bytes starting
// with 1, followed by an empty one, gives "[40 from 1][0]".
std::string Describe(const Outcome& records) {
  std::string text;
  for (const Bytes& r : records) {
    text += "[" + std::to_string(r.size()) + (r.empty() ? "" : " from " + std::to_string(r[0])) + "]";
  }
  return text;
}

struct SweepCase {
  const char* name;
  // Results of the store's calls are ignored inside a change, since a fault may make any of them
  // fail; what counts is the state found on reopening.
  std::function<void(RecordStore*)> change;
  std::vector<Outcome> allowed;  // what a reopen may find
};

}  // namespace

TEST_CASE("Every single file fault leaves every record but the changed one intact") {
  // Sizes and first bytes all differ, so the text from Describe identifies each record. r0, r1 and
  // r2 take two, one and three blocks.
  const Bytes r0 = Pattern(40, 1), r1 = Pattern(10, 60), r2 = Pattern(70, 120), grown = Pattern(50, 200),
              same_blocks = Pattern(20, 90), added = Pattern(33, 30), two_blocks = Pattern(60, 150);
  const Outcome kept = {r0, r1, r2};
  // Adding and setting may end in the old state, the new one, or one with the concerned record
  // empty. Deleting has no such third state: the records are either all there or gone. In the last
  // case the inner braces mean a store without records.
  const SweepCase cases[] = {
      {"open", [](RecordStore*) {}, {kept}},
      {"add", [&](RecordStore* s) {
         // If the add fails, nothing is set and the old state must be found. If the add succeeds
         // and the set fails, a fourth, empty record remains.
         int id = -1;
         if (s->AddRecord(&id)) s->SetRecord(id, ToGVector(added));
       },
       {kept, {r0, r1, r2, added}, {r0, r1, r2, {}}}},
      {"set to more blocks", [&](RecordStore* s) { s->SetRecord(1, ToGVector(grown)); },
       {kept, {r0, grown, r2}, {r0, {}, r2}}},
      {"set in place", [&](RecordStore* s) { s->SetRecord(1, ToGVector(same_blocks)); },
       {kept, {r0, same_blocks, r2}, {r0, {}, r2}}},
      // Blocks inside the file, rewritten in one piece.
      {"set in place over two blocks", [&](RecordStore* s) { s->SetRecord(0, ToGVector(two_blocks)); },
       {kept, {two_blocks, r1, r2}, {{}, r1, r2}}},
      {"delete the first", [](RecordStore* s) { s->DeleteRecord(0); }, {kept, {r1, r2}}},
      {"delete the middle", [](RecordStore* s) { s->DeleteRecord(1); }, {kept, {r0, r2}}},
      {"delete all", [](RecordStore* s) { s->DeleteAll(); }, {kept, {}}},
  };
  StoreFixture fixture;
  // The scenario needs its own factory because fixture.Open() ends the test when the file cannot
  // be opened, and here a fault may cause just that.
  WinmFileFactory factory(G("Ombrix Mobile"));
  for (const SweepCase& c : cases) {
    INFO("scenario: " << std::string(c.name));
    FaultSweep sweep;
    sweep.prepare = [&] {
      // Starts from no file at all, so what an earlier scenario left behind cannot influence this
      // one.
      std::remove(fixture.HostPath().c_str());
      ScopedPtr<RecordStore> store(fixture.Open());
      for (const Bytes& r : kept) REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(r)));
    };
    sweep.scenario = [&] {
      File* file = factory.Open(G("store.dat"), true);
      // A fault in the open itself ends the scenario early; the check then has to find the records
      // unchanged.
      if (file == nullptr) return;
      ScopedPtr<RecordStore> store(CreateRecordStore(file));
      c.change(store.Get());
    };
    sweep.check = [&] {
      // Opens the store anew, so the comparison rests on what is in the file and not on the memory
      // of the store that met the fault.
      ScopedPtr<RecordStore> store(fixture.Open());
      Outcome found;
      for (int id = 0; id < store->GetCount(); ++id) found.push_back(Read(store.Get(), id));
      INFO("found " << Describe(found));
      CHECK(std::find(c.allowed.begin(), c.allowed.end(), found) != c.allowed.end());
    };
    CHECK(RunFaultSweep(sweep) > 0);
  }
}

TEST_CASE("A header that cannot be read leaves the file as it is and the store refuses every change") {
  StoreFixture fixture;
  {
    ScopedPtr<RecordStore> store(fixture.Open());
    REQUIRE(store->SetRecord(Add(store.Get()), ToGVector(Pattern(40, 1))));
  }
  Bytes before = fixture.FileBytes();
  // The read of the header fails while the store loads. A damaged header is replaced by a fresh
  // one, but one that could not be read may still describe good records, so it must not be
  // overwritten.
  WinceFaultArm("ReadFile", 1, ERROR_READ_FAULT, false);
  ScopedPtr<RecordStore> store(fixture.Open());
  CHECK(store->stopped());
  CHECK(store->GetCount() == 0);
  int id = -1;
  CHECK_FALSE(store->AddRecord(&id));
  // full() stays false although AddRecord failed, which lets a caller tell a stopped store from
  // one that has no room.
  CHECK_FALSE(store->full());
  CHECK_FALSE(store->DeleteAll());
  CHECK_FALSE(store->WriteHeader());
  store.Reset(nullptr);
  // Neither the refused changes nor closing the store has written to the file.
  CHECK(fixture.FileBytes() == before);
  store.Reset(fixture.Open());
  CHECK_FALSE(store->stopped());
  // The failure belonged to that one load: the next open reads the same header and finds the
  // record.
  CHECK(Read(store.Get(), 0) == Pattern(40, 1));
}
