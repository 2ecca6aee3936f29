// The resources of the built plug-in library, loaded as a data file on a
// device: every string, menu, the dialog template, bitmaps, pages and icons,
// the version block, and the fallback to it from a "locale_" library.
#include <dlfcn.h>
#include <doctest/doctest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "common/base/public/makerhosts.h"
#include "common/platform/winm/public/winmappversioninfo.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "windows.h"

namespace {

// Compares the resources of the built plug-in library with literal expected values. PluginModule
// installs the library on a test device, loads it as a data file and hands out strings and raw
// bytes. The readers after it decode those bytes as little-endian words, UTF-16 texts and menu
// templates, so a case can compare a whole menu as one string. Each case but the last builds its
// own PluginModule; the last installs a second library and goes through the global resource
// loader.
const char kFolder[] = "Program Files/Ombrix Search/";
const char kPluginName[] = "ombrixhomescreenplugin.dll";

// The plug-in library installed on a fresh device and loaded as a data file.
class PluginModule {
 public:
  // The initialisers rely on the order of the fields: the device, the library installed on it, the
  // module loaded from that path, and the loader over that module. Reordering the fields would use
  // members before they are built.
  PluginModule()
      : path_(InstallLibrary(device_, OMBRIX_PLUGIN_LIB, std::string(kFolder) + kPluginName)),
        module_(LoadLibraryExW(path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)),
        loader_(module_) {
    // A failure here leaves the constructor by an exception, so the destructor does not run and
    // FreeLibrary never gets the null handle.
    REQUIRE(module_ != nullptr);
  }
  // This body runs before the members are destroyed, so the module is released while its device
  // still exists.
  ~PluginModule() { FreeLibrary(module_); }

  HMODULE module() const { return module_; }
  const std::u16string& path() const { return path_; }
  std::string HostPath() const { return device_.HostPath(std::string(kFolder) + kPluginName); }
  std::string String(UINT id) const { return Utf8Text(loader_.LoadString(id)); }
  // The bytes of a resource, empty when there is none.
  std::string Bytes(LPCWSTR name, LPCWSTR type) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return std::string();
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    // The bytes are copied because the locked pointer is good only while the module is loaded. The
    // explicit length keeps zero bytes inside the data.
    return std::string(data, SizeofResource(module_, found));
  }
  std::string Image(UINT id) const { return Bytes(MAKEINTRESOURCEW(id), u"RES_IMG"); }

 private:
  TestDevice device_;
  std::u16string path_;
  HMODULE module_;
  WinmResourceLoader loader_;
};

// The count is passed along because the data need not end in a zero byte.
std::string ViewText(const GVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

std::string Narrow(const std::u16string& text) {
  return Utf8Text(GString::FromWideChars(text.data(), static_cast<int>(text.size())));
}

// Reads the low byte first: 40 08 gives 0x0840. The casts to uint8_t keep a byte above 0x7F from
// being sign-extended. The bounds check makes a truncated resource fail the case instead of being
// read past its end.
uint16_t Word(const std::string& b, size_t at) {
  REQUIRE(at + 2 <= b.size());
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The low word comes first: 40 08 C8 80 gives 0x0840 and 0x80C8, together 0x80C80840. The cast
// makes the high word unsigned before the shift, since 0x80C8 shifted by 16 would not fit a signed
// int.
uint32_t Dword(const std::string& b, size_t at) { return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16; }

// A NUL-terminated UTF-16 text at *at, which moves past it.
std::string TextAt(const std::string& b, size_t* at) {
  std::u16string text;
  // The step runs only after a non-zero unit, so the loop ends with at on the terminator, which is
  // then skipped separately. A text without a terminator ends in the bounds check of Word.
  for (uint16_t unit; (unit = Word(b, *at)) != 0; *at += 2) text.push_back(static_cast<char16_t>(unit));
  *at += 2;
  return Narrow(text);
}

// A menu level as "text=id" items and "text[...]" pop-ups, comma-separated.
std::string MenuLevel(const std::string& b, size_t* at) {
  // A pop-up entry has no id, only a text and a nested level. The end flag marks the last entry of
  // its own level.
  constexpr uint16_t kPopup = 0x10, kEnd = 0x80;
  std::string out;
  for (;;) {
    uint16_t flags = Word(b, *at);
    *at += 2;
    if (!out.empty()) out += ", ";
    if (flags & kPopup) {
      out += TextAt(b, at);
      // The recursion moves the same position, so it returns with at on the first entry after the
      // pop-up.
      out += "[" + MenuLevel(b, at) + "]";
    } else {
      // In the template the id stands before the text, so it has to be read first although it is
      // printed last.
      uint16_t id = Word(b, *at);
      *at += 2;
      out += TextAt(b, at) + "=" + std::to_string(id);
    }
    // These are the flags read at the top for this entry. The nested level has used up its own end
    // flag, so the end of a pop-up does not end the level around it.
    if (flags & kEnd) return out;
  }
}

std::string Menu(const PluginModule& plugin, UINT id) {
  std::string b = plugin.Bytes(MAKEINTRESOURCEW(id), RT_MENU);
  // A missing menu gets a text of its own, so it cannot pass for a menu with an unexpected item
  // list.
  if (b.empty()) return "(none)";
  size_t at = 4;  // version and header size
  std::string items = MenuLevel(b, &at);
  // Each byte has to be used up, which catches trailing data as well as a misread layout.
  CHECK(at == b.size());
  return items;
}

// The "{n}" placeholders of a text.
std::set<int> Placeholders(const std::string& text) {
  std::set<int> found;
  // The search goes on one character after each brace, so the second brace of "{{0}" is still
  // looked at. Only single digits count: "{10}" and "{{tld}}" add nothing.
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    // The length test comes first and keeps both look-aheads inside the text.
    if (at + 2 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9' && text[at + 2] == '}') {
      found.insert(text[at + 1] - '0');
    }
  }
  return found;
}

