// Loading modules: built-in ones by name, libraries on the device by path or
// bare name, data-file loads that run no code, exports, counts and faults.
#include <doctest/doctest.h>
#include <stdlib.h>

#include <fstream>

#include "aygshell.h"
#include "testing/test_device.h"
#include "wince/coredll/device_internal.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Each case starts from a fresh TestDevice, most install a test library into it with
// InstallLibrary, and the path that returns goes to LoadLibraryW or LoadLibraryExW. Whether a
// library's code ran is read from the trace that ReadTrace returns, which grows by a line for each
// step such as attach or detach. Failures are checked in pairs: the null or false result first,
// then GetLastError before another call can change it. The running program is named by the
// WINCE_PROGRAM environment variable, and settings and faults come from the device's profile text.
constexpr const char* kPluginPath = "Program Files/Ombrix Search/ombrixhomescreenplugin.dll";

// Builds the string from the returned length, so a failed call, which returns 0, gives an empty
// string.
std::u16string FileName(HMODULE module) {
  WCHAR buffer[260];
  DWORD n = GetModuleFileNameW(module, buffer, 260);
  return std::u16string(buffer, n);
}

bool Found(FARPROC proc) { return proc != nullptr; }

// The caller must pass a non-null export that really takes two ints and returns one, since the
// cast checks neither.
int CallAdd(FARPROC proc, int a, int b) { return reinterpret_cast<int (*)(int, int)>(proc)(a, b); }

// Names the running program for one scope, even when a REQUIRE leaves it early. The destructor
// removes the variable instead of restoring an earlier value, so two of these must not overlap.
struct ProgramPath {
  explicit ProgramPath(const char* path) { setenv("WINCE_PROGRAM", path, 1); }
  ~ProgramPath() { unsetenv("WINCE_PROGRAM"); }
};

}  // namespace

TEST_CASE("a data-file load runs none of the library's code, a normal load runs it") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kPluginPath);

  HMODULE data = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(data != nullptr);
  WCHAR text[32];
  // The result counts characters without the terminator, so string 14300 is two characters long
  // and resources work without running code.
  CHECK(LoadStringW(data, 14300, text, 32) == 2);
  // The same library exports TestAdd, as a normal load shows, but a data-file handle offers no
  // exports.
  CHECK_FALSE(Found(GetProcAddressW(data, u"TestAdd")));
  CHECK(GetLastError() == ERROR_PROC_NOT_FOUND);
  CHECK(GetModuleHandleW(path.c_str()) == nullptr);
  CHECK(FreeLibrary(data));
  // Read after FreeLibrary, so it covers the unload as well as the load.
  CHECK(ReadTrace(device).empty());

  HMODULE library = LoadLibraryW(path.c_str());
  REQUIRE(library != nullptr);
  CHECK(ReadTrace(device) == "constructed\nattach\n");
  CHECK(LoadStringW(library, 14300, text, 32) == 2);
  CHECK(GetModuleHandleW(path.c_str()) == library);
  // The bare name differs in case and lacks .dll, yet it must find the module loaded by its full
  // path.
  CHECK(GetModuleHandleW(u"OmbrixHomeScreenPlugin") == library);
  CHECK(FileName(library) == path);
  CHECK(FreeLibrary(library));
  // The trace accumulates, so the lines of the load are still in front of the new one.
  CHECK(ReadTrace(device) == "constructed\nattach\ndetach\n");
}

