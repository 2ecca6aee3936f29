// WinmMainEventHandler: messages routed to handler objects, double
// registration, restoring the procedure with and without a foreign subclass,
// the fallback to DefWindowProcW, and messages sent from a worker thread.
#include <doctest/doctest.h>

#include <atomic>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "common/platform/winm/internal/message_window_test_support.h"
#include "common/platform/winm/public/winmmaineventhandler.h"
#include "testing/test_device.h"

namespace {

// The class procedure of the test windows: answers 1000 + message.
LRESULT CALLBACK BaseProc(HWND, UINT message, WPARAM, LPARAM) { return 1000 + static_cast<LRESULT>(message); }

// Answers tag + message and records what it received and on which thread.
class RecordingHandler : public WindowHandler {
 public:
  explicit RecordingHandler(LRESULT tag) : tag_(tag) {}
  LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
    messages.push_back(message);
    // Lets a test tell whether a sent message ran on the window's thread or on the sender's.
    thread = GetCurrentThreadId();
    return tag_ + static_cast<LRESULT>(message);
  }
  std::vector<UINT> messages;
  DWORD thread = 0;

 private:
  LRESULT tag_;
};

HWND CreateBaseWindow() {
  // A function static, so the class is registered on the first call only; registering the same
  // name again would answer 0 and trip the REQUIRE.
  static ATOM atom = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = &BaseProc;
    c.lpszClassName = u"RoutedBase";
    return RegisterClassW(&c);
  }();
  REQUIRE(atom != 0);
  HWND window = CreateWindowExW(0, u"RoutedBase", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  REQUIRE(window != nullptr);
  return window;
}

// A foreign subclass put on top of the router's; it answers WM_USER + 1
// itself and forwards the rest to the procedure it replaced, or not.
LONG g_foreign_previous = 0;
// Shared by all cases, so a case that installs ForeignProc sets this first.
bool g_foreign_forwards = true;
LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // With forwarding off even the router's probe is answered 7, which tells the router that nothing
  // reaches it through this procedure.
  if (message == WM_USER + 1 || !g_foreign_forwards) return 7;
  return CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(g_foreign_previous)), window, message,
                         wparam, lparam);
}

// Answers the value the platform reports for a procedure on this window. That value may be a
// handle rather than the function's address, so tests compare reported values with each other. The
// procedure is installed for a moment and the saved one put back, which leaves the window as it
// was.
LONG CookieOf(WNDPROC procedure, HWND window) {
  LONG saved = SetWindowLongW(window, GWL_WNDPROC, procedure);
  LONG cookie = SetWindowLongW(window, GWL_WNDPROC, saved);
  return cookie;
}

}  // namespace

TEST_CASE("a registered window's messages reach its handler and the previous procedure stays callable") {
  TestDevice device;
  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  HWND window = CreateBaseWindow();
  // Read before registration, while the class procedure is still in place.
  LONG base = GetWindowLongW(window, GWL_WNDPROC);
  RecordingHandler handler(2000);
  LONG previous = router->RegisterWindowHandler(window, &handler);
  CHECK(previous == base);
  CHECK(GetWindowLongW(window, GWL_WNDPROC) == CookieOf(&WinmMainEventHandler::WindowProc, window));
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 2000 + WM_USER);
  PostMessageW(window, WM_USER + 2, 0, 0);
  // A posted message waits for the pump, so WM_USER + 2 is recorded after the sent WM_USER.
  PumpPending();
  CHECK(handler.messages == std::vector<UINT>{WM_USER, WM_USER + 2});
  // The saved value is called through CallWindowProcW because it need not be a plain function
  // pointer. The answer 1000 + WM_USER shows that the call goes past the handler straight to
  // BaseProc.
  CHECK(CallWindowProcW(reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(previous)), window, WM_USER, 0, 0) ==
        1000 + WM_USER);
  router->UnregisterWindowHandler(window);
  router->Release();
}

