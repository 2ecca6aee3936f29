// Resources of a loaded module: strings in both forms, every resource kind,
// the template layouts, and version information read from the file.
#include <doctest/doctest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "wince/coredll/resource_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Exercises the resource and version calls on library files installed on a fresh test device.
// PluginResources loads a prebuilt marker library as a data file and reads strings, templates and
// version data from it. MadeLibrary wraps a hand-made blob in an ELF file instead, for layouts
// that a test has to choose byte by byte. Both free their module on destruction, and Word, Dword
// and Text pick fields out of the raw bytes.
constexpr const char* kPluginPath = "Program Files/Ombrix Search/ombrixhomescreenplugin.dll";

// The marker library's resources, loaded as a data file on a fresh device.
struct PluginResources {
  // Members are initialised in the order declared, and each needs the one before: the path comes
  // from installing on the device, the module from loading the path. The destructor's body runs
  // before they are destroyed, so the module is freed while the device still exists.
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kPluginPath);
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ~PluginResources() { FreeLibrary(module); }

  std::string Bytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return "<none>";
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found));
  }
};

// The bytes are made unsigned first; where char is signed, one such as 0x89 would otherwise extend
// its sign into the high half.
uint16_t Word(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Dword(const std::string& b, size_t at) { return Word(b, at) | uint32_t{Word(b, at + 2)} << 16; }

// Moves at past the terminator as well, so the next field can be read straight on; an empty text
// moves it by 2.
std::u16string Text(const std::string& b, size_t* at) {
  std::u16string s;
  for (; Word(b, *at) != 0; *at += 2) s.push_back(Word(b, *at));
  *at += 2;
  return s;
}

}  // namespace

TEST_CASE("LoadStringW copies a string, or points into the string table") {
  PluginResources r;
  REQUIRE(r.module != nullptr);
  WCHAR buffer[64];
  // The returned length leaves out the terminator.
  CHECK(LoadStringW(r.module, 14000, buffer, 64) == 16);
  CHECK(std::u16string(buffer) == u"OmbrixUpdaterApp");
  CHECK(LoadStringW(r.module, 14302, buffer, 64) == 15);
  CHECK(std::u16string(buffer) == u"Gr\u00fc\u00dfe, \"quoted\"");
  // Cut to the buffer, always terminated.
  CHECK(LoadStringW(r.module, 14000, buffer, 7) == 6);
  CHECK(std::u16string(buffer) == u"Ombrix");

  const WCHAR* text = nullptr;
  // With size 0 the buffer argument is really the address of a pointer, which is set to the text
  // inside the module. That text has no terminator, so the length of 24 must be used to read it.
  CHECK(LoadStringW(r.module, 14015, reinterpret_cast<LPWSTR>(&text), 0) == 24);
  CHECK(std::u16string(text, 24) == u"Previewing layout ({0}s)");
  // The pointer stays good while the module is loaded.
  CHECK(LoadStringW(r.module, 14300, buffer, 64) == 2);
  CHECK(std::u16string(text, 24) == u"Previewing layout ({0}s)");
}

