// Window classes, creation and destruction, window longs and handle values.
#include <doctest/doctest.h>

#include <set>
#include <sstream>
#include <string>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"
#include "wince_device.h"

namespace {

// Checks the window functions through their public calls: registering classes, creating and
// destroying windows, window longs, subclassing, and handles across threads and processes. Each
// case starts with its own TestDevice, while classes live in the process, so the cases register
// differently named ones or share the recorder class. BaseProc and SubclassProc write each call to
// g_calls, which a case clears before the messages it wants to count. The subclass forwards
// through g_base_cookie, so that must be read from the window before the subclass is installed.
LONG g_base_cookie = 0;
std::vector<std::string> g_calls;

// The answer 10 tells this procedure from the subclass's 20. It also goes out for WM_CREATE, where
// anything but -1 lets the window be created.
LRESULT CALLBACK BaseProc(HWND, UINT message, WPARAM, LPARAM) {
  g_calls.push_back("base " + std::to_string(message));
  return 10;
}

// A subclass that answers WM_USER itself and forwards the rest.
LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  g_calls.push_back("sub " + std::to_string(message));
  if (message == WM_USER) return 20;
  // Widening through LONG_PTR extends the cookie's sign, giving an upper half of all ones on a
  // 64-bit host.
  return CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(g_base_cookie)), window, message,
                         wparam, lparam);
}

// Answers 0 on failure and leaves the last error for the test to read.
ATOM RegisterWith(LPCWSTR name, WNDPROC procedure) {
  WNDCLASSW c{};
  c.lpfnWndProc = procedure;
  c.lpszClassName = name;
  return RegisterClassW(&c);
}

// Has no parent, so the window is top-level.
HWND Create(LPCWSTR class_name, LPVOID param = nullptr) {
  return CreateWindowExW(0, class_name, u"title", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, nullptr, param);
}

}  // namespace