TEST_CASE("a second registration of a window answers 0 and the first handler keeps the messages") {
  TestDevice device;
  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  HWND window = CreateBaseWindow();
  RecordingHandler first(2000);
  RecordingHandler second(3000);
  REQUIRE(router->RegisterWindowHandler(window, &first) != 0);
  // The router finds the window already registered and returns before touching its procedure, so
  // the second handler is not stored.
  CHECK(router->RegisterWindowHandler(window, &second) == 0);
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 2000 + WM_USER);
  CHECK(second.messages.empty());
  router->UnregisterWindowHandler(window);
  // Had the second call replaced the saved procedure, the window would now get WindowProc back
  // instead of BaseProc.
  CHECK(GetWindowLongW(window, GWL_WNDPROC) == CookieOf(&BaseProc, window));
  router->Release();
}

TEST_CASE("unregistering restores the procedure the window had, as a foreign subclass allows") {
  struct Case {
    const char* name;
    bool subclass;
    bool forwards;
    // The procedure the window should have once it is unregistered.
    WNDPROC expected;
  };
  const Case cases[] = {
      {"nobody subclassed in between", false, false, &BaseProc},
      {"a foreign subclass that forwards is dropped", true, true, &BaseProc},
      {"a foreign subclass that does not forward stays", true, false, &ForeignProc},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    TestDevice device;
    WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
    HWND window = CreateBaseWindow();
    RecordingHandler handler(2000);
    REQUIRE(router->RegisterWindowHandler(window, &handler) != 0);
    if (c.subclass) {
      g_foreign_forwards = c.forwards;
      // The replaced value is the router's procedure, which ForeignProc needs for forwarding.
      g_foreign_previous = SetWindowLongW(window, GWL_WNDPROC, &ForeignProc);
      CHECK(SendMessageW(window, WM_USER + 1, 0, 0) == 7);
      // WM_USER is 1024, so a forwarded message is answered 3024 by the handler; otherwise the
      // foreign 7 comes back.
      CHECK(SendMessageW(window, WM_USER, 0, 0) == (c.forwards ? 2000 + WM_USER : 7));
    }
    // With a foreign subclass the router finds a procedure it did not install, puts it back and
    // sends a probe. A forwarding ForeignProc passes the probe on to the router, which then
    // restores BaseProc. One that answers 7 is left in place.
    router->UnregisterWindowHandler(window);
    CHECK(GetWindowLongW(window, GWL_WNDPROC) == CookieOf(c.expected, window));
    // Drops what the handler received while registered, so anything found afterwards arrived too
    // late.
    handler.messages.clear();
    SendMessageW(window, WM_USER, 0, 0);
    CHECK(handler.messages.empty());
    router->Release();
  }
}

TEST_CASE("a window on the shared procedure without a registration gets the default procedure") {
  TestDevice device;
  WNDCLASSW c{};
  // The class itself starts on the shared procedure, so its windows reach the router's code
  // without any registration.
  c.lpfnWndProc = &WinmMainEventHandler::WindowProc;
  c.lpszClassName = u"Unrouted";
  REQUIRE(RegisterClassW(&c) != 0);
  auto create = [] {
    HWND window = CreateWindowExW(0, u"Unrouted", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    REQUIRE(window != nullptr);
    return window;
  };
  // No router exists yet, so this window takes the first fallback in WindowProc. The second half
  // has a router but no entry for the window, which is the other fallback.
  HWND without_router = create();
  CHECK(SendMessageW(without_router, WM_USER, 0, 0) == 0);
  SendMessageW(without_router, WM_CLOSE, 0, 0);
  CHECK_FALSE(IsWindow(without_router));

  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  HWND window = create();
  RecordingHandler handler(2000);
  router->RegisterWindowHandler(window, &handler);
  router->UnregisterWindowHandler(window);
  // Sets the shared procedure explicitly, whatever unregistering put back, so the next message has
  // to look for a registration and find none.
  SetWindowLongW(window, GWL_WNDPROC, &WinmMainEventHandler::WindowProc);
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 0);
  CHECK(handler.messages.empty());
  SendMessageW(window, WM_CLOSE, 0, 0);
  CHECK_FALSE(IsWindow(window));
  router->Release();
}

