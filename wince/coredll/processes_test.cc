// Tests of starting programs: the installed test program with its command
// line on the same device, addresses and documents in the launch journal,
// programs the device does not have.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "doctest/doctest.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "windows.h"

namespace {

SHELLEXECUTEINFO ShellInfo(const char16_t* file, const char16_t* parameters, ULONG mask) {
  SHELLEXECUTEINFO info{};
  info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
  info.fMask = mask;
  info.lpVerb = u"open";
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  return info;
}

}  // namespace

TEST_CASE("ShellExecuteEx starts an installed program with its switches, exactly, on the same device") {
  TestDevice device;
  InstallPeer(device);
  // Blanks, quotes and shell syntax reach the program untouched.
  const char16_t* parameters = u"-desktop -callback \"123\"  ; $(touch x) 'q' *";
  SHELLEXECUTEINFO info = ShellInfo(kPeerPath, parameters, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI);
  REQUIRE(ShellExecuteEx(&info));
  CHECK(reinterpret_cast<uintptr_t>(info.hInstApp) > 32);
  REQUIRE(info.hProcess != nullptr);
  CHECK(WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  CHECK(WinceReadJournal("peer") ==
        std::vector<std::string>{"command -desktop -callback \"123\"  ; $(touch x) 'q' *"});
  CHECK_FALSE(std::filesystem::exists(device.HostPath("x")));
  CHECK(WinceReadJournal("launch").empty());

  // Without parameters, and by CreateProcessW, with the name without ".exe".
  PROCESS_INFORMATION process{};
  REQUIRE(CreateProcessW(u"\\program files\\peer\\PEER", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         nullptr, &process));
  CHECK(process.dwProcessId != 0);
  CHECK(WaitForSingleObject(process.hThread, 10000) == WAIT_OBJECT_0);
  CHECK(WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CHECK(WinceReadJournal("peer").back() == "command ");
}

TEST_CASE("ShellExecuteEx records addresses and documents in the launch journal instead of opening them") {
  TestDevice device;
  std::filesystem::create_directories(device.HostPath("My Documents"));
  std::ofstream(device.HostPath("My Documents/notes.txt")) << "text";
  struct Case {
    const char16_t* file;
    const char16_t* parameters;
    ULONG mask;
    const char* line;
  };
  const Case cases[] = {
      {u"http://m.example.com/search?q=a b&c=1", nullptr, SEE_MASK_FLAG_NO_UI,
       "address\thttp://m.example.com/search?q=a b&c=1"},
      {u"file://\\Windows\\help.htm", u"", 0, "address\tfile://\\Windows\\help.htm"},
      {u"\\My Documents\\notes.txt", u"-x", 0, "document\t\\My Documents\\notes.txt\t-x"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.line);
    SHELLEXECUTEINFO info = ShellInfo(c.file, c.parameters, c.mask | SEE_MASK_NOCLOSEPROCESS);
    REQUIRE(ShellExecuteEx(&info));
    CHECK(info.hProcess == nullptr);
    CHECK(WinceReadJournal("launch").back() == c.line);
  }
}

TEST_CASE("programs the device does not have, or that are no programs, are not started") {
  TestDevice device;
  std::filesystem::create_directories(device.HostPath("Program Files/Broken"));
  std::ofstream(device.HostPath("Program Files/Broken/broken.exe")) << "no program";
  chmod(device.HostPath("Program Files/Broken/broken.exe").c_str(), 0644);
  struct Case {
    const char16_t* file;
    DWORD error;
    int shell_error;
    const char* journal;  // null: nothing recorded
  };
  const Case cases[] = {
      {u"\\Program Files\\None\\none.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF,
       "missing\t\\Program Files\\None\\none.exe"},
      {u"iexplore.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF, "missing\tiexplore.exe"},
      {u"\\Program Files\\Broken\\broken.exe", ERROR_BAD_EXE_FORMAT, SE_ERR_ACCESSDENIED, nullptr},
      {u"\\..\\outside.exe", ERROR_INVALID_NAME, SE_ERR_ACCESSDENIED, nullptr},
  };
  for (const Case& c : cases) {
    CAPTURE(c.error);
    size_t lines = WinceReadJournal("launch").size();
    SHELLEXECUTEINFO info = ShellInfo(c.file, u"-x", SEE_MASK_FLAG_NO_UI);
    CHECK_FALSE(ShellExecuteEx(&info));
    CHECK(GetLastError() == c.error);
    CHECK(reinterpret_cast<uintptr_t>(info.hInstApp) == static_cast<uintptr_t>(c.shell_error));
    std::vector<std::string> journal = WinceReadJournal("launch");
    if (c.journal != nullptr) {
      REQUIRE(journal.size() == lines + 1);
      CHECK(journal.back() == std::string(c.journal) + "\t-x");
    } else {
      CHECK(journal.size() == lines);
    }
    PROCESS_INFORMATION process{};
    CHECK_FALSE(CreateProcessW(c.file, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
  }
  SHELLEXECUTEINFO info = ShellInfo(u"http://a.example", nullptr, 0);
  info.lpVerb = u"print";
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_NO_ASSOCIATION);
  info = ShellInfo(u"http://a.example", nullptr, 0);
  info.cbSize = 0;
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  WinceFaultArm("ShellExecuteEx", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  info = ShellInfo(u"http://a.example", nullptr, 0);
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(ShellExecuteEx(&info));
}
