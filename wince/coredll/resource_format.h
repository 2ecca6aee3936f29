// The layout of the resource blob that the resource compiler writes into a
// library's ELF section and the module loader reads back. Little-endian.
//
//   header   "WCRS", u32 format version (1), u32 entry count
//   entries  count x { u32 type, u32 name, u16 language, u16 flags,
//                      u32 data offset, u32 data size }
//   data     each resource's bytes in its Win32 binary form, 4-aligned
//
// A type or name is an id, or (flag bit set) the blob offset of a u16 length
// followed by that many UTF-16 units, upper-cased.
#pragma once

#include <cstdint>

constexpr const char* kResourceSection = ".wince_rsrc";
constexpr char kResourceMagic[4] = {'W', 'C', 'R', 'S'};
constexpr uint32_t kResourceFormatVersion = 1;
constexpr uint32_t kResourceHeaderSize = 12;
constexpr uint32_t kResourceEntrySize = 20;
constexpr uint16_t kResourceTypeIsString = 0x1;
constexpr uint16_t kResourceNameIsString = 0x2;
constexpr uint16_t kResourceLanguage = 1033;
