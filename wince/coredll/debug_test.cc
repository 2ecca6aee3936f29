#include <doctest/doctest.h>

#include <thread>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "windows.h"
#include "wince_device.h"

TEST_CASE("a message box never blocks: it is journaled and answered from the profile") {
  TestDevice device;
  CHECK(MessageBoxW(nullptr, u"Disk\tfull\r\nnow", u"Internal Error", MB_OK | MB_ICONSTOP) == IDOK);
  auto lines = WinceReadJournal("messagebox");
  REQUIRE(lines.size() == 1);
  CHECK(lines[0] == "Internal Error\tDisk full\\nnow\t10");
  device.WriteProfile("messagebox.answer = NO\n");
  CHECK(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO) == IDNO);
}

TEST_CASE("the debugger query answers from the profile") {
  TestDevice device;
  BOOL present = TRUE;
  CHECK(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
  CHECK(present == FALSE);
  device.WriteProfile("debugger.attached = 1\n");
  CHECK(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
  CHECK(present == TRUE);
  device.WriteProfile("debugger.query_fails = 1\n");
  CHECK_FALSE(CheckRemoteDebuggerPresent(GetCurrentProcess(), &present));
}

TEST_CASE("debug output goes to the device's journal") {
  TestDevice device;
  OutputDebugStringW(u"file.cc:12");
  CHECK(WinceReadJournal("debug-output") == std::vector<std::string>{"file.cc:12"});
}

TEST_CASE("ExitProcess ends the process with its code") {
  ChildResult child = RunInChild([] { ExitProcess(7); });
  CHECK(child.exited);
  CHECK(child.exit_code == 7);
}

TEST_CASE("the last error is per thread") {
  SetLastError(5);
  std::thread other([] {
    CHECK(GetLastError() == 0);
    SetLastError(9);
  });
  other.join();
  CHECK(GetLastError() == 5);
}

TEST_CASE("interlocked counters") {
  LONG volatile count = 0;
  std::thread a([&] {
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&count);
  });
  for (int i = 0; i < 10000; ++i) InterlockedIncrement(&count);
  a.join();
  CHECK(count == 20000);
  CHECK(InterlockedDecrement(&count) == 19999);
  CHECK(InterlockedCompareExchange(&count, 1, 19999) == 19999);
  CHECK(count == 1);
  CHECK(InterlockedExchange(&count, 4) == 1);
}
