// Shared pieces of the fuzz targets that need a device: one device folder
// for the whole run, and inputs cut into records.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh device folder, made on first use and named by WINCE_ROOT; removed
// when the run ends.
inline const std::string& FuzzDeviceRoot() {
  // Never freed: the handler that removes the folder runs after the
  // statics are gone.
  static const std::string* root = [] {
    // In memory where the host has it: the stores flush on every close.
    std::error_code no_shm;
    std::string base = std::filesystem::is_directory("/dev/shm", no_shm)
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    auto* path = new std::string(base + "/ombrix-fuzz-XXXXXX");
    if (mkdtemp(path->data()) == nullptr) __builtin_trap();
    setenv("WINCE_ROOT", path->c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*root, ignored);
    });
    return path;
  }();
  return *root;
}

// The input as records: each a big-endian 16-bit length and that many bytes
// (the last one whatever is left).
inline std::vector<std::vector<uint8_t>> FuzzRecords(const uint8_t* data, size_t size) {
  std::vector<std::vector<uint8_t>> records;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    records.emplace_back(data + at, data + at + length);
    at += length;
  }
  return records;
}
