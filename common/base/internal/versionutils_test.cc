// Tests of the version comparison and the client identifier.
#include <doctest/doctest.h>

#include <string>

#include "common/base/public/versionutils.h"
#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Compares versions given as plain text, and builds client identifiers on simulated devices whose
// profile sets the platform, maker and system version. The identifier tests compare the complete
// string, so they also fix its separators and the order of its parts.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

GString S(const char* text) { return GString::FromUtf8(text); }

}  // namespace

TEST_CASE("ParseVersionComponent reads the number before the first dot") {
  CHECK(ParseVersionComponent(S("2.1.1880.0")) == 2);
  CHECK(ParseVersionComponent(S("1880")) == 1880);
  CHECK(ParseVersionComponent(S("")) == 0);
  // A component that does not parse and an empty one both read as 0.
  CHECK(ParseVersionComponent(S("beta.1")) == 0);
  CHECK(ParseVersionComponent(S(".5")) == 0);
}

TEST_CASE("IsVersionNewer compares components numerically") {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // "2.10" beats "2.9" because components are compared as numbers, not as text. "1.2" and "1.2.0"
  // are equal in both directions, as a missing component counts as 0.
  const Case cases[] = {
      {"2.1.1881.0", "2.1.1880.0", true}, {"2.1.1880.0", "2.1.1881.0", false},
      {"2.1.1880.0", "2.1.1880.0", false}, {"2.10", "2.9", true},
      {"3.0.0.0", "2.9.9999.9", true},   {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},           {"1.2.1", "1.2", true},
      {"1.2", "1.2.1", false},           {"1.3", "1.2.9", true},
      {"", "", false},                   {"1", "", true},
  };
  for (const Case& c : cases) {
    std::string a = c.a;
    std::string b = c.b;
    CAPTURE(a);
    CAPTURE(b);
    CHECK(IsVersionNewer(S(c.a), S(c.b)) == c.newer);
  }
}

TEST_CASE("the client identifier names platform, maker, system version and channel") {
  TestDevice device("platform.type = SmartPhone\nplatform.oem = Acme S200\nos.major = 5\nos.minor = 2\nos.build = 1236\n");
  CHECK(Utf8(BuildClientId(S("mobile-web"))) == "winm-SmartPhone-Acme S2005.2.1236/mobile-web");
}

TEST_CASE("the client identifier of the default device") {
  TestDevice device;
  // An empty suffix still leaves the slash at the end. The other parts come from the default
  // device, so a change to its values changes this text.
  CHECK(Utf8(BuildClientId(S(""))) == "winm-PocketPC-Touch Phone5.2.21139/");
}

TEST_CASE("a refused device query leaves its part of the identifier empty") {
  TestDevice device("platform.oem = Acme\n");
  // The armed failure hits the platform query, which BuildClientId makes first; the maker query
  // after it still succeeds.
  WinceFaultArm("SystemParametersInfoW", 1, ERROR_GEN_FAILURE, false);
  WinceFaultArm("GetVersionExW", 1, ERROR_GEN_FAILURE, false);
  // The empty platform leaves two dashes in a row, and the failed version query reads as 0.0.0.
  CHECK(Utf8(BuildClientId(S("x"))) == "winm--Acme0.0.0/x");
}