TEST_CASE("loads are counted and the last FreeLibrary unloads") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kPluginPath);
  HMODULE first = LoadLibraryW(path.c_str());
  HMODULE second = LoadLibraryW(path.c_str());
  REQUIRE(first != nullptr);
  // The second load gives the same handle and raises the count to 2, so the first FreeLibrary
  // leaves the library in place and only the second runs the detach.
  CHECK(second == first);
  CHECK(FreeLibrary(first));
  CHECK(Found(GetProcAddressW(first, u"TestAdd")));
  CHECK(ReadTrace(device) == "constructed\nattach\n");
  CHECK(FreeLibrary(first));
  CHECK(ReadTrace(device) == "constructed\nattach\ndetach\n");
  CHECK_FALSE(FreeLibrary(first));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK_FALSE(Found(GetProcAddressW(first, u"TestAdd")));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("GetProcAddressW finds a library's own exports by name and by ordinal") {
  TestDevice device;
  // The returned path is a temporary that lives until the end of this full expression, long enough
  // for c_str() to be used by the load.
  HMODULE library = LoadLibraryW(InstallLibrary(device, WINCE_TEST_MARKER_LIB, kPluginPath).c_str());
  REQUIRE(library != nullptr);
  CHECK(CallAdd(GetProcAddressW(library, u"TestAdd"), 2, 3) == 5);
  // MAKEINTRESOURCEW puts the ordinal into the pointer itself, so 7 is looked up as a number and
  // not read as a string.
  CHECK(CallAdd(GetProcAddressW(library, MAKEINTRESOURCEW(7)), 4, 5) == 9);
  FARPROC twice = GetProcAddressW(library, MAKEINTRESOURCEW(8));
  REQUIRE(Found(twice));
  CHECK(reinterpret_cast<int (*)(int)>(twice)(21) == 42);
  // Names are case-sensitive, unknown ordinals find nothing, and what the
  // library's dependencies define is not its export.
  for (LPCWSTR missing : {static_cast<LPCWSTR>(u"testadd"), static_cast<LPCWSTR>(u"Missing"), static_cast<LPCWSTR>(u"malloc"), static_cast<LPCWSTR>(MAKEINTRESOURCEW(9))}) {
    CHECK_FALSE(Found(GetProcAddressW(library, missing)));
    CHECK(GetLastError() == ERROR_PROC_NOT_FOUND);
  }
  FreeLibrary(library);
}

TEST_CASE("a library without ordinals, resources or entry procedure loads") {
  TestDevice device;
  HMODULE library = LoadLibraryW(InstallLibrary(device, WINCE_TEST_PLAIN_LIB, "Windows/plain.dll").c_str());
  REQUIRE(library != nullptr);
  FARPROC answer = GetProcAddressW(library, u"PlainAnswer");
  REQUIRE(Found(answer));
  CHECK(reinterpret_cast<int (*)()>(answer)() == 42);
  CHECK_FALSE(Found(GetProcAddressW(library, MAKEINTRESOURCEW(1))));
  CHECK(FindResourceW(library, MAKEINTRESOURCEW(1), RT_VERSION) == nullptr);
  CHECK(FreeLibrary(library));
}

TEST_CASE("a bare name is looked for in the program's folder, then in \\Windows") {
  TestDevice device;
  ProgramPath program("\\Program Files\\Ombrix Search\\ombrixmobile.exe");
  InstallLibrary(device, WINCE_TEST_PLAIN_LIB, "Windows/shared.dll");
  // The only copy so far is in \Windows, so the search must go past the program's folder to find
  // it.
  HMODULE windows = LoadLibraryW(u"SHARED");
  REQUIRE(windows != nullptr);
  CHECK(FileName(windows) == u"\\Windows\\shared.dll");

  InstallLibrary(device, WINCE_TEST_MARKER_LIB, "Program Files/Ombrix Search/shared.dll");
  // The \Windows copy is still loaded under the same bare name, but the search order decides: the
  // file now in the program's folder gives a second module with its own handle.
  HMODULE own = LoadLibraryW(u"shared.dll");
  REQUIRE(own != nullptr);
  CHECK(own != windows);
  CHECK(FileName(own) == u"\\Program Files\\Ombrix Search\\shared.dll");
  CHECK(Found(GetProcAddressW(own, u"TestAdd")));
  FreeLibrary(own);
  FreeLibrary(windows);
}

