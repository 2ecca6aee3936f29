// ELF section lookup over the section header table; every offset and size is
// checked against the file before it is used.
#include "wince/coredll/elf_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Fills the whole buffer or fails. Short reads are continued from where they stopped, and reaching
// the end of the file early counts as failure.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Written with a subtraction because offset + size could wrap around. With a file of 100 bytes,
// offset 90 and size 20, the test is 20 <= 10 and fails.
bool Within(uint64_t offset, uint64_t size, uint64_t file_size) {
  return offset <= file_size && size <= file_size - offset;
}

ElfSectionResult Find(int fd, uint64_t file_size, const char* section, std::vector<uint8_t>* bytes) {
  Elf64_Ehdr header;
  if (file_size < sizeof header || !ReadAt(fd, 0, &header, sizeof header)) return ElfSectionResult::kNotElf;
  // The entry size must match too, since the table is read straight into an array of Elf64_Shdr.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return ElfSectionResult::kNotElf;
  }
  // Without a name table no section can be found by name. The index is checked here because it is
  // used on the vector below.
  if (header.e_shnum == 0 || header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum) {
    return ElfSectionResult::kNoSection;
  }
  // Widened to 64 bits before multiplying; e_shnum has 16 bits, so the table stays below 4 MiB.
  uint64_t table_size = uint64_t{header.e_shnum} * sizeof(Elf64_Shdr);
  if (!Within(header.e_shoff, table_size, file_size)) return ElfSectionResult::kNotElf;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, header.e_shoff, sections.data(), table_size)) return ElfSectionResult::kUnreadable;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  if (names.sh_type != SHT_STRTAB || !Within(names.sh_offset, names.sh_size, file_size)) {
    return ElfSectionResult::kNotElf;
  }
  std::vector<char> name_table(names.sh_size);
  if (!ReadAt(fd, names.sh_offset, name_table.data(), name_table.size())) return ElfSectionResult::kUnreadable;
  size_t wanted = std::strlen(section);
  for (const Elf64_Shdr& s : sections) {
    // The name and its closing NUL must both fit in what is left of the table. With 10 bytes, a
    // name at 4 and 6 letters wanted, 6 <= 6 skips the entry.
    if (s.sh_name >= name_table.size() || name_table.size() - s.sh_name <= wanted) continue;
    // Comparing the NUL as well keeps ".text" from matching ".text2".
    if (std::memcmp(&name_table[s.sh_name], section, wanted + 1) != 0) continue;
    // A SHT_NOBITS section takes up no bytes in the file, so there is nothing to read.
    if (s.sh_type == SHT_NOBITS || !Within(s.sh_offset, s.sh_size, file_size)) return ElfSectionResult::kNotElf;
    bytes->resize(s.sh_size);
    if (!ReadAt(fd, s.sh_offset, bytes->data(), bytes->size())) {
      bytes->clear();
      return ElfSectionResult::kUnreadable;
    }
    return ElfSectionResult::kFound;
  }
  return ElfSectionResult::kNoSection;
}

}  // namespace

ElfSectionResult ReadElfSection(const std::string& host_path, const char* section, std::vector<uint8_t>* bytes) {
  bytes->clear();
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ElfSectionResult::kUnreadable;
  struct stat st;
  // Stands when fstat fails.
  ElfSectionResult result = ElfSectionResult::kUnreadable;
  if (fstat(fd, &st) == 0) {
    // Only a regular file has a size that the bounds checks can rely on.
    result = S_ISREG(st.st_mode) ? Find(fd, static_cast<uint64_t>(st.st_size), section, bytes)
                                 : ElfSectionResult::kNotElf;
  }
  close(fd);
  return result;
}
