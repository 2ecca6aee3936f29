// Launching for the services: addresses, programs, and the maps
// application's business search as the device's shell journals it.
#include "vusk/winm/common/winmlaunchservice.h"

#include <doctest/doctest.h>

#include <map>
#include <string>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"

namespace {

// The tests run the launch service against a fake inventory and a fake location, while the
// launches themselves go through the test device's shell. LaunchDevice installs a small peer
// program and lists it under the maps id, so a business search ends as a journal line for that
// program. Each test then compares the return code and the journal, which shows both what was
// launched and that a refused call launched nothing.
GString G(const char* text) { return GString::FromUtf8(text); }

// Reading does not empty the journal: after two searches it holds two lines, so later checks look
// at the size or the last entry.
std::vector<std::string> Launches() { return WinceReadJournal("launch"); }

// Lists the ids it is given, each with an install state and a launch spec.
class FakeInventory : public Inventory {
 public:
  struct App {
    int32_t state;
    std::string spec;
  };
  int Count() override { return static_cast<int>(apps.size()); }
  void GetVisibleIds(GVector<GString>* out) override {
    // The list is replaced, not extended, so a vector used before carries no old ids over.
    out->Resize(0);
    for (const auto& app : apps) out->Append(G(app.first.c_str()));
  }
  int32_t GetInstalledMask() override { return 0; }
  // The lookup uses at(), which throws for an unknown id. A search that asked for the spec or the
  // state before checking the list would therefore fail the "not in the inventory" case.
  GString GetPlatformId(const GString& id) override { return G(apps.at(Utf8Text(id)).spec.c_str()); }
  GString GetTitle(const GString&) override { return GString(); }
  GString GetDescription(const GString&) override { return GString(); }
  GString GetIconAddress(const GString&, bool) override { return GString(); }
  int32_t GetInstallState(const GString& id) override { return apps.at(Utf8Text(id)).state; }
  int32_t GetKind(const GString&) override { return kInventoryKindInstallable; }
  GString GetInstalledPath(const GString&) override { return GString(); }
  GString GetVersion(const GString&) override { return GString(); }
  int32_t Reserved() override { return 0; }
  int32_t GetSize(const GString&) override { return 0; }
  GString GetWebAddress(const GString&) override { return GString(); }
  GString GetDownloadAddress(const GString&) override { return GString(); }
  int32_t GetWeight(const GString&) override { return 0; }
  GString GetField11(const GString&) override { return GString(); }
  void Refresh(const GString&, const GString&, bool) override {}
  void AddListener(InventoryListener*) override {}
  void RemoveListener(InventoryListener*) override {}
  void MoveApplication(int, int) override {}

