// The layout code of the home screen's scheme: the four adapted files by
// exact path, anything else "_UU"; the file name of a scheme.
#include "vusk/common/inc/smartphonelayoutfiles.h"

#include <doctest/doctest.h>

#include <unistd.h>

#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "testing/child_process.h"
#include "testing/test_device.h"

// Checks how a scheme path becomes a layout code, flags and a file name. The first case writes
// each path to the registry and also passes it straight to the predicates, so both routes must
// agree. The second needs no device, since the file name is worked out from the string alone. The
// last lets a child process do the write and reads the result in the parent.
TEST_CASE("the scheme's path gives the layout code, compared exactly") {
  struct Case {
    const char* path;  // null: no "Scheme" value
    const char* code;
    bool top;
    bool first_generation;
  };
  // The first four rows are the adapted files. Among the others are near misses, which differ from
  // an adapted path just in letter case or folder.
  const Case cases[] = {
      {"\\Application Data\\Home\\ombrix_adapted.home.xml", "_AT", true, true},
      {"\\Application Data\\Home\\ombrix_adapted_bottom.home.xml", "_AB", false, true},
      {"\\Application Data\\Home\\ombrix_adapted2.home.xml", "_DT", true, false},
      {"\\Application Data\\Home\\ombrix_adapted2_bottom.home.xml", "_DB", false, false},
      {"\\Application Data\\Home\\Ombrix_Adapted2_Bottom.home.xml", "_UU", false, false},
      {"\\application data\\home\\ombrix_adapted.home.xml", "_UU", false, false},
      {"\\Windows\\ombrix_adapted.home.xml", "_UU", false, false},
      {"ombrix_adapted.home.xml", "_UU", false, false},
      {"\\Application Data\\Home\\plain.home.xml", "_UU", false, false},
      {"", "_UU", false, false},
      {nullptr, "_UU", false, false},
  };
  for (const Case& c : cases) {
    CAPTURE((c.path == nullptr ? "(none)" : c.path));
    TestDevice device;
    WinmRegistryEditor registry;
    // A null path skips the write, so the lookup meets a missing value; the empty string is
    // written and tests a value that is present but empty.
    if (c.path != nullptr) REQUIRE(registry.WriteString(GetHomeSchemeLocation(), GString::FromUtf8(c.path)));
    CHECK(Utf8Text(GetHomeLayoutCode(&registry)) == c.code);
    GString path = GString::FromUtf8(c.path == nullptr ? "" : c.path);
    bool adapted = std::string(c.code) != "_UU";
    CHECK(IsAdaptedHomeScheme(path) == adapted);
    CHECK(IsTopAdaptedHomeScheme(path) == c.top);
    CHECK(IsFirstGenerationHomeScheme(path) == c.first_generation);
  }
  CHECK(GetHomeSchemeLocation().root == HKEY_CURRENT_USER);
  CHECK(Utf8Text(GetHomeSchemeLocation().path) == "ControlPanel\\Home");
  CHECK(Utf8Text(GetHomeSchemeLocation().value_name) == "Scheme");
}

TEST_CASE("the scheme's file name is what follows the folder's length, the prefix not compared") {
  struct Case {
    const char* path;
    const char* name;
  };
  // The prefix "\Somewhere Else\At All\" is also 23 characters long, which is why exactly
  // "other.xml" remains. "\Windows\a.xml" has 14 characters and gives nothing.
  const Case cases[] = {
      {"\\Application Data\\Home\\ombrix_adapted2_bottom.home.xml", "ombrix_adapted2_bottom.home.xml"},
      {"\\Application Data\\Home\\plain.home.xml", "plain.home.xml"},
      {"\\Application Data\\Home\\x", "x"},
      {"\\Somewhere Else\\At All\\other.xml", "other.xml"},
      {"\\Application Data\\Home\\", ""},
      {"\\Windows\\a.xml", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    CAPTURE(c.path);
    CHECK(Utf8Text(GetHomeSchemeFileName(GString::FromUtf8(c.path))) == c.name);
  }
}

TEST_CASE("a scheme written by another process of the device is read at once") {
  TestDevice device;
  WinmRegistryEditor registry;
  // This first read shows that no adapted scheme is set before the child runs.
  CHECK(Utf8Text(GetHomeLayoutCode(&registry)) == "_UU");
  ChildResult child = RunInChild([] {
    WinmRegistryEditor other;
    GString path = GString::FromUtf8(kHomeSchemeFolder);
    path.AppendUtf8(kAdapted2HomeSchemeFile);
    // A failed write ends the child with code 3, so the exit code check below tells it from a mere
    // wrong answer.
    if (!other.WriteString(GetHomeSchemeLocation(), path)) _exit(3);
  });
  REQUIRE(child.exited);
  REQUIRE(child.exit_code == 0);
  // The same editor object that answered "_UU" is asked again, so a value it had kept from the
  // first read would fail here.
  CHECK(Utf8Text(GetHomeLayoutCode(&registry)) == "_DT");
}
