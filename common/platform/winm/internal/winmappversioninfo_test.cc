// The product version text of a library file on the device.
#include "common/platform/winm/public/winmappversioninfo.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"

namespace {

// Checks the version text of a library that has one, of paths that yield none, and the fatal null
// flag. Libraries are installed under forward-slash paths and looked up by backslash paths. Utf8
// converts the answer to a std::string, taking the length from the byte count, for comparison with
// plain literals.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

}  // namespace

TEST_CASE("the product version of a library file, as four numbers") {
  TestDevice device;
  InstallLibrary(device, WINCE_TEST_MARKER_LIB, "Program Files/Ombrix Search/ombrixhomescreenplugin.dll");
  InstallLibrary(device, WINCE_TEST_PLAIN_LIB, "Windows/plain.dll");
  bool ok = false;
  GString version = GetFileVersionString(
      GString::FromUtf8("\\Program Files\\Ombrix Search\\ombrixhomescreenplugin.dll"), &ok);
  CHECK(ok);
  CHECK(Utf8(version) == "2.1.1880.7");

  for (const char* path : {"\\Windows\\plain.dll", "\\Windows\\absent.dll", ""}) {
    CAPTURE(path);
    // Starts as true, so the check below proves that a failure clears it.
    ok = true;
    CHECK(Utf8(GetFileVersionString(GString::FromUtf8(path), &ok)) == "0.0.0.0");
    CHECK_FALSE(ok);
  }
}

TEST_CASE("GetFileVersionString without a success flag is fatal") {
  ExpectFatal([] { GetFileVersionString(GString::FromUtf8("\\Windows\\x.dll"), nullptr); });
}
