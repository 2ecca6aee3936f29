// The browser and program launches as the device's shell journals them,
// launch specs, special folders and the Today-item tests.
#include "vusk/winm/common/winmtools.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aygshell.h"
#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"

namespace {

// Exercises the launch, launch-spec, folder and Today functions on a test device and judges them
// by what the device recorded. Shell launches leave tab-separated lines in a journal, with the
// outcome, file, parameters, mask, verb and result, and the tests compare whole lines. Failures
// are provoked by arming a fault for a named system call just before the function under test runs.
// Files, registry values and the peer program are put on the device first, so the device has to be
// built before them.
GString G(const char* text) { return GString::FromUtf8(text); }

// The journal keeps growing during a test, so later checks look at its last line or count from a
// remembered size.
std::vector<std::string> Launches() { return WinceReadJournal("launch"); }

// The content does not matter; the file only has to exist and open for reading. Missing parent
// folders are made first, as the stream would not create them.
void WriteFile(const TestDevice& device, const std::string& relative) {
  std::filesystem::path path = device.HostPath(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

struct TodayItem {
  const char* name;
  // Tells an item without an "Enabled" value from one whose value is 0; the number alone could
  // not.
  bool has_enabled;
  uint32_t enabled;
  const char* library;  // null: no "DLL" value
};

void WriteTodayItems(RegistryEditor* registry, const std::vector<TodayItem>& items) {
  for (const TodayItem& item : items) {
    RegistryKey parent = GetTodayItemsLocation();
    GString path = parent.path;
    path.AppendUtf8("\\");
    path.AppendUtf8(item.name);
    // "Order" is written for every item, so its key exists even when it has neither "Enabled" nor
    // "DLL".
    REQUIRE(registry->WriteDword(RegistryLocation(parent.root, path, G("Order")), 1));
    if (item.has_enabled) REQUIRE(registry->WriteDword(RegistryLocation(parent.root, path, G("Enabled")), item.enabled));
    if (item.library != nullptr) REQUIRE(registry->WriteString(RegistryLocation(parent.root, path, G("DLL")), G(item.library)));
  }
}

}  // namespace

TEST_CASE("the browser gets web and file addresses, other schemes nothing, and the input panel goes off first") {
  TestDevice device;
  // The panel has to be up beforehand, or finding it down afterwards would prove nothing; the
  // loops raise it again for the same reason.
  REQUIRE(SHSipPreference(nullptr, SIP_UP));
  // Refused before anything is launched, after the panel went down.
  for (const char* address : {"HTTP://x", "ftp://x", "", "http:/x", "www.ombrix.com"}) {
    CAPTURE(address);
    CHECK_FALSE(LaunchBrowser(G(address)));
    CHECK_FALSE(WinceInputPanelUp());
    REQUIRE(SHSipPreference(nullptr, SIP_UP));
  }
  CHECK(Launches().empty());

  for (const char* address : {"http://x/a", "https://x/a?b=c", "file://\\Windows\\help.htm"}) {
    CAPTURE(address);
    REQUIRE(SHSipPreference(nullptr, SIP_UP));
    CHECK(LaunchBrowser(G(address)));
    CHECK_FALSE(WinceInputPanelUp());
    // 0x400 is SEE_MASK_FLAG_NO_UI. The two tabs in a row enclose the parameters, which are empty
    // for an address.
    CHECK(Launches().back() == "address\t" + std::string(address) + "\t\t0x400\topen\tok");
  }
  // One line per address shows that a launch that succeeds is not tried a second time.
  CHECK(Launches().size() == 3);
}

TEST_CASE("an address the shell cannot find goes to iexplore.exe as one argument, other failures are shown") {
  TestDevice device;
  // Error 2 and no "iexplore.exe" on the device: both attempts fail.
  WinceFaultArm("ShellExecuteEx", 1, ERROR_FILE_NOT_FOUND, false);
  CHECK_FALSE(LaunchBrowser(G("http://x/a b\"c")));
  // The shell gets the address unchanged at first. Only the attempt through the browser's own
  // command line has the blank as %20 and the quote as %22.
  CHECK(Launches() == std::vector<std::string>{
                          "fault\thttp://x/a b\"c\t\t0x400\topen\terror 2",
                          "missing\tiexplore.exe\thttp://x/a%20b%22c\t0x0\topen\terror 2",
                      });

  // With it, the second attempt starts it with the address whole.
  InstallLibrary(device, WINCE_TEST_PEER_PROGRAM, "Windows/iexplore.exe");
  // The fault hits the first shell call alone, so the second one, for "iexplore.exe", goes
  // through.
  WinceFaultArm("ShellExecuteEx", 1, ERROR_FILE_NOT_FOUND, false);
  CHECK(LaunchBrowser(G("http://x/a b\"c\td")));
  CHECK(Launches().back() == "program\tiexplore.exe\thttp://x/a%20b%22c%09d\t0x0\topen\tok");
  // The started program notes its command line in its own time, so the test waits for the entry
  // and does not read it at once.
  CHECK(WaitUntilInHostTime([] { return PeerJournalHas("command http://x/a%20b%22c%09d"); }));

  // Another error: asked again without 0x400, so that the system shows it,
  // and the answer stays false.
  size_t before = Launches().size();
  // Access denied (5) is not "file not found" (2), so the browser program must not be tried
  // although it is installed by now.
  WinceFaultArm("ShellExecuteEx", 1, ERROR_ACCESS_DENIED, false);
  CHECK_FALSE(LaunchBrowser(G("http://x/b")));
  std::vector<std::string> launches = Launches();
  REQUIRE(launches.size() == before + 2);
  CHECK(launches[before] == "fault\thttp://x/b\t\t0x400\topen\terror 5");
  CHECK(launches[before + 1] == "address\thttp://x/b\t\t0x0\topen\tok");
}

TEST_CASE("on a key-only device the browser is launched without touching the input panel") {
  TestDevice device("platform.type = SmartPhone\n");
  CHECK(LaunchBrowser(G("http://x/a")));
  // The launch itself looks the same on both kinds of device, so the missing call has to be
  // checked separately.
  CHECK(WinceFaultCount("SHSipPreference") == 0);
  CHECK(Launches() == std::vector<std::string>{"address\thttp://x/a\t\t0x400\topen\tok"});
}

TEST_CASE("launch specs tokenise into path and registry entries or into nothing") {
  struct Case {
    const char* spec;
    std::vector<int32_t> kinds;
    std::vector<std::string> values;
  };
  // Traced through the checks: the spec with "registry _key" gives five tokens, path, :, x,
  // ",registry_key:" and y, and (5 - 3) % 4 is 2. Two entries without a comma give six, and (6 -
  // 3) % 4 is 3. With ";" between them the count of seven is right, but the token at index 3 is
  // not ",".
  const Case cases[] = {
      {"'path':'{{program_files}}\\Maps\\maps.exe', 'registry_key':'Maps'",
       {kLaunchSpecPath, kLaunchSpecRegistryKey},
       {"{{program_files}}\\Maps\\maps.exe", "Maps"}},
      // A blank inside quotes stays; blanks outside vanish.
      {"  'path' :\t'\\Program Files\\My Maps\\m.exe' ", {kLaunchSpecPath}, {"\\Program Files\\My Maps\\m.exe"}},
      // An escaped quote neither opens nor closes; another backslash is itself.
      {"'path':'a\\'b\\c'", {kLaunchSpecPath}, {"a'b\\c"}},
      {"'registry_key':''", {kLaunchSpecRegistryKey}, {""}},
      // Unquoted text runs into one token, blanks dropped: a bad count.
      {"'path':'x',registry _key:'y'", {}, {}},
      {"'path' 'x'", {}, {}},                 // no ":": a bad element count
      {"'path';'x'", {}, {}},                 // the unexpected separator
      {"'exe':'x'", {}, {}},                  // an invalid key
      {"'path':'x' 'registry_key':'y'", {}, {}},
      {"'path':'x';'registry_key':'y'", {}, {}},
      {"'path':'x", {}, {}},                  // an unterminated quote
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.spec);
    GVector<int32_t> kinds;
    GVector<GString> values;
    // 7 is neither of the two kinds, so this entry cannot be mistaken for a parsed one.
    kinds.Append(7);  // entries are appended behind what is there
    values.Append(G("before"));
    ParseLaunchSpec(G(c.spec), &kinds, &values);
    // The one extra is the entry put in beforehand; for a malformed spec it must be the only one
    // left.
    REQUIRE(kinds.count() == static_cast<int>(c.kinds.size()) + 1);
    REQUIRE(values.count() == kinds.count());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      // Parsed entries start at index 1, behind the one already there.
      CHECK(kinds[static_cast<int>(i) + 1] == c.kinds[i]);
      CHECK(Utf8Text(values[static_cast<int>(i) + 1]) == c.values[i]);
    }
  }
}

