// Reads the product version out of a file's version resource.
#include "common/platform/winm/public/winmappversioninfo.h"

#include <cstring>

#include "common/base/public/gvector.h"
#include "common/base/public/logging.h"
#include "windows.h"

GString GetFileVersionString(const GString& path, bool* ok) {
  KDASSERT(ok != nullptr);
  *ok = false;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.GetWideString(), &handle);
  KDEXPECT(handle == 0);
  if (size != 0) {
    GVector<uint8_t> block(static_cast<int>(size));
    LPVOID value = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoW(path.GetWideString(), handle, size, block.data()) &&
        VerQueryValueW(block.data(), u"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
      VS_FIXEDFILEINFO info;
      // Copied because value points into a byte buffer. A dwProductVersionMS of 0x00020001 prints
      // as 2.1.
      std::memcpy(&info, value, sizeof info);
      *ok = true;
      return GString::Format("%d.%d.%d.%d", HIWORD(info.dwProductVersionMS), LOWORD(info.dwProductVersionMS),
                             HIWORD(info.dwProductVersionLS), LOWORD(info.dwProductVersionLS));
    }
  }
  LogWarningIfEnabled("Couldn't get version information");
  return GString::FromUtf8("0.0.0.0");
}
