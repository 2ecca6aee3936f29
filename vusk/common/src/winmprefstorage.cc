// Preferences stored in the registry, one REG_BINARY value per id.
#include "vusk/common/inc/winmprefstorage.h"

#include <atomic>

namespace {

// Keeps each preference as raw bytes in a registry value named after its id, so id 20 is "pref20".
// An empty value stands for absence: Remove writes one instead of deleting the value, and Read
// reports it as absent. Writes, removals included, raise one counter shared by all storage objects
// in the process.
std::atomic<uint32_t> g_writes{0};

GString ValueName(int id) { return GString::Format("pref%d", id); }

}  // namespace

WinmPrefStorage::WinmPrefStorage(const RegistryLocation& key) : key_(key.root, key.path) {}

// A failed read also gives false; callers who must tell it from absence need Read.
bool WinmPrefStorage::Has(int id) {
  GVector<uint8_t> bytes;
  return Read(id, &bytes) == PrefRead::kPresent;
}

void WinmPrefStorage::Set(int id, const GVector<uint8_t>& bytes) {
  ++g_writes;
  RegistryLocation::WriteRaw(key_.root, key_.path, ValueName(id), REG_BINARY, bytes);
}

uint32_t WinmPrefStorage::ChangeCount() { return g_writes.load(); }

PrefRead WinmPrefStorage::Read(int id, GVector<uint8_t>* out) {
  GVector<uint8_t> bytes;
  LONG error = ERROR_SUCCESS;
  if (!RegistryLocation::ReadRaw(key_.root, key_.path, ValueName(id), REG_BINARY, &bytes, &error)) {
    // Only a value that is not found counts as absent; other errors are failures.
    return error == ERROR_FILE_NOT_FOUND ? PrefRead::kAbsent : PrefRead::kFailed;
  }
  if (bytes.IsEmpty()) return PrefRead::kAbsent;
  // Reached only with data in hand, so out keeps its old content on absence or failure.
  out->Swap(&bytes);
  return PrefRead::kPresent;
}

void WinmPrefStorage::Remove(int id) { Set(id, GVector<uint8_t>()); }
