// Fuzz target for the resource reader: every input is the resource blob of
// a library, which is loaded as a data file and asked every resource call
// for each resource its table lists. Oracle: each resource's bytes are the
// bytes at its place in the blob.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "wince/coredll/resource_format.h"
#include "wince/coredll/resource_test_support.h"
#include "windows.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

const WCHAR* const kPath = u"\\fuzz.dll";

// Whether a table entry gives its type and name by id.
bool ById(const uint8_t* entry) {
  uint16_t flags = static_cast<uint16_t>(entry[10] | entry[11] << 8);
  return (flags & (kResourceTypeIsString | kResourceNameIsString)) == 0;
}

void ReadStrings(HMODULE module, uint32_t block) {
  for (UINT i = 0; i < 16; ++i) {
    UINT id = (block - 1) * 16 + i;
    WCHAR buffer[8];
    int copied = LoadStringW(module, id, buffer, 8);
    if (copied < 0 || copied > 7 || buffer[copied] != 0) __builtin_trap();
    const WCHAR* text = nullptr;
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    for (int k = 0; k < length; ++k) {
      if (text[k] == 0xFFFF) buffer[0] = 0;  // every unit is read
    }
  }
}

void ReadVersion() {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(kPath, &handle);
  if (size == 0) return;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(kPath, 0, size, block.data())) __builtin_trap();
  for (const WCHAR* sub : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904b0\\ProductName",
                           u"\\StringFileInfo\\040904B0\\FileVersion"}) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), sub, &value, &length)) {
      const uint8_t* start = static_cast<const uint8_t*>(value);
      if (start < block.data() || start > block.data() + block.size()) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> blob(data, data + size);
  if (!WriteResourceLibrary(FuzzDeviceRoot() + "/fuzz.dll", blob)) __builtin_trap();
  HMODULE module = LoadLibraryExW(kPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 0;
  uint32_t count = size >= kResourceHeaderSize ? Get32(data + 8) : 0;
  for (uint32_t i = 0; i < count && kResourceHeaderSize + (i + 1) * kResourceEntrySize <= size; ++i) {
    const uint8_t* entry = data + kResourceHeaderSize + i * kResourceEntrySize;
    if (!ById(entry)) continue;  // named ones are found by their names, not asked here
    uint32_t type = Get32(entry);
    uint32_t name = Get32(entry + 4);
    // The first resource of this type and name is the one found.
    for (uint32_t j = 0; j < i; ++j) {
      const uint8_t* other = data + kResourceHeaderSize + j * kResourceEntrySize;
      if (ById(other) && Get32(other) == type && Get32(other + 4) == name) {
        entry = other;
        break;
      }
    }
    uint32_t offset = Get32(entry + 12);
    uint32_t length = Get32(entry + 16);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(name), MAKEINTRESOURCEW(type));
    if (found == nullptr) __builtin_trap();
    const void* bytes = LockResource(LoadResource(module, found));
    if (SizeofResource(module, found) != length || bytes == nullptr) __builtin_trap();
    if (length > 0 && std::memcmp(bytes, data + offset, length) != 0) __builtin_trap();
    if (type == 6) ReadStrings(module, name);
    if (type == 2) DeleteObject(LoadBitmapW(module, MAKEINTRESOURCEW(name)));
  }
  ReadVersion();
  FreeLibrary(module);
  return 0;
}
