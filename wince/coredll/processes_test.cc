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

// Zeroed first, so hProcess and hInstApp start out null and a test sees what the call itself
// filled in. The text pointers are borrowed and must stay valid until ShellExecuteEx has returned.
// Tests overwrite lpVerb or cbSize afterwards to build requests that must fail.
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
  // The two flags are 0x40 and 0x400, which gives the 0x440 in the launch line below.
  // SEE_MASK_NOCLOSEPROCESS asks for the process handle, and the caller then has to close it.
  SHELLEXECUTEINFO info = ShellInfo(kPeerPath, parameters, SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI);
  REQUIRE(ShellExecuteEx(&info));
  // Values up to 32 in hInstApp are error codes by the ShellExecute convention, so success has to
  // lie above them.
  CHECK(reinterpret_cast<uintptr_t>(info.hInstApp) > 32);
  REQUIRE(info.hProcess != nullptr);
  // The journal is read only after the program has ended; otherwise the comparison could run ahead
  // of the line it expects.
  CHECK(WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  CHECK(WinceReadJournal("peer") ==
        std::vector<std::string>{"command -desktop -callback \"123\"  ; $(touch x) 'q' *"});
  // Looks for the file that $(touch x) would leave in the device's root if a shell had run it
  // there.
  CHECK_FALSE(std::filesystem::exists(device.HostPath("x")));
  CHECK(WinceReadJournal("launch") ==
        std::vector<std::string>{"program\t\\Program Files\\Peer\\peer.exe\t-desktop -callback \"123\"  ; $(touch "
                                 "x) 'q' *\t0x440\topen\tok"});

  // Without parameters, and by CreateProcessW, with the name without ".exe".
  PROCESS_INFORMATION process{};
  // Different case and no extension, yet the same installed program has to be found.
  REQUIRE(CreateProcessW(u"\\program files\\peer\\PEER", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         nullptr, &process));
  CHECK(process.dwProcessId != 0);
  CHECK(WaitForSingleObject(process.hThread, 10000) == WAIT_OBJECT_0);
  // With a timeout of 0 this only polls: once the thread's handle is signalled, the process handle
  // must be signalled too.
  CHECK(WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // A null command line leaves the text after "command " empty, so the trailing blank belongs to
  // the expected line. The journal still holds the first run's line, hence back().
  CHECK(WinceReadJournal("peer").back() == "command ");
}

TEST_CASE("ShellExecuteEx records addresses and documents in the launch journal instead of opening them") {
  TestDevice device;
  std::filesystem::create_directories(device.HostPath("My Documents"));
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // document is opened below.
  std::ofstream(device.HostPath("My Documents/notes.txt")) << "text";
  struct Case {
    const char16_t* file;
    const char16_t* parameters;
    ULONG mask;
    const char* line;
  };
  const Case cases[] = {
      {u"http://m.example.com/search?q=a b&c=1", nullptr, SEE_MASK_FLAG_NO_UI,
       "address\thttp://m.example.com/search?q=a b&c=1\t\t0x440\topen\tok"},
      {u"file://\\Windows\\help.htm", u"", 0, "address\tfile://\\Windows\\help.htm\t\t0x40\topen\tok"},
      {u"\\My Documents\\notes.txt", u"-x", 0, "document\t\\My Documents\\notes.txt\t-x\t0x40\topen\tok"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.line);
    // The flag added here puts 0x40 into each expected line: the first case gives 0x400 | 0x40 =
    // 0x440, the other two plain 0x40.
    SHELLEXECUTEINFO info = ShellInfo(c.file, c.parameters, c.mask | SEE_MASK_NOCLOSEPROCESS);
    REQUIRE(ShellExecuteEx(&info));
    // The handle was asked for, but no process exists. A successful call can thus leave hProcess
    // null, and callers must test it before waiting on it.
    CHECK(info.hProcess == nullptr);
    CHECK(WinceReadJournal("launch").back() == c.line);
  }
}

TEST_CASE("programs the device does not have, or that are no programs, are not started") {
  TestDevice device;
  std::filesystem::create_directories(device.HostPath("Program Files/Broken"));
  std::ofstream(device.HostPath("Program Files/Broken/broken.exe")) << "no program";
  // Without execute permission and with plain text inside, the file exists but cannot run. That
  // separates error 193 (bad format) from error 2 (not found).
  chmod(device.HostPath("Program Files/Broken/broken.exe").c_str(), 0644);
  struct Case {
    const char16_t* file;
    DWORD error;
    // Expected in hInstApp. Bad format and invalid name share SE_ERR_ACCESSDENIED, so only
    // GetLastError tells those two apart.
    int shell_error;
    const char* journal;
  };
  const Case cases[] = {
      {u"\\Program Files\\None\\none.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF,
       "missing\t\\Program Files\\None\\none.exe\t-x\t0x400\topen\terror 2"},
      {u"iexplore.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF, "missing\tiexplore.exe\t-x\t0x400\topen\terror 2"},
      {u"\\Program Files\\Broken\\broken.exe", ERROR_BAD_EXE_FORMAT, SE_ERR_ACCESSDENIED,
       "refused\t\\Program Files\\Broken\\broken.exe\t-x\t0x400\topen\terror 193"},
      {u"\\..\\outside.exe", ERROR_INVALID_NAME, SE_ERR_ACCESSDENIED,
       "refused\t\\..\\outside.exe\t-x\t0x400\topen\terror 123"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.error);
    // Counted anew in each round, so that the check below proves exactly one new line per
    // ShellExecuteEx call, failed ones included.
    size_t lines = WinceReadJournal("launch").size();
    SHELLEXECUTEINFO info = ShellInfo(c.file, u"-x", SEE_MASK_FLAG_NO_UI);
    CHECK_FALSE(ShellExecuteEx(&info));
    CHECK(GetLastError() == c.error);
    CHECK(reinterpret_cast<uintptr_t>(info.hInstApp) == static_cast<uintptr_t>(c.shell_error));
    std::vector<std::string> journal = WinceReadJournal("launch");
    REQUIRE(journal.size() == lines + 1);
    CHECK(journal.back() == c.journal);
    PROCESS_INFORMATION process{};
    // The same names must fail here too. These failures add nothing to the launch journal, which
    // the total at the end of the test relies on.
    CHECK_FALSE(CreateProcessW(c.file, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process));
  }
  SHELLEXECUTEINFO info = ShellInfo(u"http://a.example", nullptr, 0);
  info.lpVerb = u"print";
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_NO_ASSOCIATION);
  // Built afresh so that the verb from the previous check is gone and cbSize is the only thing
  // wrong.
  info = ShellInfo(u"http://a.example", nullptr, 0);
  info.cbSize = 0;
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // The fault hits one call: the first ShellExecuteEx below fails with it, and the second, given
  // the same structure, succeeds.
  WinceFaultArm("ShellExecuteEx", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  info = ShellInfo(u"http://a.example", nullptr, 0);
  CHECK_FALSE(ShellExecuteEx(&info));
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(ShellExecuteEx(&info));
  // Four lines from the table, then one each for the print verb, the zero cbSize, the fault and
  // the final success.
  CHECK(WinceReadJournal("launch").size() == 4 + 4);
}

TEST_CASE("every request is journaled with its mask, verb and outcome, faulted and malformed ones too") {
  TestDevice device;
  struct Case {
    ULONG mask;
    const char16_t* verb;
    // Goes into cbSize. With 0 the expected line has empty file, parameter and verb fields,
    // although the structure does carry them.
    DWORD size;
    DWORD fault;  // armed for this call alone when not 0
    DWORD error;  // 0: succeeds
    const char* line;
  };
  const Case cases[] = {
      {0, nullptr, SHELLEXECUTEINFO_DEVICE_SIZE, 0, 0, "address\thttp://a.example\t-p\t0x0\t\tok"},
      {SEE_MASK_FLAG_NO_UI, u"Open", SHELLEXECUTEINFO_DEVICE_SIZE, 0, 0,
       "address\thttp://a.example\t-p\t0x400\tOpen\tok"},
      {SEE_MASK_FLAG_NO_UI, u"open", SHELLEXECUTEINFO_DEVICE_SIZE, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND,
       "fault\thttp://a.example\t-p\t0x400\topen\terror 2"},
      {0, u"open", SHELLEXECUTEINFO_DEVICE_SIZE, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY,
       "fault\thttp://a.example\t-p\t0x0\topen\terror 8"},
      {0, u"print", SHELLEXECUTEINFO_DEVICE_SIZE, 0, ERROR_NO_ASSOCIATION,
       "refused\thttp://a.example\t-p\t0x0\tprint\terror 1155"},
      {0x1, u"open", SHELLEXECUTEINFO_DEVICE_SIZE, 0, ERROR_NOT_SUPPORTED,
       "invalid\thttp://a.example\t-p\t0x1\topen\terror 50"},
      {0, u"open", 0, 0, ERROR_INVALID_PARAMETER, "invalid\t\t\t0x0\t\terror 87"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.line);
    if (c.fault != 0) WinceFaultArm("ShellExecuteEx", 1, c.fault, false);
    SHELLEXECUTEINFO info = ShellInfo(u"http://a.example", u"-p", c.mask);
    // A null verb is accepted and journaled as an empty field. "Open" is accepted like "open", but
    // the line keeps its spelling.
    info.lpVerb = c.verb;
    info.cbSize = c.size;
    CHECK(ShellExecuteEx(&info) == (c.error == 0 ? TRUE : FALSE));
    if (c.error != 0) CHECK(GetLastError() == c.error);
    CHECK(WinceReadJournal("launch").back() == c.line);
  }
  // Seven cases, seven lines: no outcome goes unrecorded and none is recorded twice.
  CHECK(WinceReadJournal("launch").size() == sizeof cases / sizeof cases[0]);

  // Tabs and line breaks in a text stay inside their field.
  SHELLEXECUTEINFO info = ShellInfo(u"http://a.example/x\ty\r\nz", nullptr, 0);
  // A tab separates fields and a line break ends an entry, so the tab becomes a blank and the CR
  // LF pair becomes the two characters \n.
  CHECK(ShellExecuteEx(&info));
  CHECK(WinceReadJournal("launch").back() == "address\thttp://a.example/x y\\nz\t\t0x0\topen\tok");
}

TEST_CASE("GetExitCodeProcess answers STILL_ACTIVE while a program runs and its exit code once it ended") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  DWORD code = 0;
  // The call succeeds while the program is still running, so its return value alone does not show
  // that the program ended; the code does.
  CHECK(GetExitCodeProcess(peer.process(), &code));
  CHECK(code == STILL_ACTIVE);
  // Posting returns before the window has handled the message, so the wait has to come before the
  // exit code is asked for again.
  CHECK(PostMessageW(peer.window(), WM_CLOSE, 0, 0));
  CHECK(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  CHECK(GetExitCodeProcess(peer.process(), &code));
  CHECK(code == 0);
  // Cleared so that the error checked below can only come from the call with the null handle.
  SetLastError(0);
  CHECK_FALSE(GetExitCodeProcess(nullptr, &code));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}
