// The maker's hosts as the code sees them, and the default device, which
// leads each of them to the stand-in server.
#include <doctest/doctest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/base/public/makerhosts.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Puts country suffixes into the web host pattern and checks the resulting names, then looks the
// same names up in the default device's profile to see that they share one server. Narrow keeps
// the low byte of each unit, so it is exact for ASCII hosts only.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

std::string WebHost(const std::string& suffix) {
  std::string host = Narrow(kMakerWebHostPattern);
  size_t at = host.find("%S");
  // Without the marker, replace would get an invalid position, so the test stops here.
  REQUIRE(at != std::string::npos);
  return host.replace(at, 2, suffix);
}

std::string DefaultProfile() {
  std::ifstream in(OMBRIX_DEFAULT_DEVICE_PROFILE);
  REQUIRE(in.good());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST_CASE("A country's web host ends in its domain suffix, within the maker's web domain") {
  std::string pattern = Narrow(kMakerWebHostPattern);
  // Equal first and last positions rule out a second marker; WebHost requires that there is one.
  CHECK(pattern.find("%S") == pattern.rfind("%S"));
  for (const char* suffix : {"com", "co.uk", "cn"}) {
    std::string host = WebHost(suffix);
    CHECK(host.size() > std::string(suffix).size());
    CHECK(host.compare(host.size() - std::string(suffix).size(), std::string::npos, suffix) == 0);
  }
  CHECK(WebHost("com").find(Narrow(kMakerWebDomain)) != std::string::npos);
  CHECK(Narrow(kAppRequestHost) == kAppRequestHostUtf8);
}

TEST_CASE("The default device leads the application-request host and every web host to one server") {
  TestDevice device(DefaultProfile());
  std::string server = WinceProfileString(std::string("host.") + kAppRequestHostUtf8);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  CHECK(server.rfind("127.0.0.1:", 0) == 0);
  for (const char* suffix : {"com", "co.uk", "com.au", "de", "cn", "vn"}) {
    CAPTURE(suffix);
    CHECK(WinceProfileString("host." + WebHost(suffix)) == server);
  }
  // A suffix that is not listed has no entry, so the profile does not match hosts by pattern.
  CHECK_FALSE(WinceProfileHas("host." + WebHost("example")));
}
