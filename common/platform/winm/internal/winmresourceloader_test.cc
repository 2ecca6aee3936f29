// The resource loader on a device with the plug-in library and "locale_"
// libraries installed beside the program: the choice of the locale library,
// lookups falling back to the plug-in library, and the UI language code.
#include "common/platform/winm/public/winmresourceloader.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"

namespace {

// Small libraries with known strings, images and bitmaps are installed into a test device, and the
// tests tell from the text, bytes or width returned which module answered. LoaderDevice ties the
// process-wide loader to one device: it installs the files, creates the loader, and releases it
// before the device goes. Installing a library under another's file name separates what the file
// is called from the language code it holds.
const char kFolder[] = "Program Files/Ombrix Search/";

// built is the library to copy and name the file name it gets on the device, so one built library
// can appear under different names.
struct Library {
  const char* built;
  const char* name;
};

const Library kPlugin = {OMBRIX_TEST_PLUGIN_LIB, "ombrixhomescreenplugin.dll"};
const Library kGerman = {OMBRIX_TEST_LOCALE_DE_LIB, "locale_de.dll"};
const Library kAustrian = {OMBRIX_TEST_LOCALE_DE_AT_LIB, "locale_de_AT.dll"};
const Library kSimplified = {OMBRIX_TEST_LOCALE_ZH_CN_LIB, "locale_zh_cn.dll"};
const Library kTraditional = {OMBRIX_TEST_LOCALE_ZH_TW_LIB, "locale_zh_tw.dll"};
// Its name fits the pattern locale_*.dll, so the search opens it, yet no case expects it to be
// chosen.
const Library kNoCode = {OMBRIX_TEST_LOCALE_NOCODE_LIB, "locale_none.dll"};

// A device whose program lies in the plug-in's folder, with the libraries
// installed there, and the process-wide loader created over them.
class LoaderDevice {
 public:
  LoaderDevice(const std::string& profile, const std::vector<Library>& libraries) : device_(profile) {
    // This must name the same folder as kFolder, because the loader looks for its libraries beside
    // the running program. It is set before InitResourceLoader, which reads the program's path.
    setenv("WINCE_PROGRAM", "\\Program Files\\Ombrix Search\\ombrixmobile.exe", 1);
    // The files must be in place before InitResourceLoader, which makes its choice once.
    for (const Library& library : libraries) InstallLibrary(device_, library.built, std::string(kFolder) + library.name);
    InitResourceLoader();
  }
  ~LoaderDevice() {
    // The body runs before device_ is destroyed, so the libraries are unloaded while the device
    // still exists. Clearing the variable keeps the program path from reaching later tests.
    ReleaseResourceLoader();
    unsetenv("WINCE_PROGRAM");
  }
  WinmResourceLoader& loader() { return *GetResourceLoader(); }

