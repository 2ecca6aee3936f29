// Throughput of RecordStore::SetRecord and ReadRecord for records the size
// of query-history entries, on a fresh device's data folder.
#include <cstdio>

#include "bench/bench.h"
#include "common/base/public/scopedptr.h"
#include "common/persistence/public/recordstore.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"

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

}  // namespace

int main() {
  TestDevice device;
  WinmFileFactory factory(GString::FromUtf8("Ombrix Mobile"));
  for (int size : {40, 120, 300}) Measure(&factory, size);
  return 0;
}
