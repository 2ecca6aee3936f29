// Resource lookup in loaded modules: FindResourceW and friends, LoadStringW.
#include <cstring>

#include "wince/coredll/modules_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"

namespace {

// Serves the Win32 resource calls from a module's ResourceTable. An HRSRC is the address of an
// entry in that table and an HGLOBAL is the entry's data pointer, so nothing is copied or needs
// freeing. Entry checks a handle against the table of the module it is used with. LoadStringW
// needs no handle: it finds the string block itself and walks to the string.
const ResourceEntry* Entry(HMODULE module, HRSRC resource) {
  const ResourceTable* table = WinceModuleResources(module);
  auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
  if (table == nullptr) return nullptr;
  if (!table->Owns(entry)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry;
}

// Block (id / 16 + 1) holds 16 strings, each a length and its units.
bool FindString(const ResourceEntry& block, UINT id, const WCHAR** text, int* length) {
  size_t at = 0;
  // Strings have no index, so the ones before the wanted one must be stepped over. Each length is
  // checked before at moves on, which keeps at within size and the subtractions from wrapping.
  for (UINT i = 0; i <= (id & 15); ++i) {
    if (block.size - at < 2) return false;
    size_t n = block.data[at] | block.data[at + 1] << 8;
    if ((block.size - at - 2) / 2 < n) return false;
    if (i == (id & 15)) {
      *text = reinterpret_cast<const WCHAR*>(block.data + at + 2);
      *length = static_cast<int>(n);
      // A length of zero marks an id without a string, so it counts as not found.
      return n > 0;
    }
    at += 2 + 2 * n;
  }
  return false;
}

}  // namespace

extern "C" HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (DWORD e = WinceFaultHit("FindResourceW")) {
    SetLastError(e);
    return nullptr;
  }
  const ResourceTable* table = WinceModuleResources(module);
  // The last error stays as WinceModuleResources left it.
  if (table == nullptr) return nullptr;
  const ResourceEntry* entry = table->Find(type, name);
  if (entry == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(entry));
}

extern "C" HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (DWORD e = WinceFaultHit("LoadResource")) {
    SetLastError(e);
    return nullptr;
  }
  const ResourceEntry* entry = Entry(module, resource);
  return entry == nullptr ? nullptr : const_cast<uint8_t*>(entry->data);
}

extern "C" LPVOID LockResource(HGLOBAL data) { return data; }

extern "C" DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (DWORD e = WinceFaultHit("SizeofResource")) {
    SetLastError(e);
    return 0;
  }
  const ResourceEntry* entry = Entry(module, resource);
  return entry == nullptr ? 0 : entry->size;
}

extern "C" int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  if (DWORD e = WinceFaultHit("LoadStringW")) {
    SetLastError(e);
    return 0;
  }
  if (buffer == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the lookup, so a failed call leaves an empty string in the buffer.
  if (size > 0) buffer[0] = 0;
  const ResourceTable* table = WinceModuleResources(module);
  if (table == nullptr) return 0;
  // Id 14000 lies in block 14000 / 16 + 1 = 876.
  const ResourceEntry* block = table->Find(RT_STRING, MAKEINTRESOURCEW((id >> 4) + 1));
  const WCHAR* text = nullptr;
  int length = 0;
  if (block == nullptr || !FindString(*block, id, &text, &length)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (size == 0) {
    std::memcpy(buffer, &text, sizeof text);  // the caller passed the address of a pointer
    return length;
  }
  // One unit is kept for the terminator: 16 units into a buffer of 7 copy 6.
  int copied = length < size - 1 ? length : size - 1;
  for (int i = 0; i < copied; ++i) buffer[i] = text[i];
  buffer[copied] = 0;
  return copied;
}
