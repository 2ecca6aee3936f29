// Fuzz target for the record store's loader: every input is the start of a
// store file's header region, followed by 64 blocks of known bytes.
// Oracle: what the store read it still reads after a record was added and
// the file reopened, and the added record reads back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/base/public/scopedptr.h"
#include "common/persistence/public/recordstore.h"
#include "common/persistence/public/winmfile.h"
#include "fuzz/fuzz_device.h"

namespace {

const char kFolder[] = "Ombrix Mobile";
const char kName[] = "store.dat";

RecordStore* OpenStore(WinmFileFactory* files) {
  File* file = files->Open(GString::FromUtf8(kName), true);
  if (file == nullptr) __builtin_trap();
  return CreateRecordStore(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string folder = FuzzDeviceRoot() + "/Application Data/" + kFolder;
  std::filesystem::create_directories(folder);
  {
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < static_cast<size_t>(kRecordStoreDataOffset)) file.resize(kRecordStoreDataOffset);
    for (int i = 0; i < 64 * kRecordStoreBlockSize; ++i) file.push_back(static_cast<uint8_t>(i * 7 + 1));
    std::ofstream out(folder + "/" + kName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  WinmFileFactory files(GString::FromUtf8(kFolder));
  std::vector<GVector<uint8_t>> records;
  std::vector<bool> readable;
  const GVector<uint8_t> added(5, reinterpret_cast<const uint8_t*>("added"));
  bool stored = false;
  {
    ScopedPtr<RecordStore> store(OpenStore(&files));
    for (int id = 0; id < store->GetCount(); ++id) {
      records.emplace_back();
      readable.push_back(store->ReadRecord(id, &records.back()));
      if (store->GetRecordSize(id) < 0) __builtin_trap();
    }
    int id = -1;
    stored = store->AddRecord(&id) && store->SetRecord(id, added);
    if (!stored && id >= 0) store->DeleteRecord(id);
  }
  ScopedPtr<RecordStore> again(OpenStore(&files));
  if (again->GetCount() != static_cast<int>(records.size()) + (stored ? 1 : 0)) __builtin_trap();
  for (size_t id = 0; id < records.size(); ++id) {
    if (!readable[id]) continue;
    GVector<uint8_t> bytes;
    if (!again->ReadRecord(static_cast<int>(id), &bytes) || !bytes.Equals(records[id])) __builtin_trap();
  }
  if (stored) {
    GVector<uint8_t> bytes;
    if (!again->ReadRecord(static_cast<int>(records.size()), &bytes) || !bytes.Equals(added)) __builtin_trap();
  }
  return 0;
}
