// The CHome layer values in the order they are written, on a touch device
// and, in its own process, on a key-only one.
#include "vusk/winm/common/homelayervalues.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "vusk/winm/common/url_test_support.h"

namespace {

// Records every string written, as "key|value=data" below the layer key.
class RecordingRegistry : public WinmRegistryEditor {
 public:
  // The row is recorded before the real write is tried, so the list counts attempts, failed ones
  // included. A path outside the layer key is kept whole behind "(elsewhere)", which matches no
  // expected row, and a root other than HKEY_LOCAL_MACHINE returns false without storing anything.
  bool WriteString(const RegistryLocation& location, const GString& text) override {
    std::string path = Utf8Text(location.path);
    std::string layer = "Software\\Microsoft\\CHome\\OmbrixLayer";
    std::string key = path.rfind(layer, 0) == 0 ? path.substr(layer.size()) : "(elsewhere)" + path;
    writes.push_back(key + "|" + Utf8Text(location.value_name) + "=" + Utf8Text(text));
    return location.root == HKEY_LOCAL_MACHINE && WinmRegistryEditor::WriteString(location, text);
  }
  std::vector<std::string> writes;
};

// SHORTCUT marks the one path that differs between the two kinds of device; EveryDevice puts the
// real path in its place.
const std::vector<std::string> kEveryDevice = {
    "\\CustomPage1|OmbrixIcon44=\\Application Data\\Ombrix Mobile\\omx_icon_44x44.png",
    "\\CustomPage1|OmbrixIcon88=\\Application Data\\Ombrix Mobile\\omx_icon_88x88.png",
    "\\CustomPage1|LineOneText=Ombrix Mobile App",
    "\\CustomPage1|ExpandedTitle=Ombrix",
    "\\CustomPage1|SK2Text=Launch",
    "\\CustomPage1|SK2URL=SHORTCUT",
    "\\CustomPage1|ActionURL=SHORTCUT",
    "\\CondensedPage|OmbrixIcon22=\\Application Data\\Ombrix Mobile\\omx_icon_22x22.png",
    "\\CondensedPage|OmbrixIcon44=\\Application Data\\Ombrix Mobile\\omx_icon_44x44.png",
    "\\CondensedPage|CondensedText=Ombrix",
    "|Pages=CustomPage1",
    "|Updated=1",
};

std::vector<std::string> EveryDevice(const std::string& shortcut) {
  std::vector<std::string> rows;
  for (std::string row : kEveryDevice) {
    size_t at = row.find("SHORTCUT");
    // The 8 is the length of "SHORTCUT". One replacement is enough, as no row holds the mark
    // twice.
    if (at != std::string::npos) row.replace(at, 8, shortcut);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST_CASE("a touch device gets the twelve values of every device, in order") {
  PagesDevice device;
  RecordingRegistry registry;
  WriteHomeLayerValues(&registry);
  CHECK(registry.writes == EveryDevice("\\Windows\\Start Menu\\Programs\\Ombrix Mobile App.lnk"));
  GString stored;
  // Read back from the registry itself, because the recorded list shows only that the write was
  // attempted.
  REQUIRE(registry.ReadString(GetHomeLayerCustomPageLocation(GString::FromUtf8("SK2Text")), &stored));
  CHECK(Utf8Text(stored) == "Launch");
  // Written again at the next start, over what is there.
  registry.writes.clear();
  WriteHomeLayerValues(&registry);
  // The count is again twelve: values that are already present are not skipped.
  CHECK(registry.writes.size() == kEveryDevice.size());
}

TEST_CASE("a key-only device gets every row, its own after the common ones, in order") {
  PagesDevice device("platform.type = SmartPhone\n");
  RecordingRegistry registry;
  WriteHomeLayerValues(&registry);
  std::vector<std::string> expected = EveryDevice("\\Windows\\Start Menu\\Ombrix Mobile App.lnk");
  for (const char* row : {
           "|CONDENSEDTITLE=Ombrix Mobile App",
           "|LocName=Ombrix",
           "|ICONPATHS=\\Application Data\\Ombrix Mobile\\omx_icon_22x22.png;"
           "\\Application Data\\Ombrix Mobile\\omx_icon_22x22.png",
           "\\CustomPage1|TEXT1=Ombrix Mobile App",
           "\\CustomPage1|TEXT2=",
           "\\CustomPage1|TITLETEXT=Ombrix",
           "\\CustomPage1|SK2TEXT=Launch",
           "\\CustomPage1|PICTURES=\\Application Data\\Ombrix Mobile\\omx_icon_44x44.png",
           "\\CustomPage1|GUID={2F710F22-9F19-43fa-8F35-9927D246B078}",
       }) {
    // Appended after the common rows, because the comparison below is by position and the
    // key-device table is written second.
    expected.push_back(row);
  }
  CHECK(registry.writes == expected);
}

// Rows of EveryDevice that the registry does not hold as written.
int MissingRows(const std::vector<std::string>& rows) {
  int missing = 0;
  for (const std::string& row : rows) {
    // The row is cut at the bar and at the first equals sign after it. In
    // "\CustomPage1|SK2Text=Launch" they are at 12 and 20, so the name is the 7 characters from 13
    // and the data starts at 21.
    size_t bar = row.find('|');
    size_t equals = row.find('=', bar);
    std::string path = "Software\\Microsoft\\CHome\\OmbrixLayer" + row.substr(0, bar);
    RegistryLocation location(HKEY_LOCAL_MACHINE, GString::FromUtf8(path.c_str()),
                              GString::FromUtf8(row.substr(bar + 1, equals - bar - 1).c_str()));
    GString stored;
    if (!RegistryLocation::ReadString(location, &stored) || Utf8Text(stored) != row.substr(equals + 1)) ++missing;
  }
  return missing;
}

TEST_CASE("each failing registry call of the writes loses its one value, and the next start writes it again") {
  std::vector<std::string> rows = EveryDevice("\\Windows\\Start Menu\\Programs\\Ombrix Mobile App.lnk");
  for (const char* call : {"RegCreateKeyExW", "RegSetValueExW"}) {
    // One pass for each common row and each of the two calls, 24 in all, so every value is once
    // the one that fails.
    for (int nth = 1; nth <= static_cast<int>(rows.size()); ++nth) {
      CAPTURE(call);
      CAPTURE(nth);
      PagesDevice device;
      RecordingRegistry registry;
      // Armed after the device and the registry are built, so that their setup cannot use up the
      // failure.
      WinceFaultArm(call, nth, ERROR_ACCESS_DENIED, false);
      WriteHomeLayerValues(&registry);
      // Still twelve attempts: the loop goes on past the failed row.
      CHECK(registry.writes.size() == rows.size());
      CHECK(MissingRows(rows) == 1);
      WriteHomeLayerValues(&registry);
      CHECK(MissingRows(rows) == 0);
    }
  }
}
