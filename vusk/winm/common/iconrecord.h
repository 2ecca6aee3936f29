// One decoded icon as the UI draws it: a device bitmap and its size, found
// by its key.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "windows.h"

// The bitmap is deleted with the record.
struct IconRecord {
  IconRecord() = default;
  IconRecord(const IconRecord&) = delete;
  IconRecord& operator=(const IconRecord&) = delete;
  ~IconRecord();

  GString key;
  HBITMAP bitmap = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};
