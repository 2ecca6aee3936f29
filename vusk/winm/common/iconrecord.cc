// The decoded icon record.
#include "vusk/winm/common/iconrecord.h"

IconRecord::~IconRecord() {
  if (bitmap != nullptr) DeleteObject(bitmap);
}
