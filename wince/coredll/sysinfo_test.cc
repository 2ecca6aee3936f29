// Tests of the platform type, OEM text and version query of the device.
#include <doctest/doctest.h>

#include <cstring>
#include <string>

#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_sysinfo.h"

namespace {

// Takes the size in bytes, as SystemParametersInfoW does: the default 512 is all 256 two-byte
// characters of the buffer. A failed query ends the test case through REQUIRE, so callers compare
// only text that was really read.
std::u16string ReadParameter(UINT action, UINT size_bytes = 512) {
  WCHAR buffer[256];
  // Leaves no zero unit in the buffer, so the string built below can end only at a NUL that the
  // call itself wrote.
  std::memset(buffer, 0xAB, sizeof buffer);
  REQUIRE(size_bytes <= sizeof buffer);
  REQUIRE(SystemParametersInfoW(action, size_bytes, buffer, 0) == TRUE);
  return std::u16string(buffer);
}

}  // namespace

TEST_CASE("the default device is a Pocket PC running 5.2") {
  TestDevice device;
  CHECK(ReadParameter(SPI_GETPLATFORMTYPE) == u"PocketPC");
  CHECK(ReadParameter(SPI_GETOEMINFO) == u"Touch Phone");

  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  REQUIRE(GetVersionExW(&info) == TRUE);
  CHECK(info.dwMajorVersion == 5);
  CHECK(info.dwMinorVersion == 2);
  CHECK(info.dwBuildNumber == 21139);
  CHECK(info.dwPlatformId == VER_PLATFORM_WIN32_CE);
  CHECK(info.szCSDVersion[0] == 0);
}

TEST_CASE("the profile names the platform, the maker and the version") {
  // The profile text is UTF-8, so the umlaut also checks the conversion to UTF-16.
  TestDevice device("platform.type = SmartPhone\nplatform.oem = Käse 9\nos.major = 6\nos.minor = 1\nos.build = 23\n");
  CHECK(ReadParameter(SPI_GETPLATFORMTYPE) == u"SmartPhone");
  CHECK(ReadParameter(SPI_GETOEMINFO) == u"Käse 9");
  OSVERSIONINFOW info = {};
  // Five 4-byte numbers plus 128 two-byte characters: 20 + 256 = 276, here spelled out instead of
  // taken from sizeof.
  info.dwOSVersionInfoSize = 276;
  REQUIRE(GetVersionExW(&info) == TRUE);
  CHECK(info.dwMajorVersion == 6);
  CHECK(info.dwMinorVersion == 1);
  CHECK(info.dwBuildNumber == 23);
}

TEST_CASE("a text fits exactly when the buffer holds it and its NUL") {
  TestDevice device("platform.type = Abc\n");
  // Three characters and the NUL are 4 units of 2 bytes, so 8 bytes just suffice and the 7 below
  // are one short.
  CHECK(ReadParameter(SPI_GETPLATFORMTYPE, 8) == u"Abc");
  WCHAR buffer[4];
  // Clears the error first, so that a value left by an earlier call cannot satisfy the check.
  SetLastError(0);
  CHECK(SystemParametersInfoW(SPI_GETPLATFORMTYPE, 7, buffer, 0) == FALSE);
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
}

TEST_CASE("unknown actions, missing buffers and wrong record sizes fail as on the device") {
  TestDevice device;
  WCHAR buffer[256];
  SetLastError(0);
  CHECK(SystemParametersInfoW(259, sizeof buffer, buffer, 0) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  SetLastError(0);
  CHECK(SystemParametersInfoW(SPI_GETOEMINFO, sizeof buffer, nullptr, 0) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);

  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = 148;
  SetLastError(0);
  CHECK(GetVersionExW(&info) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // The record was zeroed above, so this shows that a refused call filled in no version.
  CHECK(info.dwMajorVersion == 0);
  SetLastError(0);
  CHECK(GetVersionExW(nullptr) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("armed faults make both queries fail") {
  TestDevice device;
  WinceFaultArm("SystemParametersInfoW", 1, ERROR_GEN_FAILURE, false);
  WinceFaultArm("GetVersionExW", 1, ERROR_NOT_SUPPORTED, false);
  WCHAR buffer[256];
  CHECK(SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof buffer, buffer, 0) == FALSE);
  CHECK(GetLastError() == ERROR_GEN_FAILURE);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  CHECK(GetVersionExW(&info) == FALSE);
  CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  // The armed fault was spent by the one failing call, so the same arguments now succeed.
  CHECK(GetVersionExW(&info) == TRUE);
}