  std::map<std::string, App> apps;
};

class FakeLocation : public LocationService {
 public:
  void SetEnabled(bool) override {}
  bool IsEnabled() override { return true; }
  bool GetLocation(Location* out) override {
    // Without a fix the output is left untouched, so the caller has only the return value to go
    // by.
    if (!has_fix) return false;
    out->latitude = latitude;
    out->longitude = longitude;
    return true;
  }
  void AddListener(LocationListener*) override {}
  void RemoveListener(LocationListener*) override {}
  bool has_fix = true;
  // Both defaults are exact in binary, so their five-decimal texts, 51.50000 and -0.12500, involve
  // no rounding.
  double latitude = 51.5;
  double longitude = -0.125;
};

// This launch spec names a registry key instead of a path; the program is found through the
// InstallPath value that LaunchDevice writes under that key.
const char kPeerSpec[] = "'registry_key':'Peer'";

// Member order matters: the service takes the addresses of the inventory and the location, so they
// are declared before it and destroyed after it. The device comes first and outlives them all.
struct LaunchDevice {
  LaunchDevice() {
    InstallPeer(device);
    WinmRegistryEditor registry;
    REQUIRE(registry.WriteString(RegistryLocation(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix\\Peer"), G("InstallPath")),
                                 GString::FromWide(kPeerPath)));
    inventory.apps["vrt"] = {kInstallStateInstalled, kPeerSpec};
  }
  TestDevice device;
  FakeInventory inventory;
  FakeLocation location;
  WinmLaunchService launch{&inventory, &location};
};

// The space in the query turns into + and the accented letter into %C3%A9, one escape for each of
// its two UTF-8 bytes.
const char kPizzaParameters[] =
    " -URL \"http://www.ombrix.com/vrt/x?action=BUSI&q=pizza+%C3%A9&a=@latlon:51.50000,-0.12500\"";

}  // namespace

TEST_CASE("a business search hands the maps application the encoded query and the position with five decimals") {
  LaunchDevice d;
  CHECK(d.launch.SearchBusiness(G("pizza \xC3\xA9")) == kLaunchSucceeded);
  // The journal fields are separated by tabs: kind, program path, parameters, flags, verb and
  // outcome.
  CHECK(Launches() == std::vector<std::string>{"program\t\\Program Files\\Peer\\peer.exe\t" +
                                               std::string(kPizzaParameters) + "\t0x0\tOpen\tok"});

  // An upgradable copy is installed too.
  d.inventory.apps["vrt"].state = kInstallStateUpgradable;
  // A southern latitude and an eastern longitude swap the signs of the first search, and four
  // decimals are padded to five: -33.8688 becomes -33.86880.
  d.location.latitude = -33.8688;
  d.location.longitude = 151.2093;
  CHECK(d.launch.SearchBusiness(G("a&b")) == kLaunchSucceeded);
  CHECK(Launches().size() == 2);
  CHECK(Launches().back().find("q=a%26b&a=@latlon:-33.86880,151.20930\"") != std::string::npos);
}

TEST_CASE("a business search without the maps application, installed, or a position launches nothing") {
  struct Case {
    const char* what;
    bool listed;
    int32_t state;
    bool has_fix;
  };
  const Case cases[] = {
      {"not in the inventory", false, kInstallStateInstalled, true},
      {"not installed", true, kInstallStateNotInstalled, true},
      {"state unknown", true, kInstallStateUnknown, true},
      {"no position", true, kInstallStateInstalled, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // A new device for each case starts with an empty journal and the default inventory, so no
    // case sees the changes of the one before.
    LaunchDevice d;
    if (!c.listed) {
      d.inventory.apps.erase("vrt");
      // Another installed program stays listed, which shows that the search goes by id and does
      // not take whatever the inventory holds.
      d.inventory.apps["maps"] = {kInstallStateInstalled, kPeerSpec};
    } else {
      d.inventory.apps["vrt"].state = c.state;
    }
    d.location.has_fix = c.has_fix;
    CHECK(d.launch.SearchBusiness(G("pizza")) == kLaunchFailed);
    CHECK(Launches().empty());
  }
}

TEST_CASE("addresses go to the browser, launch specs to their programs, the rest fails") {
  LaunchDevice d;
  CHECK(d.launch.OpenUrl(G("http://x/a")) == kLaunchSucceeded);
  CHECK(d.launch.OpenUrl(G("ftp://x/a")) == kLaunchFailed);
  CHECK(d.launch.LaunchApp(G("'path':'\\None\\none.exe'")) == kLaunchFailed);
  CHECK(d.launch.LaunchApp(G(kPeerSpec)) == kLaunchSucceeded);
  CHECK(d.launch.FirstUnsupported() == kLaunchFailed);
  CHECK(d.launch.SecondUnsupported() == kLaunchFailed);
  // Only the two successful calls appear: the ftp address and the missing program leave no line in
  // the journal.
  CHECK(Launches() == std::vector<std::string>{"address\thttp://x/a\t\t0x400\topen\tok",
                                               "program\t\\Program Files\\Peer\\peer.exe\t\t0x0\tOpen\tok"});
}