TEST_CASE("a class is registered once by name, letter case ignored") {
  TestDevice device;
  ATOM atom = RegisterWith(u"Panel", &DefWindowProcW);
  CHECK(atom != 0);
  CHECK(RegisterWith(u"PANEL", &DefWindowProcW) == 0);
  CHECK(GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  // The lower-case name finds the class registered as "Panel".
  HWND window = Create(u"panel");
  REQUIRE(window != nullptr);
  CHECK(UnregisterClassW(u"Panel", nullptr) == FALSE);
  CHECK(GetLastError() == ERROR_CLASS_HAS_WINDOWS);
  CHECK(DestroyWindow(window));
  // Succeeds now that the class's only window is gone, again with another letter case.
  CHECK(UnregisterClassW(u"pAnel", nullptr));
  CHECK(UnregisterClassW(u"Panel", nullptr) == FALSE);
  CHECK(GetLastError() == ERROR_CLASS_DOES_NOT_EXIST);
  CHECK(Create(u"Panel") == nullptr);
  CHECK(GetLastError() == ERROR_CANNOT_FIND_WND_CLASS);
  // A class without a procedure is refused before its name is entered.
  CHECK(RegisterWith(u"NoProc", nullptr) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("class registration and window creation ask the fault table") {
  TestDevice device;
  WinceFaultArm("RegisterClassW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(RegisterWith(u"Faulty", &DefWindowProcW) == 0);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  // The armed error hit one call, and that call registered nothing, so the same name is still
  // free.
  CHECK(RegisterWith(u"Faulty", &DefWindowProcW) != 0);
  WinceFaultArm("CreateWindowExW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(Create(u"Faulty") == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(Create(u"Faulty") != nullptr);
}

TEST_CASE("WM_CREATE carries the creation parameters and -1 refuses the window") {
  TestDevice device;
  // These are static because a lambda without captures is needed to convert to a window procedure.
  static int param = 42;
  static LPVOID seen_param = nullptr;
  static std::vector<UINT> seen;
  RegisterWith(u"Refuser", [](HWND, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
    seen.push_back(message);
    if (message != WM_CREATE) return 0;
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    seen_param = create->lpCreateParams;
    // The first creation passes &param and is accepted; the second passes null and gets -1.
    return create->lpCreateParams == &param ? 0 : -1;
  });
  HWND window = Create(u"Refuser", &param);
  CHECK(window != nullptr);
  CHECK(seen_param == &param);
  // Drops the first window's messages, so that only the refused creation is compared.
  seen.clear();
  CHECK(Create(u"Refuser") == nullptr);
  // A refused window is torn down through DestroyWindow, hence the two messages after WM_CREATE.
  CHECK(seen == std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY});
}

TEST_CASE("DestroyWindow sends WM_DESTROY before the children go and WM_NCDESTROY after") {
  TestDevice device;
  HWND parent = CreateRecordingWindow();
  HWND child = CreateRecordingWindow(parent);
  REQUIRE(child != nullptr);
  CHECK(GetParent(child) == parent);
  CHECK(GetParent(parent) == nullptr);
  // Left in the queue on purpose, so that the PeekMessageW below can show that destruction removes
  // it.
  PostMessageW(parent, WM_USER, 1, 0);
  // Drops the creation messages of both windows.
  RecordedMessages().clear();
  CHECK(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const RecordedMessage& m : RecordedMessages()) order.push_back({m.window, m.message});
  // The child's two messages lie between the parent's, because DestroyTree recurses between
  // sending them.
  CHECK(order == std::vector<std::pair<HWND, UINT>>{
                     {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}});
  CHECK_FALSE(IsWindow(parent));
  CHECK_FALSE(IsWindow(child));
  MSG msg;
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // its queued message went with it
  CHECK(DestroyWindow(parent) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("only the window's own thread destroys it") {
  TestDevice device;
  // Created by the test's thread, which therefore owns it; static so that the thread's lambda can
  // reach it without a capture.
  static HWND window = CreateRecordingWindow();
  static DWORD error = 0;
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        // The error is read on the thread that made the call, as the last error belongs to a
        // thread.
        if (!DestroyWindow(window)) error = GetLastError();
        return 0;
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CHECK(error == ERROR_ACCESS_DENIED);
  // The refused call must not have marked or removed the window.
  CHECK(IsWindow(window));
}

TEST_CASE("the default procedure destroys a window on WM_CLOSE") {
  TestDevice device;
  RegisterWith(u"Plain", &DefWindowProcW);
  HWND window = Create(u"Plain");
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 0);
  CHECK(SendMessageW(window, WM_CLOSE, 0, 0) == 0);
  CHECK_FALSE(IsWindow(window));
}

TEST_CASE("subclassing through GWL_WNDPROC cookies, with CallWindowProcW falling back") {
  TestDevice device;
  RegisterWith(u"Base", &BaseProc);
  HWND window = Create(u"Base");
  g_base_cookie = GetWindowLongW(window, GWL_WNDPROC);
  CHECK(g_base_cookie != 0);
  // The pointer argument picks the overload that takes a procedure; the call with g_base_cookie
  // further down picks the LONG one.
  CHECK(SetWindowLongW(window, GWL_WNDPROC, &SubclassProc) == g_base_cookie);
  LONG sub_cookie = GetWindowLongW(window, GWL_WNDPROC);
  CHECK(sub_cookie != g_base_cookie);
  g_calls.clear();
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 20);
  CHECK(SendMessageW(window, WM_USER + 1, 0, 0) == 10);
  // WM_USER is 1024 and stops at the subclass. 1025 passes through it to the base procedure, which
  // gives the answer 10.
  CHECK(g_calls == std::vector<std::string>{"sub 1024", "sub 1025", "base 1025"});

  // A value that is no cookie is refused and changes nothing.
  CHECK(SetWindowLongW(window, GWL_WNDPROC, static_cast<LONG>(0x12345678)) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // The refused value left the subclass in place.
  CHECK(GetWindowLongW(window, GWL_WNDPROC) == sub_cookie);
  // 0xFFFFFFF0 lies in the cookie range but stands for index 65519, far past the few procedures in
  // the table, so nothing is called and the answer is 0.
  CHECK(CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(static_cast<LONG>(0xFFFFFFF0))),
                        window, WM_USER, 0, 0) == 0);

  // Restoring with the saved cookie answers the subclass's cookie.
  CHECK(SetWindowLongW(window, GWL_WNDPROC, g_base_cookie) == sub_cookie);
  g_calls.clear();
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 10);
  CHECK(g_calls == std::vector<std::string>{"base 1024"});
  // A cookie widened without its sign still names the procedure.
  auto widened = reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(static_cast<ULONG>(sub_cookie)));
  // Here the upper half is zero instead of all ones; the answer 20 shows that the subclass was
  // reached.
  CHECK(CallWindowProcW(widened, window, WM_USER, 0, 0) == 20);
  // A true pointer lies outside the cookie range and is called directly.
  CHECK(CallWindowProcW(&BaseProc, window, WM_USER, 0, 0) == 10);
}

TEST_CASE("GWL_USERDATA and the extra window bytes hold LONGs") {
  TestDevice device;
  HWND window = CreateRecordingWindow();
  CHECK(GetWindowLongW(window, GWL_USERDATA) == 0);
  // Each set answers the value before it, so the first gives 0 and the next gives -7.
  CHECK(SetWindowLongW(window, GWL_USERDATA, -7) == 0);
  CHECK(SetWindowLongW(window, GWL_USERDATA, 9) == -7);
  CHECK(GetWindowLongW(window, GWL_USERDATA) == 9);
  // Offset 4 is the last that fits a LONG into the 8 extra bytes; offset 0 must stay untouched.
  CHECK(SetWindowLongW(window, 4, 0x1234) == 0);
  CHECK(GetWindowLongW(window, 4) == 0x1234);
  CHECK(GetWindowLongW(window, 0) == 0);
  // 8 - 3 is offset 5, and a LONG there would end at byte 9 of 8.
  CHECK(GetWindowLongW(window, kRecorderExtraBytes - 3) == 0);  // past the extra bytes
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(GetWindowLongW(reinterpret_cast<HWND>(0x40), GWL_USERDATA) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("window handles are unique on the device, 32-bit and multiples of 4") {
  TestDevice device;
  std::set<uintptr_t> handles;
  for (int i = 0; i < 3; ++i) handles.insert(reinterpret_cast<uintptr_t>(CreateRecordingWindow()));
  // The child process writes its handles to stderr as decimal numbers, one a line, which is how
  // they come back to this process.
  ChildResult child = RunInChild([] {
    std::ostringstream out;
    for (int i = 0; i < 3; ++i) out << reinterpret_cast<uintptr_t>(CreateRecordingWindow()) << "\n";
    fputs(out.str().c_str(), stderr);
  });
  REQUIRE(child.exited);
  std::istringstream in(child.stderr_text);
  uintptr_t value;
  while (in >> value) handles.insert(value);
  // Created after the child's, so that numbers given out by both processes are interleaved.
  for (int i = 0; i < 3; ++i) handles.insert(reinterpret_cast<uintptr_t>(CreateRecordingWindow()));
  // Three before, three in the child and three after; a handle given out twice would make the set
  // smaller.
  CHECK(handles.size() == 9);
  for (uintptr_t h : handles) {
    CHECK(h != 0);
    CHECK(h <= 0xFFFFFFFFu);
    CHECK(h % 4 == 0);
  }
}

TEST_CASE("a thread's windows end with the thread") {
  TestDevice device;
  static HWND window = nullptr;
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        window = CreateRecordingWindow();
        return 0;
      },
      nullptr, 0, nullptr);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  REQUIRE(window != nullptr);
  // Polled for up to about 2 seconds, so the test does not depend on the windows being gone the
  // moment the wait on the thread returns.
  CHECK(EventuallyInHostTime([] { return !IsWindow(window); }));
  CHECK(PostMessageW(window, WM_USER, 0, 0) == FALSE);
}