// A count of 3 gives 0, 1 and 2. A count of 0 gives the empty set, which is what a text without
// placeholders yields.
std::set<int> FirstPlaceholders(int count) {
  std::set<int> out;
  for (int i = 0; i < count; ++i) out.insert(i);
  return out;
}

// A string added to the library or taken from it needs a change here and in the count that the
// first case requires.
const UINT kStringIds[] = {
    14000, 14010, 14011, 14012, 14013, 14015, 14016, 14017, 14018, 14022, 14024, 14025, 14026, 14027, 14028,
    14029, 14030, 14031, 14032, 14050, 14051, 14052, 14053, 14054, 14055, 14056, 14057, 14058, 14059, 14060,
    14061, 14062, 14131, 14132, 14133, 14134, 14135, 14152, 14173, 14174, 14175, 14176, 14177, 14178, 14179,
    14180, 14181, 14182, 14183, 14190, 14191, 14192, 14193, 14194, 14195, 14196, 14197, 14198, 14199, 14200,
    14201, 14202, 14300, 14500, 14501, 14502, 14503, 14504, 14505, 14506, 14507, 14508, 14509, 14510, 14511,
    14513, 14514, 14515, 14516, 14517, 14518, 14519, 14520, 14521, 14522, 14523, 14524, 14600, 14601, 14602,
    14603, 14604, 14605, 14606, 14607, 14608, 14610, 14612, 14613, 14614, 17000, 17001, 17002, 17003, 18012};

}  // namespace

TEST_CASE("the string table holds the 105 ids and no others") {
  PluginModule plugin;
  std::set<UINT> expected(std::begin(kStringIds), std::end(kStringIds));
  // A repeated id would shrink the set, so this checks the list itself before it serves as the
  // measure.
  REQUIRE(expected.size() == 105);
  std::set<UINT> found;
  // String ids have 16 bits, so the loop tries all of them. The counter is wider than that and can
  // pass 0xFFFF to end the loop.
  for (UINT id = 0; id <= 0xFFFF; ++id) {
    LPCWSTR text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the text in the resource instead of
    // copying it, hence the cast of the pointer's address. An id that is missing or holds an empty
    // text returns 0 and is not counted.
    if (LoadStringW(plugin.module(), id, reinterpret_cast<LPWSTR>(&text), 0) > 0) found.insert(id);
  }
  CHECK(found == expected);
  // The comparison of the sets covers these two already, but a failure here names the id.
  CHECK(found.count(14019) == 0);
  CHECK(found.count(14512) == 0);
}