TEST_CASE("a library that is not on the device, or is no library, does not load") {
  TestDevice device;
  std::filesystem::create_directories(device.HostPath("Windows"));
  std::ofstream(device.HostPath("Windows/text.dll")) << "not a library";
  // A folder with a library's name counts as absent, not as a bad library.
  std::filesystem::create_directories(device.HostPath("Windows/folder.dll"));
  std::filesystem::path truncated = device.HostPath("Windows/truncated.dll");
  std::filesystem::copy_file(WINCE_TEST_MARKER_LIB, truncated);
  // Half the file keeps its first bytes, so the load cannot judge it by its beginning alone.
  std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) / 2);
  struct Case {
    LPCWSTR name;
    DWORD flags;
    DWORD error;
  };
  for (const Case& c : {Case{u"absent", 0, ERROR_MOD_NOT_FOUND},
                        Case{u"\\Program Files\\Ombrix Search\\absent.dll", 0, ERROR_MOD_NOT_FOUND},
                        Case{u"absent", LOAD_LIBRARY_AS_DATAFILE, ERROR_MOD_NOT_FOUND},
                        Case{u"folder", 0, ERROR_MOD_NOT_FOUND},
                        Case{u"..\\..\\etc\\passwd", 0, ERROR_MOD_NOT_FOUND},
                        Case{u"text", 0, ERROR_BAD_EXE_FORMAT},
                        Case{u"text", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
                        Case{u"truncated", LOAD_LIBRARY_AS_DATAFILE, ERROR_BAD_EXE_FORMAT},
                        Case{u"", 0, ERROR_INVALID_PARAMETER},
                        Case{u"mlang", 0x1, ERROR_INVALID_PARAMETER}}) {
    // One loop runs all the rows, so the name is needed to tell which one failed.
    CAPTURE(WinceToUtf8(c.name));
    // Cleared so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    CHECK(LoadLibraryExW(c.name, nullptr, c.flags) == nullptr);
    CHECK(GetLastError() == c.error);
  }
  CHECK(LoadLibraryW(nullptr) == nullptr);
}

TEST_CASE("an entry procedure that refuses the attach fails the load") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, kPluginPath);
  setenv("TEST_REFUSE_ATTACH", "1", 1);
  CHECK(LoadLibraryW(path.c_str()) == nullptr);
  CHECK(GetLastError() == ERROR_DLL_INIT_FAILED);
  // The variable belongs to the whole test process, so leaving it set would make later loads of
  // this library fail too.
  unsetenv("TEST_REFUSE_ATTACH");
  // A refused load must leave no module behind in the table.
  CHECK(GetModuleHandleW(path.c_str()) == nullptr);
}

TEST_CASE("built-in modules are found by name, unless the profile leaves them out") {
  // Static, so that the lambda below can use it without a capture; a lambda with captures would
  // not convert to the function pointer that the unary plus asks for.
  static int calls = 0;
  static const WinceExport kExports[] = {
      {"PhoneMakeCall", 0, reinterpret_cast<void*>(+[]() -> INT_PTR { return ++calls; })},
      {nullptr, 3, reinterpret_cast<void*>(+[]() -> INT_PTR { return 3; })},
  };
  // The count must match the table: one entry found by name and one without a name, found by
  // ordinal 3.
  WinceRegisterBuiltinModule("testphone", kExports, 2);
  TestDevice device;
  HMODULE phone = LoadLibraryW(u"TestPhone.DLL");
  REQUIRE(phone != nullptr);
  CHECK(LoadLibraryW(u"testphone") == phone);
  CHECK(GetModuleHandleW(u"TESTPHONE") == phone);
  CHECK(FileName(phone) == u"\\Windows\\testphone.dll");
  CHECK(reinterpret_cast<INT_PTR (*)()>(GetProcAddressW(phone, u"PhoneMakeCall"))() == 1);
  CHECK(reinterpret_cast<INT_PTR (*)()>(GetProcAddressW(phone, MAKEINTRESOURCEW(3)))() == 3);
  CHECK_FALSE(Found(GetProcAddressW(phone, u"phonemakecall")));
  // Two loads succeeded above, so two calls are needed before the module is gone.
  CHECK(FreeLibrary(phone));
  CHECK(FreeLibrary(phone));
  CHECK(GetModuleHandleW(u"testphone") == nullptr);
  CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);

  // The module stays registered, but the profile now hides it, while aygshell, which the profile
  // does not mention, still loads.
  device.WriteProfile("module.testphone = 0\n");
  CHECK(LoadLibraryW(u"testphone") == nullptr);
  CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);
  CHECK(LoadLibraryW(u"aygshell") != nullptr);
}

