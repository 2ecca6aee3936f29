/*
 * Checks message boxes, the debugger query, debug output, process exit, the last error and the
 * interlocked counters. Tests that touch the profile or journal first create a TestDevice, then
 * write profile text, make the call and compare its result or the journal records. Calls that end
 * the process run in a child, whose exit code and error output are examined instead. The thread
 * tests need no device.
 */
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
  // Caption, text and style are separated by tabs. The tab in the text has become a space and CR
  // LF a literal \n, and the style is in hex: MB_ICONSTOP is 0x10.
  CHECK(lines[0] == "Internal Error\tDisk full\\nnow\t10");
  device.WriteProfile("messagebox.answer = NO\n");
  CHECK(MessageBoxW(nullptr, u"?", u"Q", MB_YESNO) == IDNO);
}

TEST_CASE("a message box answers its default button, or the profile's answer by text, style or for all") {
  TestDevice device;
  struct Case {
    const char* profile;
    UINT style;
    const char16_t* text;
    int answer;
  };
  const Case cases[] = {
      {"", MB_OK | MB_ICONSTOP, u"Disk full", IDOK},
      {"", MB_OKCANCEL, u"?", IDOK},
      {"", MB_YESNO, u"?", IDYES},
      {"", MB_YESNO | MB_DEFBUTTON2, u"?", IDNO},
      {"", MB_YESNOCANCEL | MB_DEFBUTTON3, u"?", IDCANCEL},
      {"", MB_ABORTRETRYIGNORE, u"?", IDABORT},
      {"", MB_RETRYCANCEL | MB_DEFBUTTON2, u"?", IDCANCEL},
      {"", MB_OK | MB_DEFBUTTON2, u"?", IDOK},  // no second button: the first
      {"messagebox.answer = NO\n", MB_YESNO, u"?", IDNO},
      {"messagebox.answer = CANCEL\n", MB_RETRYCANCEL, u"?", IDCANCEL},
      {"messagebox.answer.YESNO = NO\nmessagebox.answer = OK\n", MB_YESNO, u"?", IDNO},
      {"messagebox.answer.YESNO = NO\nmessagebox.answer = OK\n", MB_OK, u"?", IDOK},
      {"messagebox.answer.YESNO = NO\n", MB_YESNOCANCEL, u"?", IDYES},
      {"messagebox.answer.text.Accept the terms? = YES\nmessagebox.answer.YESNO = NO\n", MB_YESNO,
       u"Accept the terms?", IDYES},
      {"messagebox.answer.text.Accept the terms? = YES\nmessagebox.answer.YESNO = NO\n", MB_YESNO, u"Uninstall?",
       IDNO},
      {"messagebox.answer.text.Line one\\nline two = NO\n", MB_YESNO, u"Line one\r\nline two", IDNO},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    CAPTURE(c.style);
    // Each row relies on the profile being replaced. The row with just a YESNO answer expects
    // IDYES from a YESNOCANCEL box, and a general OK left from the row before would name no button
    // there.
    device.WriteProfile(c.profile);
    CHECK(MessageBoxW(nullptr, c.text, u"Q", c.style) == c.answer);
  }
}

TEST_CASE("a profile answering a button the box lacks is reported, not answered") {
  TestDevice device;
  struct Case {
    const char* profile;
    UINT style;
  };
  const Case cases[] = {
      {"messagebox.answer = OK\n", MB_YESNO},
      {"messagebox.answer.YESNO = CANCEL\n", MB_YESNO},
      {"messagebox.answer.text.Sure? = YES\n", MB_OKCANCEL},
      {"messagebox.answer = MAYBE\n", MB_YESNOCANCEL},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    device.WriteProfile(c.profile);
    // The mismatch ends the process with code 2, which would take the test runner with it if
    // called here.
    ChildResult child = RunInChild([&] { MessageBoxW(nullptr, u"Sure?", u"Q", c.style); });
    CHECK(child.exited);
    CHECK(child.exit_code == 2);
    CHECK(child.stderr_text.find("names no button") != std::string::npos);
  }
}

TEST_CASE("a message box of an unknown button set fails") {
  TestDevice device;
  // The button sets end at 5, so 7 lies past the table. The call fails before the journal is
  // written.
  CHECK(MessageBoxW(nullptr, u"?", u"Q", 0x7) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(WinceReadJournal("messagebox").empty());
}

TEST_CASE("the debugger query answers from the profile") {
  TestDevice device;
  // Starts as TRUE so that the FALSE checked below must come from the call.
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
    // A new thread starts with 0 and doesn't inherit the 5 set above; its own 9 must not reach the
    // first thread either.
    CHECK(GetLastError() == 0);
    SetLastError(9);
  });
  other.join();
  CHECK(GetLastError() == 5);
}

TEST_CASE("interlocked counters") {
  LONG volatile count = 0;
  // Two threads add 10000 each to the same counter. A lost update would leave the total below
  // 20000.
  std::thread a([&] {
    for (int i = 0; i < 10000; ++i) InterlockedIncrement(&count);
  });
  for (int i = 0; i < 10000; ++i) InterlockedIncrement(&count);
  a.join();
  CHECK(count == 20000);
  CHECK(InterlockedDecrement(&count) == 19999);
  // The result is the value before the call. It equals the comparand 19999, so 1 is stored.
  CHECK(InterlockedCompareExchange(&count, 1, 19999) == 19999);
  CHECK(count == 1);
  CHECK(InterlockedExchange(&count, 4) == 1);
}