TEST_CASE("the router lives until its last reference is released") {
  TestDevice device;
  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  // The second Acquire adds a reference to the same object, so two Release calls are needed.
  CHECK(WinmMainEventHandler::Acquire() == router);
  HWND window = CreateBaseWindow();
  RecordingHandler handler(2000);
  router->RegisterWindowHandler(window, &handler);
  router->UnregisterWindowHandler(window);
  // Works only because unregistering erased the entry; a leftover one would make this call answer
  // 0.
  router->RegisterWindowHandler(window, &handler);
  // One reference remains, so routing goes on.
  router->Release();
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 2000 + WM_USER);
  router->UnregisterWindowHandler(window);
  router->Release();
  // The last Release cleared the global router, so the shared procedure must fall back to
  // DefWindowProcW, which answers 0 for WM_USER.
  SetWindowLongW(window, GWL_WNDPROC, &WinmMainEventHandler::WindowProc);
  CHECK(SendMessageW(window, WM_USER, 0, 0) == 0);
}

TEST_CASE("many windows are routed each to its own handler") {
  TestDevice device;
  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  // Well above the 23 entries the router starts with, so registrations must survive the growth of
  // its map.
  constexpr int kWindows = 80;
  std::vector<HWND> windows;
  std::vector<RecordingHandler> handlers;
  // The router keeps the address of each handler. Without the reserve, a growing vector would move
  // the handlers and leave those addresses dangling.
  handlers.reserve(kWindows);
  for (int i = 0; i < kWindows; ++i) {
    windows.push_back(CreateBaseWindow());
    // Tags 10000 apart keep the answers distinct: window 0 answers 11024 and window 1 answers
    // 21024.
    handlers.emplace_back(10000 * (i + 1));
    REQUIRE(router->RegisterWindowHandler(windows[i], &handlers[i]) != 0);
  }
  for (int i = 0; i < kWindows; ++i) {
    CHECK(SendMessageW(windows[i], WM_USER, 0, 0) == 10000 * (i + 1) + WM_USER);
  }
  // Erasing every other entry checks that the remaining ones can still be found in the map.
  for (int i = 0; i < kWindows; i += 2) router->UnregisterWindowHandler(windows[i]);
  for (int i = 0; i < kWindows; ++i) {
    // Even windows are back on BaseProc and answer 2024; odd ones still answer with their own tag.
    LRESULT expected = i % 2 == 0 ? 1000 + WM_USER : 10000 * (i + 1) + WM_USER;
    CHECK(SendMessageW(windows[i], WM_USER, 0, 0) == expected);
  }
  for (int i = 1; i < kWindows; i += 2) router->UnregisterWindowHandler(windows[i]);
  router->Release();
}

TEST_CASE("a message a worker sends is answered by the handler once the UI thread retrieves messages") {
  TestDevice device;
  WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
  HWND window = CreateBaseWindow();
  RecordingHandler handler(2000);
  router->RegisterWindowHandler(window, &handler);
  // Written by the worker and read by this thread while both run, hence atomic.
  std::atomic<bool> sending{false};
  std::atomic<LRESULT> answer{0};
  FunctionRunnable body([&](int32_t) {
    sending = true;
    answer = SendMessageW(window, WM_USER, 0, 0);
  });
  WinmThreadImpl worker(&body, 0);
  REQUIRE(worker.Start());
  REQUIRE(EventuallyInHostTime([&] { return sending.load(); }));
  // The flag is set just before the send, so seeing it does not prove that the message is under
  // way. The pause gives the worker time to get there, and the answer must still be 0 because this
  // thread has retrieved nothing.
  Sleep(20);
  CHECK(answer == 0);
  CHECK(handler.messages.empty());
  // Retrieval runs the sent message inside PeekMessageW, which then finds
  // nothing posted.
  REQUIRE(EventuallyInHostTime([&] { return PumpPending() == 0 && !handler.messages.empty(); }));
  // The handler may have run before the worker has stored the reply, so answer is read only after
  // the join.
  worker.Join();
  CHECK(answer == 2000 + WM_USER);
  CHECK(handler.thread == GetCurrentThreadId());
  router->UnregisterWindowHandler(window);
  router->Release();
}

TEST_CASE("unregistering a window that is not registered is fatal") {
  // The new window has no registration, so the assertion fires before the router uses the missing
  // entry.
  ExpectFatal([] {
    WinmMainEventHandler* router = WinmMainEventHandler::Acquire();
    router->UnregisterWindowHandler(CreateBaseWindow());
  });
}
