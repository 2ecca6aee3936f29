// The resources of one module, parsed from its resource blob; lookups by type
// and name as FindResourceW takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wince_types.h"

// A resource's data is 4-aligned, as the platform keeps it.
struct ResourceEntry {
  uint32_t type_id = 0;
  std::u16string type_name;  // upper-cased; empty for a type given by id
  uint32_t name_id = 0;
  std::u16string name;  // upper-cased; empty for a resource given by id
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

class ResourceTable {
 public:
  // Takes the blob; an empty one is a module without resources. False for a
  // malformed blob (the table is left empty).
  bool Load(std::vector<uint8_t> blob);
  // type and name: MAKEINTRESOURCEW ids or texts (letter case ignored).
  const ResourceEntry* Find(LPCWSTR type, LPCWSTR name) const;
  // Whether any resource of the type is present.
  bool HasType(LPCWSTR type) const;
  bool Owns(const ResourceEntry* entry) const;

 private:
  bool Parse();

  std::vector<uint8_t> blob_;
  // Copies of the resources that lie at an offset not 4-aligned in the blob,
  // so that readers of their 16- and 32-bit fields never read unaligned.
  std::vector<std::vector<uint32_t>> aligned_;
  std::vector<ResourceEntry> entries_;
};

// Reads the resources of a library file (host path) without loading it.
// 0, or the platform's error: ERROR_FILE_NOT_FOUND, ERROR_BAD_EXE_FORMAT
// (no ELF file, or a malformed blob).
DWORD ReadLibraryResources(const std::string& host_path, ResourceTable* table);
// ReadLibraryResources of a library on the device, read through a descriptor
// opened below the root, so that a link swapped in after the path's check
// cannot lead the read elsewhere.
DWORD ReadDeviceLibraryResources(const std::string& host_path, ResourceTable* table);
