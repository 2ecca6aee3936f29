// Version comparison and the client identifier.
#include "common/base/public/versionutils.h"

#include "common/base/public/parseutils.h"
#include "windows.h"

namespace {

// The text after the first '.'; the empty text (a component of 0) when there
// is none.
GString AfterFirstDot(const GString& version) {
  int dot = version.IndexOf(u'.');
  return dot < 0 ? GString() : version.Substring(dot + 1);
}

GString SystemText(UINT action) {
  WCHAR buffer[256];
  // The size is given in bytes, not characters. A refused query gives the empty text.
  if (!SystemParametersInfoW(action, sizeof buffer, buffer, 0)) return GString();
  // Guarantees an end for FromWide even if the text filled the buffer.
  buffer[255] = 0;
  return GString::FromWide(buffer);
}

}  // namespace

int32_t ParseVersionComponent(const GString& version) {
  int dot = version.IndexOf(u'.');
  bool error;
  int32_t value = ParseInt(dot < 0 ? version : version.Substring(0, dot), &error);
  // Text that is no number counts as 0, so "beta.1" compares like "0.1".
  return error ? 0 : value;
}

bool IsVersionNewer(const GString& a, const GString& b) {
  GString rest_a = a;
  GString rest_b = b;
  for (;;) {
    int32_t component_a = ParseVersionComponent(rest_a);
    int32_t component_b = ParseVersionComponent(rest_b);
    if (component_a != component_b) return component_a > component_b;
    // Ends only when both texts have run out of dots. The shorter one goes on as zeros: "1.2"
    // against "1.2.1" ends in 0 against 1.
    if (rest_a.IndexOf(u'.') < 0 && rest_b.IndexOf(u'.') < 0) return false;
    rest_a = AfterFirstDot(rest_a);
    rest_b = AfterFirstDot(rest_b);
  }
}

GString BuildClientId(const GString& suffix) {
  GString platform = SystemText(SPI_GETPLATFORMTYPE);
  GString oem = SystemText(SPI_GETOEMINFO);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // A failed query resets the structure, which makes the version "0.0.0".
  if (!GetVersionExW(&info)) info = OSVERSIONINFOW();
  GString version = GString::Format("%d.%d.%d", static_cast<int32_t>(info.dwMajorVersion),
                                    static_cast<int32_t>(info.dwMinorVersion),
                                    static_cast<int32_t>(info.dwBuildNumber));
  // The maker text and the version have no separator: "Acme S200" and 5.2.1236 give "Acme
  // S2005.2.1236".
  return GString::Format("winm-%S-%S%S/%S", &platform, &oem, &version, &suffix);
}
