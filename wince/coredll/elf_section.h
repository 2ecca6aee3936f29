// Reads one named section of an ELF file from the file itself, without
// loading it: how a library's resources are found, also for data-file loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ElfSectionResult { kFound, kNoSection, kNotElf, kUnreadable };

// The bytes of the section in *bytes (empty unless found). kNotElf for a
// file that is not a well-formed 64-bit little-endian ELF file.
ElfSectionResult ReadElfSection(const std::string& host_path, const char* section, std::vector<uint8_t>* bytes);
