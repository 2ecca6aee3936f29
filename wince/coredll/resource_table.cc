// Parsing of the resource blob (layout in resource_format.h), with every
// offset checked against the blob.
#include "wince/coredll/resource_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "wince/coredll/elf_section.h"
#include "wince/coredll/files_internal.h"
#include "wince/coredll/paths.h"
#include "wince/coredll/resource_format.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_strings.h"

namespace {

// Turns a resource blob into a list of entries and answers lookups by type and name. Load takes
// over the bytes, and Parse checks the header, the count, the keys and the data ranges. Entries
// point into blob_ or into the copies in aligned_, so the three vectors are filled and cleared
// together, and a pointer from Find is good only until the next Load. The byte readers check no
// bounds; their callers do that first.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

// A numeric key must lie in 1 to 0xFFFF. A text key must not be empty, because KeyMatches tells
// the two kinds apart by whether the name is empty.
bool ReadKey(const std::vector<uint8_t>& b, uint32_t value, bool is_string, uint32_t* id, std::u16string* name) {
  if (!is_string) {
    *id = value;
    return value != 0 && value <= 0xFFFF;
  }
  // Comparing value with the size first keeps the subtraction from wrapping around.
  if (value > b.size() || b.size() - value < 2) return false;
  size_t length = Get16(b, value);
  if (length == 0 || (b.size() - value - 2) / 2 < length) return false;
  for (size_t i = 0; i < length; ++i) name->push_back(static_cast<char16_t>(Get16(b, value + 2 + 2 * i)));
  return true;
}

// Only the wanted text is upper-cased, since stored names already are. Both must end together, so
// "RES" does not match "RES_IMG".
bool KeyMatches(LPCWSTR wanted, uint32_t id, const std::u16string& name) {
  if (IS_INTRESOURCE(wanted)) return name.empty() && id == LOWORD(wanted);
  if (name.empty()) return false;
  size_t i = 0;
  for (; wanted[i] != 0; ++i) {
    if (i >= name.size() || WinceToUpper(wanted[i]) != name[i]) return false;
  }
  return i == name.size();
}

}  // namespace

bool ResourceTable::Load(std::vector<uint8_t> blob) {
  entries_.clear();
  aligned_.clear();
  blob_ = std::move(blob);
  if (blob_.empty()) return true;
  if (Parse()) return true;
  // Parse may have filled some entries before it failed; clearing everything keeps a half-read
  // table from being searched.
  entries_.clear();
  aligned_.clear();
  blob_.clear();
  return false;
}

bool ResourceTable::Parse() {
  const std::vector<uint8_t>& b = blob_;
  if (b.size() < kResourceHeaderSize || std::memcmp(b.data(), kResourceMagic, 4) != 0 ||
      Get32(b, 4) != kResourceFormatVersion) {
    return false;
  }
  uint32_t count = Get32(b, 8);
  // Checked before the resize, so a huge count cannot cause a huge allocation. Dividing avoids
  // overflow: a blob of 52 bytes has room for (52 - 12) / 20 = 2 entries.
  if ((b.size() - kResourceHeaderSize) / kResourceEntrySize < count) return false;
  entries_.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = kResourceHeaderSize + size_t{i} * kResourceEntrySize;
    uint16_t flags = Get16(b, at + 10);
    uint32_t offset = Get32(b, at + 12);
    uint32_t size = Get32(b, at + 16);
    ResourceEntry& e = entries_[i];
    if (!ReadKey(b, Get32(b, at), flags & kResourceTypeIsString, &e.type_id, &e.type_name) ||
        !ReadKey(b, Get32(b, at + 4), flags & kResourceNameIsString, &e.name_id, &e.name) ||
        offset > b.size() || size > b.size() - offset) {
      return false;
    }
    e.data = b.data() + offset;
    e.size = size;
    if (offset % 4 != 0) {
      // The extra word gives even an empty resource a valid pointer; 5 bytes take 2 words. When
      // aligned_ grows, the inner vectors are moved with their buffers, so pointers set for
      // earlier entries stay valid.
      aligned_.emplace_back(size_t{size} / 4 + 1);
      if (size > 0) std::memcpy(aligned_.back().data(), e.data, size);
      e.data = reinterpret_cast<const uint8_t*>(aligned_.back().data());
    }
  }
  return true;
}

const ResourceEntry* ResourceTable::Find(LPCWSTR type, LPCWSTR name) const {
  if (type == nullptr || name == nullptr) return nullptr;
  for (const ResourceEntry& e : entries_) {
    if (KeyMatches(type, e.type_id, e.type_name) && KeyMatches(name, e.name_id, e.name)) return &e;
  }
  return nullptr;
}

bool ResourceTable::HasType(LPCWSTR type) const {
  if (type == nullptr) return false;
  for (const ResourceEntry& e : entries_) {
    if (KeyMatches(type, e.type_id, e.type_name)) return true;
  }
  return false;
}

// Compares addresses without reading through entry.
bool ResourceTable::Owns(const ResourceEntry* entry) const {
  return !entries_.empty() && entry >= entries_.data() && entry < entries_.data() + entries_.size();
}

DWORD ReadLibraryResources(const std::string& host_path, ResourceTable* table) {
  std::vector<uint8_t> blob;
  switch (ReadElfSection(host_path, kResourceSection, &blob)) {
    case ElfSectionResult::kUnreadable: return ERROR_FILE_NOT_FOUND;
    case ElfSectionResult::kNotElf: return ERROR_BAD_EXE_FORMAT;
    // A library without the section is no error: Load accepts an empty blob as a module without
    // resources.
    case ElfSectionResult::kNoSection:
    case ElfSectionResult::kFound: break;
  }
  return table->Load(std::move(blob)) ? 0 : ERROR_BAD_EXE_FORMAT;
}

DWORD ReadDeviceLibraryResources(const std::string& host_path, ResourceTable* table) {
  int fd = WinceOpenBelowRoot(host_path, O_RDONLY);
  if (fd < 0) return WinceErrorFromErrno(errno, host_path);
  // The /proc path names the file already open, so fd must stay open until the read is done.
  DWORD read = ReadLibraryResources("/proc/self/fd/" + std::to_string(fd), table);
  close(fd);
  return read;
}