TEST_CASE("the shell helper's memory reclaim is bound by ordinal") {
  TestDevice device;
  HMODULE shell = LoadLibraryW(u"aygshell");
  REQUIRE(shell != nullptr);
  // Compares addresses, so ordinal 10 must give the very function that this test links against.
  CHECK(reinterpret_cast<void*>(GetProcAddressW(shell, MAKEINTRESOURCEW(10))) == reinterpret_cast<void*>(&SHCloseApps));
  FreeLibrary(shell);
}

TEST_CASE("the program's own module") {
  TestDevice device;
  WCHAR buffer[64];
  CHECK(GetModuleFileNameW(nullptr, buffer, 64) == 0);
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);

  ProgramPath program("\\Program Files\\Ombrix Search\\ombrixmobile.exe");
  CHECK(FileName(nullptr) == u"\\Program Files\\Ombrix Search\\ombrixmobile.exe");
  HMODULE self = GetModuleHandleW(nullptr);
  REQUIRE(self != nullptr);
  CHECK(FileName(self) == FileName(nullptr));
  // Freeing the program's module succeeds but unloads nothing, so the same handle is found
  // afterwards.
  CHECK(FreeLibrary(self));
  CHECK(GetModuleHandleW(nullptr) == self);
  WCHAR text[32];
  // "from the program" has 16 characters; the null handle and the program's own handle reach the
  // same resources.
  CHECK(LoadStringW(nullptr, 1, text, 32) == 16);
  CHECK(std::u16string(text) == u"from the program");
  CHECK(LoadStringW(self, 1, text, 32) == 16);
  CHECK(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION) == nullptr);
  CHECK(GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND);

  SetLastError(0);
  // A buffer of 8 holds 7 characters and the terminator, so the path is cut to "\Progra" and the
  // error tells of the cut.
  CHECK(GetModuleFileNameW(nullptr, buffer, 8) == 7);
  CHECK(std::u16string(buffer) == u"\\Progra");
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
}

TEST_CASE("module calls fail as the fault table says") {
  TestDevice device("fault.LoadLibraryW = 1 8\n");
  // The profile line makes the first call fail with error 8, ERROR_NOT_ENOUGH_MEMORY; the second
  // call goes through.
  CHECK(LoadLibraryW(u"aygshell") == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  HMODULE shell = LoadLibraryW(u"aygshell");
  REQUIRE(shell != nullptr);
  WinceFaultArm("GetProcAddressW", 1, ERROR_PROC_NOT_FOUND, false);
  CHECK_FALSE(Found(GetProcAddressW(shell, MAKEINTRESOURCEW(10))));
  CHECK(Found(GetProcAddressW(shell, MAKEINTRESOURCEW(10))));
  FreeLibrary(shell);
}

TEST_CASE("the UI language and the locale come from the profile") {
  TestDevice device;
  CHECK(GetUserDefaultUILanguage() == 0x0409);
  // Without user.lcid the locale follows ui.language; once both are set, user.lcid wins.
  CHECK(GetUserDefaultLCID() == 0x0409);
  device.WriteProfile("ui.language = 0x0407\n");
  CHECK(GetUserDefaultUILanguage() == 0x0407);
  CHECK(GetUserDefaultLCID() == 0x0407);
  device.WriteProfile("ui.language = 0x0407\nuser.lcid = 0x0816\n");
  CHECK(GetUserDefaultLCID() == 0x0816);
}