 private:
  TestDevice device_;
};

// Resource bytes carry no terminating NUL, so the length comes from count().
std::string Text(const GVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

}  // namespace

TEST_CASE("the library named for the UI code comes first, the plug-in library fills its gaps") {
  // 0x0407 is German for Germany. The German library is installed under the full UI code, so it is
  // opened by name, and the Austrian one beside it is not considered.
  LoaderDevice device("user.lcid = 0x0407\n", {kPlugin, {OMBRIX_TEST_LOCALE_DE_LIB, "locale_de_DE.dll"}, kAustrian});
  WinmResourceLoader& loader = device.loader();
  CHECK(Utf8Text(loader.GetUiLanguageCode()) == "de_DE");
  // The code is the one held inside the library, "de", not the "de_DE" of its file name.
  CHECK(Utf8Text(loader.GetLocaleLanguageCode()) == "de");
  CHECK(loader.GetModule() != loader.GetFallbackModule());

  CHECK(Utf8Text(loader.LoadString(1)) == "lokal eins");
  // Strings 2 and 3 are absent from the German library and come from the plug-in; 99 is in
  // neither.
  CHECK(Utf8Text(loader.LoadString(2)) == "plugin two");
  CHECK(Utf8Text(loader.LoadString(3)) == "plugin three");
  CHECK(loader.LoadString(99).IsEmpty());

  GVector<uint8_t> image = loader.LoadImageData(13008);
  CHECK(Text(image) == "lokales Bild");
  // The bytes point into the locale library. image is declared after device and so is destroyed
  // before the library is unloaded.
  CHECK(image.IsBorrowed());
  CHECK(Text(loader.LoadImageData(13009)) == "plugin only image");
  CHECK(loader.LoadImageData(13010).IsEmpty());
}

TEST_CASE("without a library named for the UI code the best-scoring locale library wins") {
  struct Case {
    const char* profile;
    const char* ui_code;
    const char* chosen_code;
    const char* text;
  };
  // In the de_AT row the installed locale_de_AT.dll matches the UI code and is opened by name. The
  // German and Chinese rows go through the scoring: zh_SG gets zh_cn and zh_HK gets zh_tw. French
  // and English find nothing better than the plug-in, whose code is "en".
  const Case cases[] = {
      {"user.lcid = 0x0407\n", "de_DE", "de", "lokal eins"},
      {"user.lcid = 0x0c07\n", "de_AT", "de_AT", "one in de_AT"},
      {"user.lcid = 0x1004\n", "zh_SG", "zh_cn", "one in zh_cn"},
      {"user.lcid = 0x0c04\n", "zh_HK", "zh_tw", "one in zh_tw"},
      {"user.lcid = 0x040c\n", "fr_FR", "en", "plugin one"},
      {"user.lcid = 0x0409\n", "en_US", "en", "plugin one"},
      {"user.lcid = 0x0809\n", "en_GB", "en", "plugin one"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.ui_code);
    // Each pass needs its own device, and its destructor releases the loader before the next pass
    // creates one.
    LoaderDevice device(c.profile, {kPlugin, kNoCode, kGerman, kAustrian, kSimplified, kTraditional});
    WinmResourceLoader& loader = device.loader();
    CHECK(Utf8Text(loader.GetUiLanguageCode()) == c.ui_code);
    CHECK(Utf8Text(loader.GetLocaleLanguageCode()) == c.chosen_code);
    CHECK(Utf8Text(loader.LoadString(1)) == c.text);
    // Compares two truths: the module is the fallback exactly when the chosen code is "en".
    CHECK((loader.GetModule() == loader.GetFallbackModule()) == (std::string(c.chosen_code) == "en"));
  }
}

TEST_CASE("a Smartphone takes the UI language instead of the user's locale") {
  // The UI language is German and the user's locale French, so the result shows which of them was
  // read.
  LoaderDevice device("platform.type = SmartPhone\nui.language = 0x0407\nuser.lcid = 0x040c\n",
                      {kPlugin, kGerman});
  CHECK(Utf8Text(device.loader().GetUiLanguageCode()) == "de_DE");
  CHECK(Utf8Text(device.loader().LoadString(1)) == "lokal eins");
}

TEST_CASE("without the plug-in library the program's own module is the fallback") {
  LoaderDevice device("user.lcid = 0x0407\n", {kGerman});
  WinmResourceLoader& loader = device.loader();
  CHECK(loader.GetFallbackModule() == GetModuleHandleW(nullptr));
  CHECK(Utf8Text(loader.LoadString(1)) == "lokal eins");
  // The program's own module has no string 3 to fill the gap, unlike the plug-in in the first
  // test.
  CHECK(loader.LoadString(3).IsEmpty());
}

TEST_CASE("a device without mlang gets the default UI language") {
  LoaderDevice device("user.lcid = 0x0407\nmodule.mlang = 0\n", {kPlugin, kGerman});
  // The German locale of the profile is not used; with en_US the plug-in stays in charge although
  // a German library is installed.
  CHECK(Utf8Text(device.loader().GetUiLanguageCode()) == "en_US");
  CHECK(device.loader().GetModule() == device.loader().GetFallbackModule());
}

TEST_CASE("a loader over a module without resources finds nothing") {
  TestDevice device;
  // LoadLocaleModule is not called, so there is no locale module and GetModule must give the
  // fallback.
  WinmResourceLoader loader(GetModuleHandleW(nullptr));
  CHECK(loader.LoadString(1).IsEmpty());
  CHECK(loader.LoadImageData(13008).IsEmpty());
  CHECK(loader.GetModule() == GetModuleHandleW(nullptr));
}

TEST_CASE("the library named for the UI code is taken whatever code it holds") {
  // locale_de.dll holds the closer code "de", but locale_de_DE.dll carries the UI code in its name
  // and wins without a comparison of codes.
  LoaderDevice device("user.lcid = 0x0407\n",
                      {kPlugin, kGerman, {OMBRIX_TEST_LOCALE_DE_AT_LIB, "locale_de_DE.dll"}});
  CHECK(Utf8Text(device.loader().GetLocaleLanguageCode()) == "de_AT");
  CHECK(Utf8Text(device.loader().LoadString(1)) == "one in de_AT");
}

TEST_CASE("a fallback module coded exactly for the UI language is the final choice") {
  // The contents are swapped: the plug-in's file holds de_AT, and the file named locale_de_AT.dll
  // holds the German texts. The exact code of the fallback ends the choice first; otherwise string
  // 1 would be "lokal eins".
  LoaderDevice device("user.lcid = 0x0c07\n", {{OMBRIX_TEST_LOCALE_DE_AT_LIB, "ombrixhomescreenplugin.dll"},
                                               {OMBRIX_TEST_LOCALE_DE_LIB, "locale_de_AT.dll"}});
  CHECK(device.loader().GetModule() == device.loader().GetFallbackModule());
  CHECK(Utf8Text(device.loader().LoadString(1)) == "one in de_AT");
}

namespace {

// The width of a loaded bitmap, which tells the libraries' bitmaps apart; the
// bitmap is deleted. 0 for none.
LONG WidthOf(HBITMAP bitmap) {
  if (bitmap == nullptr) return 0;
  BITMAP description{};
  // GetObjectW answers the number of bytes it filled in, so a full BITMAP was written. It has to
  // run before the bitmap is deleted.
  CHECK(GetObjectW(bitmap, sizeof description, &description) == static_cast<int>(sizeof description));
  CHECK(DeleteObject(bitmap));
  return description.bmWidth;
}

}  // namespace

TEST_CASE("a bitmap comes from the locale library first, then from the plug-in library") {
  LoaderDevice device("user.lcid = 0x0407\n", {kPlugin, kGerman});
  WinmResourceLoader& loader = device.loader();
  REQUIRE(loader.GetModule() != loader.GetFallbackModule());
  // Bitmap 10016 is in both libraries, 3 pixels wide in the German one and 1 in the plug-in. 10017
  // is found only in the plug-in, and 10018 in neither.
  CHECK(WidthOf(loader.LoadBitmap(10016)) == 3);
  CHECK(WidthOf(loader.LoadBitmap(10017)) == 1);
  CHECK(loader.LoadBitmap(10018) == nullptr);
}

TEST_CASE("without a locale library bitmaps come from the plug-in library") {
  // The German library is installed but does not suit a French locale, so the same id 10016 now
  // gives the plug-in's width of 1.
  LoaderDevice device("user.lcid = 0x040c\n", {kPlugin, kGerman});
  WinmResourceLoader& loader = device.loader();
  REQUIRE(loader.GetModule() == loader.GetFallbackModule());
  CHECK(WidthOf(loader.LoadBitmap(10016)) == 1);
  CHECK(loader.LoadBitmap(10018) == nullptr);
}

TEST_CASE("a loader over modules without bitmaps loads none") {
  LoaderDevice device("user.lcid = 0x0c07\n", {{OMBRIX_TEST_LOCALE_DE_AT_LIB, "ombrixhomescreenplugin.dll"}});
  CHECK(device.loader().LoadBitmap(10016) == nullptr);
  // A separate loader over the program's module, independent of the process-wide one that device
  // created.
  WinmResourceLoader program(GetModuleHandleW(nullptr));
  CHECK(program.LoadBitmap(10016) == nullptr);
}