TEST_CASE("a missing or empty string loads as nothing") {
  PluginResources r;
  WCHAR buffer[8] = u"junk";
  for (UINT id : {14301u, 14303u, 14001u, 9999u, 65535u}) {
    CAPTURE(id);
    // Puts a letter back before each call, so the check below shows that the failing call itself
    // emptied the buffer.
    buffer[0] = u'x';
    CHECK(LoadStringW(r.module, id, buffer, 8) == 0);
    CHECK(buffer[0] == 0);
  }
  CHECK(GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND);
  // The address of a local array stands for a handle that is no loaded module; its error differs
  // from that of a missing string.
  CHECK(LoadStringW(reinterpret_cast<HMODULE>(&buffer), 14000, buffer, 8) == 0);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("resources of every kind are found by type and id or name") {
  PluginResources r;
  CHECK(r.Bytes(MAKEINTRESOURCEW(1), RT_HTML) == "<html><body>page</body></html>");
  CHECK(r.Bytes(MAKEINTRESOURCEW(7), RT_RCDATA) == "raw");
  CHECK(r.Bytes(MAKEINTRESOURCEW(13008), u"RES_IMG") == "\x89PNG fake icon bytes");
  // The type's text matches in either letter case.
  CHECK(r.Bytes(MAKEINTRESOURCEW(13008), u"res_img") == "\x89PNG fake icon bytes");
  CHECK(r.Bytes(u"RES_RES_PAST_END", u"RES_IMG") == "NULL");
  CHECK(r.Bytes(MAKEINTRESOURCEW(13020), u"RES_IMG") == "<none>");
  CHECK(GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND);
  // The id exists, but under another type; both parts of the key have to match.
  CHECK(r.Bytes(MAKEINTRESOURCEW(13008), RT_RCDATA) == "<none>");
  CHECK(r.Bytes(MAKEINTRESOURCEW(10017), RT_BITMAP) == "<none>");

  // A bitmap is its file without the 14-byte file header.
  std::string bitmap = r.Bytes(MAKEINTRESOURCEW(10016), RT_BITMAP);
  // The 40-byte info header leaves 16 bytes of pixels. A row of 2 pixels at 24 bits takes 6 bytes,
  // padded to 8, so that is two rows.
  REQUIRE(bitmap.size() == 56);
  CHECK(Dword(bitmap, 0) == 40);
  CHECK(Dword(bitmap, 4) == 2);
  CHECK(Word(bitmap, 14) == 24);
}

TEST_CASE("menus and dialogs are in the platform's template forms") {
  PluginResources r;
  std::string menu = r.Bytes(MAKEINTRESOURCEW(15000), RT_MENU);
  REQUIRE(menu.size() > 4);
  size_t at = 4;  // version and header offset
  // A plain item is a flags word, an id word and then its text.
  CHECK(Word(menu, at) == 0);
  CHECK(Word(menu, at + 2) == 15004);
  at += 4;
  CHECK(Text(menu, &at) == u"Search");
  // A popup has no id word, so its text follows the flags at once and its own items come after
  // that. 0x10 marks the popup and 0x80 the last item of its level.
  CHECK(Word(menu, at) == (0x10 | 0x80));  // the last top-level item, a popup
  at += 2;
  CHECK(Text(menu, &at) == u"Options");
  CHECK(Word(menu, at) == 0);
  CHECK(Word(menu, at + 2) == 15010);
  at += 4;
  CHECK(Text(menu, &at) == u"Move Application");
  CHECK(Word(menu, at) == 0);  // separator
  CHECK(Word(menu, at + 2) == 0);
  at += 4;
  CHECK(Text(menu, &at) == u"");
  // This 0x80 closes the popup's own level; the top level was closed by the flag on the popup
  // itself.
  CHECK(Word(menu, at) == 0x80);
  CHECK(Word(menu, at + 2) == 15011);
  at += 4;
  CHECK(Text(menu, &at) == u"Advanced Options");
  // Ending exactly at the size shows that no field was missed and nothing trails the last item.
  CHECK(at == menu.size());

  std::string dialog = r.Bytes(MAKEINTRESOURCEW(11000), RT_DIALOG);
  CHECK(Dword(dialog, 0) == 0x80C80840u);  // FONT adds DS_SETFONT
  CHECK(Dword(dialog, 4) == 0);
  CHECK(Word(dialog, 8) == 0);  // no controls
  // Width and height follow the control count at 8 and the position at 10 and 12.
  CHECK(Word(dialog, 14) == 133);
  CHECK(Word(dialog, 16) == 105);
  at = 18;
  CHECK(Word(dialog, at) == 0);  // no menu
  CHECK(Word(dialog, at + 2) == 0);  // no class
  at += 4;
  CHECK(Text(dialog, &at) == u"");
  // Because DS_SETFONT is set, the point size and the face name follow the caption.
  CHECK(Word(dialog, at) == 8);
  at += 2;
  CHECK(Text(dialog, &at) == u"Ombrix");
  CHECK(at == dialog.size());
}

TEST_CASE("resource calls fail as the fault table says") {
  PluginResources r;
  WCHAR buffer[8];
  WinceFaultArm("LoadStringW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(LoadStringW(r.module, 14300, buffer, 8) == 0);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  // The same call now succeeds, so the armed fault was used up by one hit.
  CHECK(LoadStringW(r.module, 14300, buffer, 8) == 2);
  WinceFaultArm("FindResourceW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(r.Bytes(MAKEINTRESOURCEW(1), RT_HTML) == "<none>");
  WinceFaultArm("LoadResource", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  // The inner FindResourceW still works, because a fault is armed for one function name; the null
  // result comes from LoadResource.
  CHECK(LoadResource(r.module, FindResourceW(r.module, MAKEINTRESOURCEW(1), RT_HTML)) == nullptr);
  WinceFaultArm("GetFileVersionInfoSizeW", 1, ERROR_ACCESS_DENIED, false);
  DWORD handle = 0;
  CHECK(GetFileVersionInfoSizeW(r.path.c_str(), &handle) == 0);
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
}

TEST_CASE("resource handles belong to their module") {
  PluginResources r;
  HRSRC found = FindResourceW(r.module, MAKEINTRESOURCEW(1), RT_HTML);
  REQUIRE(found != nullptr);
  // The handle is good, but not for the module it is passed with.
  CHECK(LoadResource(nullptr, found) == nullptr);
  CHECK(SizeofResource(nullptr, found) == 0);
  // A null type or name finds nothing, although a null pointer also has the form of a numeric id
  // of 0.
  CHECK(FindResourceW(r.module, MAKEINTRESOURCEW(1), nullptr) == nullptr);
  CHECK(FindResourceW(r.module, nullptr, RT_HTML) == nullptr);
}

TEST_CASE("version information is read from the file and queried") {
  PluginResources r;
  // A value other than 0 shows that the call clears the handle.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeW(r.path.c_str(), &handle);
  CHECK(handle == 0);
  REQUIRE(size > sizeof(VS_FIXEDFILEINFO));
  std::string block(size, '\0');
  // A buffer one byte short is refused outright rather than filled in part.
  CHECK_FALSE(GetFileVersionInfoW(r.path.c_str(), 0, size - 1, block.data()));
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  REQUIRE(GetFileVersionInfoW(r.path.c_str(), 0, size, block.data()));

  LPVOID value = nullptr;
  UINT length = 0;
  REQUIRE(VerQueryValueW(block.data(), u"\\", &value, &length));
  REQUIRE(length == sizeof(VS_FIXEDFILEINFO));
  VS_FIXEDFILEINFO info;
  // The value points into a plain character buffer, so it is copied into a real structure before
  // its fields are read.
  std::memcpy(&info, value, sizeof info);
  CHECK(info.dwSignature == VS_FFI_SIGNATURE);
  CHECK(info.dwFileVersionMS == 0x00020001u);
  // Each 32-bit half packs two numbers of 16 bits: 0x00020001 and 0x07580000 together read
  // 2.1.1880.0.
  CHECK(info.dwFileVersionLS == 0x07580000u);
  CHECK(info.dwProductVersionMS == 0x00020001u);
  CHECK(info.dwProductVersionLS == 0x07580007u);

  REQUIRE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length));
  CHECK(std::u16string(static_cast<const WCHAR*>(value)) == u"Ombrix Mobile App");
  // A string's length is counted in characters with its terminator: 17 + 1.
  CHECK(length == 18);
  REQUIRE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  CHECK(length == 4);
  // The language is in the low word and the code page in the high one; 1200 is 0x04b0, the same
  // pair as in the key 040904b0.
  CHECK(Dword(std::string(static_cast<const char*>(value), 4), 0) == (1200u << 16 | 0x0409));
  CHECK_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\Comments", &value, &length));
  CHECK(GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST_CASE("a file without version information has none") {
  TestDevice device;
  std::u16string plain = InstallLibrary(device, WINCE_TEST_PLAIN_LIB, "Windows/plain.dll");
  DWORD handle = 0;
  // A file that exists but holds no version resource and a file that is absent give different
  // errors.
  CHECK(GetFileVersionInfoSizeW(plain.c_str(), &handle) == 0);
  CHECK(GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND);
  CHECK(GetFileVersionInfoSizeW(u"\\Windows\\absent.dll", &handle) == 0);
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  char block[64];
  CHECK_FALSE(GetFileVersionInfoW(u"\\Windows\\absent.dll", 0, sizeof block, block));
}

namespace {

// The little-endian bytes of 16-bit units.
std::vector<uint8_t> Units(std::initializer_list<uint16_t> units) {
  std::vector<uint8_t> bytes;
  for (uint16_t u : units) {
    // Low byte first, so 0x100 becomes 00 01.
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

// A library file holding just these resources, loaded as a data file.
struct MadeLibrary {
  explicit MadeLibrary(const std::vector<BlobResource>& resources) {
    // Members declared below are initialised before this body runs, so device is ready here. A
    // failed REQUIRE leaves the constructor by an exception, and then the destructor does not run
    // on a null module.
    REQUIRE(WriteResourceLibrary(device.HostPath("made.dll"), ResourceBlob(resources)));
    module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(module != nullptr);
  }
  ~MadeLibrary() { FreeLibrary(module); }
  TestDevice device;
  const WCHAR* path = u"\\made.dll";
  HMODULE module = nullptr;
};

}  // namespace

TEST_CASE("a version block that claims more than its resource holds gives no version") {
  // wLength 0x100 over a resource of 40 bytes: key "VS_VERSION_INFO", then
  // children that are not there.
  std::vector<uint8_t> block = Units({0x100, 0, 0, 'V', 'S', '_', 'V', 'E', 'R', 'S', 'I', 'O', 'N', '_', 'I', 'N',
                                      'F', 'O', 0, 0});
  // Type 16 is RT_VERSION. The 20 units make 40 bytes, while the first one claims 256.
  MadeLibrary made({{16, 1, block}});
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(made.path, &handle);
  // The block is refused at the size query, before a caller would allocate a copy and walk it.
  CHECK(size == 0);
  CHECK(GetLastError() == ERROR_INVALID_DATA);
  if (size != 0) {
    // Without the check this walk leaves the copy the caller holds.
    std::vector<uint8_t> copy(size);
    REQUIRE(GetFileVersionInfoW(made.path, 0, size, copy.data()));
    LPVOID value = nullptr;
    UINT length = 0;
    VerQueryValueW(copy.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length);
  }
  char buffer[64];
  CHECK_FALSE(GetFileVersionInfoW(made.path, 0, sizeof buffer, buffer));
}

TEST_CASE("a string block at an odd offset of the library reads right") {
  // Block 876 holds ids 14000 to 14015: "hello" first, the rest empty.
  std::vector<uint8_t> strings = Units({5, 'h', 'e', 'l', 'l', 'o'});
  // Adds 15 zero lengths, since a block always holds 16 strings; it comes to 12 + 30 = 42 bytes.
  strings.resize(strings.size() + 15 * 2, 0);
  // Type 6 is RT_STRING. One entry ends at 12 + 20 = 32, already a multiple of 4, and the padding
  // of 1 moves the data to 33, so the table has to make its aligned copy.
  MadeLibrary made({{6, 14000 / 16 + 1, strings, 1}});
  WCHAR buffer[16];
  REQUIRE(LoadStringW(made.module, 14000, buffer, 16) == 5);
  CHECK(std::u16string(buffer) == u"hello");
  const WCHAR* text = nullptr;
  REQUIRE(LoadStringW(made.module, 14000, reinterpret_cast<LPWSTR>(&text), 0) == 5);
  // The pointer form exposes the address itself, so this shows that the text comes from the
  // aligned copy and not from offset 35 of the blob.
  CHECK(reinterpret_cast<uintptr_t>(text) % alignof(WCHAR) == 0);
  CHECK(std::u16string(text, 5) == u"hello");
  // Reaching the second string means stepping over "hello" correctly, 2 + 2 * 5 = 12 bytes, to a
  // zero length.
  CHECK(LoadStringW(made.module, 14001, buffer, 16) == 0);
}