TEST_CASE("the given texts stand as given") {
  PluginModule plugin;
  struct Case {
    UINT id;
    const char* text;
  };
  // The texts are compared unfilled, so {0} and {{search_domain}} must stand in them literally.
  const Case cases[] = {
      {14000, "OmbrixUpdaterApp"},
      {14010, "Ombrix"},
      {14011, "Ombrix Search"},
      {14012, "Ombrix Search Upgrade"},
      {14013, "Mandatory Upgrade"},
      {14015, "Previewing layout ({0}s)"},
      {14016, "Terms of Service"},
      {14017, "Privacy Policy"},
      {14018, "My Country:"},
      {14022, "More From Ombrix"},
      {14024, "Ombrix Apps Domain"},
      {14025, "Use Ombrix Apps Domain"},
      {14026, "Domain Name"},
      {14027, "eg. mycompany.com"},
      {14028, "Clear Search History"},
      {14029, "Enable Search History"},
      {14030, "(Not Installed)"},
      {14031, "(Upgrade Available)"},
      {14032, "Upgrade {0}"},
      {14050, "Turn on My Location"},
      {14051, "Turn on My Location for better local results"},
      {14052, "Allow Ombrix to use your location to improve your search results and other services?"},
      {14054, "My Location: {0} {1}"},
      {14055, "Location not available"},
      {14056, "Location not known"},
      {14057, "Nearby"},
      {14058, "Use My Location"},
      {14059, "Call {0}"},
      {14060, "Map {0}"},
      {14061, "Website"},
      {14062, "Map {0} near me"},
      {14132, "file://\\Application Data\\Ombrix Mobile\\omx-splash.html#tld={{search_domain}}&{{other_params}}"},
      {14152, "Install Wizard"},
      {14173,
       "Would you like to use this layout?  After accepting the layout, it will be possible to adjust the position "
       "of Ombrix Search.  Choosing 'No' will keep your current Home screen with no Ombrix search box."},
      {14174,
       "Would you like to use this layout?  After accepting the layout, it will be possible to adjust the position "
       "of Ombrix Search.  Choosing 'No' will give you the option to preview the Ombrix search box on a default "
       "Windows layout or return to your current Home screen with no Ombrix search box."},
      {14175,
       "Would you like to preview the {0} on a default Windows layout? Choosing 'No' will return you to your "
       "original {1} screen."},
      {14176,
       "You have chosen a layout without a Ombrix search box. Selecting a layout including 'Ombrix Search' from "
       "your phone's Settings will add a Ombrix search box to your Home screen."},
      {14177,
       "If you're happy with the position of the Ombrix search box, select 'Done' - you can change your Home "
       "screen later through your phone's Settings.  To change the position of the Ombrix search box, select "
       "'Move'."},
      {14179, "Would you like to try Ombrix Search at the bottom of your Home screen?"},
      {14180, "Would you like to try Ombrix Search at the top of your Home screen?"},
      {14181,
       "You can keep Ombrix Mobile App in your programs list and just remove it from the homescreen or completely "
       "remove it from the phone.\n\nChoose \"{0}\" to keep Ombrix Mobile App in your programs list\nChoose "
       "\"{1}\" to completely remove Ombrix Mobile App"},
      {14182,
       "Ombrix Mobile App has been removed from the homescreen. Select \"No\" on the next screen to complete the "
       "process."},
      {14183,
       "In addition to accessing Ombrix Mobile App in your programs list would you also like to add it to your "
       "homescreen for fast and easy access?"},
      {14190, "Search"},
      {14191, "History"},
      {14192, "Install"},
      {14193, "Launch"},
      {14194, "Show More"},
      {14195, "Close More"},
      {14196, "Call"},
      {14197, "Go"},
      {14198, "Map"},
      {14199, "Yes"},
      {14200, "No"},
      {14201, "Keep"},
      {14202, "Remove"},
      {14300, "en"},
      {14500, "Using Ombrix Mobile App"},
      {14502, "Mobile Results"},
      {14600, "Ombrix Mobile App"},
      {14601, "Start"},
      {14602, "Programs"},
      {14603, "Home screen layout"},
      {14604, "Settings"},
      {14605, "Personal"},
      {14606, "Buttons"},
      {14607, "Today"},
      {14608, "Items"},
      {14610, "Advanced Options"},
      {14612, "Options"},
      {14613, "Move Application"},
      {14614, "Done"},
      {17001, "The Ombrix search box could not be installed onto your Home screen."},
      {17002, "(w/ Ombrix Search)"},
      {18012, "Installation Info"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    CHECK(plugin.String(c.id) == c.text);
  }
}

TEST_CASE("our own texts carry exactly the placeholders that their users fill") {
  PluginModule plugin;
  struct Case {
    UINT id;
    int placeholders;  // {0} up to {n-1}
  };
  const Case cases[] = {
      {14053, 0}, {14178, 0}, {14500, 0}, {14501, 1}, {14502, 0}, {14503, 0}, {14504, 0}, {14505, 3},
      {14506, 0}, {14507, 3}, {14508, 0}, {14509, 3}, {14510, 0}, {14511, 0}, {14513, 5}, {14514, 1},
      {14515, 1}, {14516, 1}, {14517, 2}, {14518, 0}, {14519, 4}, {14520, 0}, {14521, 4}, {14522, 0},
      {14523, 1}, {14524, 1}, {17000, 0}, {17003, 0},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    std::string text = plugin.String(c.id);
    CHECK_FALSE(text.empty());
    // Comparing sets ignores order and repeats but catches gaps: a text with {0} and {2} fails
    // against a count of 3, and against a count of 2 as well.
    CHECK(Placeholders(text) == FirstPlaceholders(c.placeholders));
  }
  CHECK(plugin.String(14524).find("Ombrix") != std::string::npos);
  // The warning goes into an XML comment.
  CHECK(plugin.String(17003).find("--") == std::string::npos);
}

TEST_CASE("page addresses are on the maker's web host with the domain suffix as their only %S") {
  PluginModule plugin;
  // Taken from the shared constant, so the expected addresses follow a change of the host pattern.
  const std::string host = Utf8Text(GString::FromWide(kMakerWebHostPattern));
  struct Case {
    UINT id;
    const char* path;
  };
  const Case cases[] = {
      {14131, "/m/search"},
      {14133, "/m/simple?source=pocketquery"},
      {14134, "/m?source=pocketquery"},
      {14135, "/m/products?source=pocketquery"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    std::string text = plugin.String(c.id);
    CHECK(text == "http://" + host + c.path);
    // The first and the last %S are at the same place, so no second one asks a formatting call for
    // an argument it was not given.
    CHECK(text.find("%S") == text.rfind("%S"));
  }
}

TEST_CASE("each menu holds its items with their command ids") {
  PluginModule plugin;
  struct Case {
    UINT id;
    const char* items;
  };
  // Written in the form that MenuLevel returns, with pop-up content in brackets. A command id may
  // recur: 15111 stands in menus 15000, 15110 and 15120, and 15152 cancels both 15150 and 15160.
  // Items with the same id send the same command, whichever menu they are in.
  const Case cases[] = {
      {15000,
       "Search=15004, Options[Upgrade {0}=15013, Move Application=15010, Ombrix Home=15003, Upgrade now=15111, "
       "Advanced Options=15011, Help[Using Ombrix Mobile App=15007, Terms of Service=15006, Privacy Policy=15005, "
       "Country=15012]]"},
      {15100, "OK=15101"},
      {15110, "Upgrade=15111, Ignore=15112"},
      {15120, "Upgrade=15111"},
      {15140, "Accept=15141, Reject=15142"},
      {15145, "Accept=15141, Cancel=15146"},
      {15150, "Bottom=15151, Cancel=15152"},
      {15160, "Top=15161, Cancel=15152"},
      {15170, "Done=15171, Move=15172"},
      {15180, "Yes=15181, No=15182"},
      {15190, "Done=15191, Cancel=15192"},
      {15200, "OK=15201"},
      {15210, "Terms of Service=15211"},
      {15220, "Keep=15221, Remove=15222"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    CHECK(Menu(plugin, c.id) == c.items);
  }
  // This number lies between existing menu ids but has no menu.
  CHECK(Menu(plugin, 15130) == "(none)");
}

TEST_CASE("dialog 11000 is the empty template of the HTML dialogs") {
  PluginModule plugin;
  std::string b = plugin.Bytes(MAKEINTRESOURCEW(11000), RT_DIALOG);
  // The fixed part of a dialog template takes 18 bytes: style and extended style with 4 each, then
  // the control count, x, y, width and height with 2 each.
  REQUIRE(b.size() >= 18);
  CHECK(Dword(b, 0) == 0x80C80840u);
  CHECK(Dword(b, 4) == 0u);  // no extended style
  CHECK(Word(b, 8) == 0);    // no controls
  CHECK(Word(b, 10) == 0);
  CHECK(Word(b, 12) == 0);
  CHECK(Word(b, 14) == 133);
  CHECK(Word(b, 16) == 105);
  // The fields from here on vary in length. For the menu and the class a single zero word means
  // none, so together they take four bytes.
  size_t at = 18;
  CHECK(Word(b, at) == 0);  // no menu
  CHECK(Word(b, at + 2) == 0);  // no class
  at += 4;
  CHECK(TextAt(b, &at).empty());
  // After the empty title come the font's point size and its face name.
  CHECK(Word(b, at) == 8);
  at += 2;
  CHECK(TextAt(b, &at) == "Ombrix");
  // With no controls in the template, nothing may follow the face name.
  CHECK(at == b.size());
}

TEST_CASE("every bitmap has its size and depth, and no logo exists for other heights") {
  PluginModule plugin;
  struct Case {
    UINT id;
    LONG width, height;
    WORD depth;
  };
  // Up to 10051 the id is 10000 plus the height in pixels, so 10033 is 33 high. The later ids do
  // not follow this rule.
  const Case cases[] = {
      {10016, 10, 16, 24}, {10018, 10, 18, 24}, {10020, 12, 20, 24}, {10022, 12, 22, 24}, {10024, 14, 24, 24},
      {10026, 15, 26, 24}, {10028, 16, 28, 24}, {10030, 17, 30, 24}, {10033, 19, 33, 24}, {10036, 21, 36, 24},
      {10039, 22, 39, 24}, {10042, 24, 42, 24}, {10045, 26, 45, 24}, {10048, 27, 48, 24}, {10051, 28, 51, 24},
      {10100, 9, 8, 24},   {10102, 2, 3, 24},   {10103, 9, 8, 24},   {10104, 2, 2, 24},   {10106, 1, 1, 24},
      {10107, 1, 3, 24},   {10108, 3, 1, 24},   {10109, 2, 1, 24},   {10101, 9, 8, 8},    {10105, 9, 8, 8},
      {10200, 9, 8, 24},   {10201, 9, 8, 24},   {10202, 1, 1, 24},   {10203, 1, 3, 24},   {10204, 2, 1, 24},
      {10205, 13, 13, 24}, {10206, 26, 26, 24}, {10350, 16, 16, 8},  {10352, 16, 16, 8},  {10351, 8, 8, 24},
      {10353, 8, 8, 24},
  };
  std::set<UINT> ids;
  for (const Case& c : cases) {
    CAPTURE(c.id);
    ids.insert(c.id);
    HBITMAP bitmap = LoadBitmapW(plugin.module(), MAKEINTRESOURCEW(c.id));
    // Stops the case on a null handle, since the size checks below would then say nothing useful.
    REQUIRE(bitmap != nullptr);
    BITMAP shape{};
    // GetObjectW returns the number of bytes it stored, so a full BITMAP shows that the handle
    // really is a bitmap.
    CHECK(GetObjectW(bitmap, sizeof shape, &shape) == static_cast<int>(sizeof shape));
    CHECK(shape.bmWidth == c.width);
    CHECK(shape.bmHeight == c.height);
    CHECK(shape.bmBitsPixel == c.depth);
    // Each LoadBitmapW call makes an object that its caller has to delete.
    CHECK(DeleteObject(bitmap));
  }
  // Tries the ids from 10000 to 10399 that the table does not list, so a bitmap added to the
  // library in this range fails until it gets a row above.
  for (UINT id = 10000; id < 10400; ++id) {
    if (ids.count(id) != 0) continue;
    CAPTURE(id);
    CHECK(LoadBitmapW(plugin.module(), MAKEINTRESOURCEW(id)) == nullptr);
  }
  // The loop has covered this id; it stands here as the example of a height, 17, that falls
  // between two logos.
  CHECK(LoadBitmapW(plugin.module(), MAKEINTRESOURCEW(10017)) == nullptr);
}

TEST_CASE("each terms page is an HTML text in its countries' language with the domain's place") {
  PluginModule plugin;
  struct Case {
    UINT page;
    const char* words;  // a phrase of the page's language
  };
  // The phrases are compared byte for byte, so a page stored in another encoding than these
  // literals fails on its accented, Cyrillic or Chinese letters.
  const Case cases[] = {
      {1, "Terms of Service"},           {12, "Termos de Serviço"},          {15, "Nutzungsbedingungen"},
      {17, "Servicevilkår"},             {20, "England and Wales"},          {27, "Condiciones del servicio"},
      {47, "Conditions d'utilisation"},  {49, "Termini di servizio"},        {51, "Servicevoorwaarden"},
      {53, "Warunki korzystania"},       {55, "Условия использования"},      {58, "服务条款"},
  };
  std::set<UINT> pages;
  for (const Case& c : cases) {
    CAPTURE(c.page);
    pages.insert(c.page);
    std::string page = plugin.Image(c.page);
    // With 0 as the start position rfind can match only at the beginning, which makes this a test
    // of the page's prefix.
    CHECK(page.rfind("<html><body><div><span style=", 0) == 0);
    // The placeholder must still be unfilled in the resource, or there would be no place left for
    // the domain.
    CHECK(page.find("{{tld}}") != std::string::npos);
    CHECK(page.find(c.words) != std::string::npos);
    // The two bounds are in bytes, not letters. A page edited to fall outside 1605 to 3529 bytes
    // needs them moved.
    CHECK(page.size() >= 1605);
    CHECK(page.size() <= 3529);
    CHECK(page.find("</html>") != std::string::npos);
  }
  // The numbers from 1 to 99 without a row above must have no page, so a new page has to be listed
  // with its phrase.
  for (UINT page = 1; page < 100; ++page) {
    if (pages.count(page) == 0) CHECK(plugin.Image(page).empty());
  }
}

TEST_CASE("every icon's size comes from its PNG header") {
  PluginModule plugin;
  struct Case {
    UINT id;
    uint32_t width, height;
  };
  const Case cases[] = {
      {13008, 16, 16}, {13009, 18, 8},  {13010, 9, 9},   {13011, 18, 18}, {13012, 18, 18}, {13013, 9, 9},
      {13014, 18, 18}, {13015, 9, 9},   {13016, 18, 18}, {13017, 9, 9},   {13018, 18, 18}, {13019, 9, 9},
      {13021, 31, 12}, {13022, 18, 18}, {13023, 13, 23}, {13024, 9, 13},
  };
  // PNG stores numbers with the high byte first, so Dword cannot serve here: 00 00 00 1F is 31.
  // The function checks no bounds and relies on the size required before its calls.
  auto big_endian = [](const std::string& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
  };
  for (const Case& c : cases) {
    CAPTURE(c.id);
    std::string png = plugin.Image(c.id);
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13 and checksum 4.
    // Past this check the fixed offsets below are in range.
    REQUIRE(png.size() > 33);
    CHECK(png.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0);
    CHECK(png.compare(12, 4, "IHDR") == 0);
    // The width starts at 16, after the signature and the chunk's length and type; the height
    // follows 4 bytes later.
    CHECK(big_endian(png, 16) == c.width);
    CHECK(big_endian(png, 20) == c.height);
  }
  CHECK(plugin.Image(13020).empty());
  // This resource has a text as its name instead of a number. It exists, and its content is the
  // four letters NULL.
  CHECK(plugin.Bytes(u"RES_RES_PAST_END", u"RES_IMG") == "NULL");
}

TEST_CASE("the version block names the plug-in library and version 2.1.1880.0") {
  PluginModule plugin;
  bool ok = false;
  CHECK(Utf8Text(GetFileVersionString(GString::FromWide(plugin.path().c_str()), &ok)) == "2.1.1880.0");
  CHECK(ok);

  DWORD handle = 0;
  // The size has to be asked for first, to allocate the block; 0 means that no version information
  // was found.
  DWORD size = GetFileVersionInfoSizeW(plugin.path().c_str(), &handle);
  REQUIRE(size > 0);
  std::vector<uint8_t> block(size);
  REQUIRE(GetFileVersionInfoW(plugin.path().c_str(), handle, size, block.data()));
  struct Case {
    const char16_t* name;
    const char* text;
  };
  for (const Case& c : {Case{u"FileDescription", "Ombrix Mobile App"}, Case{u"InternalName", "Ombrix Mobile App"},
                        Case{u"ProductName", "Ombrix Mobile App"},
                        Case{u"OriginalFilename", "ombrixhomescreenplugin.dll"}}) {
    CAPTURE(c.text);
    // The path picks the string table by its language and code page, written as eight hex digits,
    // and then the entry by name.
    std::u16string query = std::u16string(u"\\StringFileInfo\\040904B0\\") + c.name;
    LPVOID value = nullptr;
    UINT length = 0;
    // The value is a pointer into block, not a copy, so block must stay unchanged while the text
    // is read.
    REQUIRE(VerQueryValueW(block.data(), query.c_str(), &value, &length));
    CHECK(Utf8Text(GString::FromWide(static_cast<const WCHAR*>(value))) == c.text);
  }
  LPVOID fixed = nullptr;
  UINT length = 0;
  REQUIRE(VerQueryValueW(block.data(), u"\\", &fixed, &length));
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // Each field packs two 16-bit numbers, the first in the high half: 2.1 is 0x00020001 and 1880.0
  // is 0x07580000.
  CHECK(info->dwFileVersionMS == (2u << 16 | 1u));
  CHECK(info->dwFileVersionLS == (1880u << 16 | 0u));
}

TEST_CASE("loading the library as a data file runs none of its code") {
  PluginModule plugin;
  // No entry point can be looked up in a module loaded as data, not even DllMain.
  bool has_entry = GetProcAddressW(plugin.module(), u"DllMain") != nullptr;
  CHECK_FALSE(has_entry);
  // The dynamic linker never mapped it.
  CHECK(dlopen(plugin.HostPath().c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr);
}

TEST_CASE("a text that the locale library lacks or holds empty comes from the plug-in library") {
  // The device's user locale is French, which makes the loader look for the library with the fr
  // suffix.
  TestDevice device("user.lcid = 0x040c\n");
  InstallLibrary(device, OMBRIX_PLUGIN_LIB, std::string(kFolder) + kPluginName);
  InstallLibrary(device, OMBRIX_TEST_LOCALE_FR_LIB, std::string(kFolder) + "locale_fr.dll");
  // Has to be set before InitResourceLoader. The path lies in the folder where both libraries were
  // just installed.
  setenv("WINCE_PROGRAM", "\\Program Files\\Ombrix Search\\ombrixmobile.exe", 1);
  InitResourceLoader();
  WinmResourceLoader& loader = *GetResourceLoader();
  CHECK(Utf8Text(loader.GetLocaleLanguageCode()) == "fr");
  // Two different modules show that the locale library was really loaded. If both were the plug-in
  // library, the fallback checks below would prove nothing.
  CHECK(loader.GetModule() != loader.GetFallbackModule());

  CHECK(Utf8Text(loader.LoadString(14011)) == "Recherche Ombrix");
  CHECK(Utf8Text(loader.LoadString(14190)) == "Rechercher");
  CHECK(Utf8Text(loader.LoadString(14017)) == "Privacy Policy");  // missing there
  CHECK(Utf8Text(loader.LoadString(14016)) == "Terms of Service");  // empty there
  // The plug-in library has the English terms under page 1, so a French text here comes from the
  // locale library. Page 15 is the German page, found with the same words as in the plug-in
  // library.
  CHECK(ViewText(loader.LoadImageData(1)).find("Conditions") != std::string::npos);
  CHECK(ViewText(loader.LoadImageData(15)).find("Nutzungsbedingungen") != std::string::npos);
  HBITMAP logo = loader.LoadBitmap(10016);
  CHECK(logo != nullptr);
  // CHECK lets the case go on after a failure, so the handle is tested again before it is deleted.
  if (logo != nullptr) DeleteObject(logo);
  // An id that can be found in neither library gives null, even after the fallback.
  CHECK(loader.LoadBitmap(10017) == nullptr);

  // The loader and the environment variable belong to the whole process, so both are undone here;
  // cases that run later would otherwise meet the French setup.
  ReleaseResourceLoader();
  unsetenv("WINCE_PROGRAM");
}
