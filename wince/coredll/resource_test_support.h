// Test support: library files made of a given resource blob, so that tests
// and fuzz targets can hand the resource reader what no compiler writes.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "wince/coredll/resource_format.h"

struct BlobResource {
  uint32_t type;
  uint32_t name;
  std::vector<uint8_t> data;
  uint32_t padding = 0;  // bytes left before the data, after 4-alignment
};

inline void PutLittle(std::vector<uint8_t>* out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A blob of the resources, given by id; each one's data 4-aligned, then
// moved on by its padding.
inline std::vector<uint8_t> ResourceBlob(const std::vector<BlobResource>& resources) {
  size_t data_at = kResourceHeaderSize + resources.size() * kResourceEntrySize;
  std::vector<uint8_t> blob(data_at);
  std::memcpy(blob.data(), kResourceMagic, 4);
  PutLittle(&blob, 4, kResourceFormatVersion, 4);
  PutLittle(&blob, 8, resources.size(), 4);
  for (size_t i = 0; i < resources.size(); ++i) {
    const BlobResource& r = resources[i];
    size_t offset = (blob.size() + 3) / 4 * 4 + r.padding;
    blob.resize(offset);
    blob.insert(blob.end(), r.data.begin(), r.data.end());
    size_t at = kResourceHeaderSize + i * kResourceEntrySize;
    PutLittle(&blob, at, r.type, 4);
    PutLittle(&blob, at + 4, r.name, 4);
    PutLittle(&blob, at + 8, kResourceLanguage, 2);
    PutLittle(&blob, at + 12, offset, 4);
    PutLittle(&blob, at + 16, r.data.size(), 4);
  }
  return blob;
}

// Writes an ELF file (host path) whose one section beside the section names
// is the resource section holding blob: enough to load as a data file.
inline bool WriteResourceLibrary(const std::string& host_path, const std::vector<uint8_t>& blob) {
  static const char kNames[] = "\0.shstrtab\0.wince_rsrc";
  const size_t names_at = sizeof(Elf64_Ehdr);
  const size_t blob_at = names_at + sizeof kNames;
  const size_t table_at = (blob_at + blob.size() + 7) / 8 * 8;
  std::vector<uint8_t> file(table_at + 3 * sizeof(Elf64_Shdr));
  Elf64_Ehdr header = {};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof(Elf64_Ehdr);
  header.e_shoff = table_at;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 1;
  std::memcpy(file.data(), &header, sizeof header);
  std::memcpy(file.data() + names_at, kNames, sizeof kNames);
  if (!blob.empty()) std::memcpy(file.data() + blob_at, blob.data(), blob.size());
  Elf64_Shdr sections[3] = {};
  sections[1].sh_name = 1;
  sections[1].sh_type = SHT_STRTAB;
  sections[1].sh_offset = names_at;
  sections[1].sh_size = sizeof kNames;
  sections[2].sh_name = 11;
  sections[2].sh_type = SHT_PROGBITS;
  sections[2].sh_offset = blob_at;
  sections[2].sh_size = blob.size();
  std::memcpy(file.data() + table_at, sections, sizeof sections);
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}