TEST_CASE("the first entry whose file opens is the executable, and only a found one is started") {
  TestDevice device;
  WinmRegistryEditor registry;
  InstallPeer(device);
  WriteFile(device, "Program Files/Maps/maps.exe");
  // The registry entry leads to the peer program that was installed above, so this candidate
  // really opens.
  REQUIRE(registry.WriteString(RegistryLocation(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix\\Peer"), G("InstallPath")),
                               GString::FromWide(kPeerPath)));
  struct Case {
    const char* spec;
    const char* executable;
  };
  // The cases cover a missing path before a good registry entry, the reverse, two good entries
  // where the first wins, two bad ones, and a spec that does not parse. Their order matters, as
  // the launches below pick cases 3 and 0 by index.
  const Case cases[] = {
      {"'path':'{{program_files}}\\None\\none.exe', 'registry_key':'Peer'", "\\Program Files\\Peer\\peer.exe"},
      {"'registry_key':'None', 'path':'{{program_files}}\\Maps\\maps.exe'", "\\Program Files\\Maps\\maps.exe"},
      {"'path':'{{program_files}}\\Maps\\maps.exe', 'registry_key':'Peer'", "\\Program Files\\Maps\\maps.exe"},
      {"'registry_key':'None', 'path':'\\Program Files\\None\\none.exe'", ""},
      {"'path' 'x'", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.spec);
    CHECK(Utf8Text(FindNativeAppExecutable(G(c.spec))) == c.executable);
  }

  CHECK_FALSE(LaunchNativeApp(G(cases[3].spec), G("-x")));
  // An empty journal shows that the shell was not even asked when no entry resolved.
  CHECK(Launches().empty());
  CHECK(LaunchNativeApp(G(cases[0].spec), G("-start 'q'")));
  // The parameters, quotes included, arrive as they were given; they are not encoded the way the
  // browser's address is.
  CHECK(Launches() == std::vector<std::string>{"program\t\\Program Files\\Peer\\peer.exe\t-start 'q'\t0x0\tOpen\tok"});
  CHECK(WaitUntilInHostTime([] { return PeerJournalHas("command -start 'q'"); }));
}

TEST_CASE("special-folder files, and no path when the system cannot name the folder") {
  TestDevice device;
  CHECK(Utf8Text(GetProgramFilesPath()) == "\\Program Files");
  CHECK(Utf8Text(GetSpecialFolderFile(CSIDL_APPDATA, "Ombrix Mobile", "omx_icon_88x88.png")) ==
        "\\Application Data\\Ombrix Mobile\\omx_icon_88x88.png");
  // With no sub-folder there is a single backslash before the file name.
  CHECK(Utf8Text(GetSpecialFolderFile(CSIDL_PROGRAMS, "", "Ombrix Mobile App.lnk")) ==
        "\\Windows\\Start Menu\\Programs\\Ombrix Mobile App.lnk");
  CHECK(Utf8Text(GetSpecialFolderFile(CSIDL_STARTMENU, "", "a.lnk")) == "\\Windows\\Start Menu\\a.lnk");
  WinceFaultArm("SHGetSpecialFolderPath", 1, ERROR_ACCESS_DENIED, false);
  CHECK(GetProgramFilesPath().IsEmpty());
  // Armed once more because the first fault was used up by the call above.
  WinceFaultArm("SHGetSpecialFolderPath", 1, ERROR_ACCESS_DENIED, false);
  CHECK(GetSpecialFolderFile(CSIDL_APPDATA, "x", "y").IsEmpty());
  // Without the Program Files folder a path entry names nothing it can open.
  WinceFaultArm("SHGetSpecialFolderPath", 1, ERROR_ACCESS_DENIED, true);
  // This is the file the path would name if the placeholder were replaced by nothing. It exists,
  // so an empty answer shows that the entry was dropped and not merely that its file was missing.
  WriteFile(device, "Maps/maps.exe");
  CHECK(FindNativeAppExecutable(G("'path':'{{program_files}}\\Maps\\maps.exe'")).IsEmpty());
}

TEST_CASE("enabled Today items decide on touch devices: the CHome item, the standard items") {
  struct Case {
    std::vector<TodayItem> items;
    bool chome;
    bool standard;
  };
  // "Mail" with the value 2 shows that any number but 0 switches an item on. The same case has a
  // foreign library beside it, so one matching item is enough.
  const Case cases[] = {
      {{}, false, false},
      {{{"Home", true, 1, "CMHome.DLL"}}, true, false},
      // Switched off, even with a matching library.
      {{{"Home", true, 0, "cmhome.dll"}, {"Mail", true, 0, "tmailutl.dll"}}, false, false},
      // No "Enabled" value counts as off.
      {{{"Home", false, 0, "cmhome.dll"}}, false, false},
      // No library, or an empty one, is a standard item.
      {{{"Date", true, 1, nullptr}}, false, true},
      {{{"Date", true, 1, ""}}, false, true},
      {{{"Mail", true, 2, "tmailutl.dll"}, {"Other", true, 1, "other.dll"}}, false, true},
      {{{"Live", true, 1, "WLMTodayScreen.dll"}}, false, true},
      // Standard libraries are compared exactly.
      {{{"Mail", true, 1, "TMAILUTL.dll"}, {"Other", true, 1, "other.dll"}}, false, false},
      {{{"Home", true, 1, "cmhome.dll"}, {"Net", true, 1, "netui.dll"}}, true, true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.items.size());
    // A new device for each case, so that items written for one are not found by the next.
    TestDevice device;
    WinmRegistryEditor registry;
    WriteTodayItems(&registry, c.items);
    CHECK(HasEnabledChomeTodayItem(&registry) == c.chome);
    CHECK(HasEnabledStandardTodayItem(&registry) == c.standard);
  }
}

TEST_CASE("key-only devices have no Today items to ask about") {
  TestDevice device("platform.type = SmartPhone\n");
  WinmRegistryEditor registry;
  // On a touch device these two items would make both answers true, so the false below comes from
  // the kind of device alone.
  WriteTodayItems(&registry, {{"Home", true, 1, "cmhome.dll"}, {"Date", true, 1, nullptr}});
  CHECK_FALSE(HasEnabledChomeTodayItem(&registry));
  CHECK_FALSE(HasEnabledStandardTodayItem(&registry));
}

TEST_CASE("a string vector contains what the comparison finds in it") {
  GVector<GString> strings;
  // Without an element there is nothing to compare, so even the empty string is not found.
  CHECK_FALSE(StringVectorContains(strings, G(""), &GString::Equals));
  strings.Append(G("vrt"));
  strings.Append(G("Quillo"));
  CHECK(StringVectorContains(strings, G("vrt"), &GString::Equals));
  CHECK(StringVectorContains(strings, G("Quillo"), &GString::Equals));
  CHECK_FALSE(StringVectorContains(strings, G("quillo"), &GString::Equals));
  // Equals would fail here. StartsWith finds "Quillo", which shows that the comparison passed in
  // decides and that it is asked of the element.
  CHECK(StringVectorContains(strings, G("Q"), &GString::StartsWith));
}
