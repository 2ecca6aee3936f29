// Throughput of RecordStore::SetRecord and ReadRecord for records the size
// of query-history entries, on a fresh device's data folder; and the file
// calls of one SetRecord of 300 bytes into free blocks that follow each
// other, and of one ReadRecord of it, beside the goals.
#include <cstdio>
#include <string>

#include "bench/bench.h"
#include "common/base/public/scopedptr.h"
#include "common/persistence/public/recordstore.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

constexpr int kRecords = 200;

GVector<uint8_t> Record(int size, int seed) {
  GVector<uint8_t> bytes(size);
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i);
  return bytes;
}

void Measure(WinmFileFactory* factory, int record_size) {
  GString name = GString::Format("bench_%d.dat", record_size);
  ScopedPtr<RecordStore> store(CreateRecordStore(factory->Open(name, true)));
  for (int i = 0; i < kRecords; ++i) {
    int id = 0;
    store->AddRecord(&id);
    store->SetRecord(id, Record(record_size, i));
  }
  GVector<uint8_t> data = Record(record_size, 7);
  std::string label = std::to_string(record_size) + "-byte records";
  bench::Run("SetRecord, " + label, [&](long i) { store->SetRecord(static_cast<int>(i % kRecords), data); });
  bench::Run("ReadRecord, " + label, [&](long i) {
    GVector<uint8_t> out;
    store->ReadRecord(static_cast<int>(i % kRecords), &out);
  });
  // A growing record moves to other blocks each time.
  GVector<uint8_t> longer = Record(record_size + kRecordStoreBlockSize, 9);
  bench::Run("SetRecord alternating sizes, " + label,
             [&](long i) { store->SetRecord(static_cast<int>(i % kRecords), i % 2 == 0 ? longer : data); });
}

// The calls through which a store reaches its file.
int FileCalls() {
  int calls = 0;
  for (const char* call : {"CreateFileW", "ReadFile", "WriteFile", "SetFilePointer", "GetFileSize", "SetEndOfFile",
                           "FlushFileBuffers", "DeleteFileW", "MoveFileW", "GetFileAttributesW"}) {
    calls += WinceFaultCount(call);
  }
  return calls;
}

// Counts the file calls of writing then reading one 300-byte record: into
// free blocks inside the file (a deleted record's), and into the blocks past
// the file's end, which a growing store appends a block at a time.
bool CountFileCalls(WinmFileFactory* factory) {
  ScopedPtr<RecordStore> store(CreateRecordStore(factory->Open(GString::FromUtf8("bench_calls.dat"), true)));
  constexpr int kSize = 300;
  int id = 0;
  for (int i = 0; i < 20; ++i) {
    store->AddRecord(&id);
    store->SetRecord(id, Record(kSize, i));
  }
  GVector<uint8_t> data = Record(kSize, 3);
  bool ok = store->DeleteRecord(5) && store->AddRecord(&id);
  int before = FileCalls();
  ok = store->SetRecord(id, data) && ok;
  int set_calls = FileCalls() - before;
  GVector<uint8_t> read;
  before = FileCalls();
  ok = store->ReadRecord(id, &read) && read.count() == kSize && ok;
  int read_calls = FileCalls() - before;
  for (int i = 0; ok && i < kSize; ++i) ok = read[i] == data[i];
  ok = store->AddRecord(&id) && ok;
  before = FileCalls();
  ok = store->SetRecord(id, data) && ok;
  int append_calls = FileCalls() - before;
  std::printf("SetRecord of %d bytes in free blocks: %d file calls (goal: at most 4)\n", kSize, set_calls);
  std::printf("ReadRecord of %d bytes: %d file calls (goal: at most 3)\n", kSize, read_calls);
  std::printf("SetRecord of %d bytes past the end of the file: %d file calls\n", kSize, append_calls);
  return ok;
}

}  // namespace

int main() {
  TestDevice device;
  WinmFileFactory factory(GString::FromUtf8("Ombrix Mobile"));
  for (int size : {40, 120, 300}) Measure(&factory, size);
  return CountFileCalls(&factory) ? 0 : 1;
}
