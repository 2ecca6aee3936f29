// Timers on the device clock: window timers, TIMERPROCs, waking waiting loops.
#include <doctest/doctest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"
#include "wince_device.h"

namespace {

// With the clock frozen, device time moves when a test advances it, so due times can be met to the
// millisecond.
const char* const kFrozen = "clock.frozen = 1\n";

// Shared by the tests of this file, so a test that reads it clears it first.
std::vector<UINT_PTR> g_fired;
void CALLBACK RecordTimer(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_fired.push_back(id);
}

// Retrieves and dispatches what is there now; answers the messages seen.
std::vector<UINT> Pump() {
  // The loop ends although timers repeat: taking a WM_TIMER moves its due time one interval past
  // the present, and the frozen clock does not reach that while pumping.
  std::vector<UINT> seen;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    seen.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  return seen;
}

}  // namespace

TEST_CASE("a window timer fires when the device clock passes its due time, and repeats") {
  TestDevice device(kFrozen);
  HWND window = CreateRecordingWindow();
  CHECK(SetTimer(window, 5, 1000, nullptr) == 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // real time passes, the frozen clock does not
  CHECK(Pump().empty());
  // One millisecond short of the due time. A timer is due once the clock equals its due time, so
  // the single millisecond added next is enough.
  WinceClockAdvance(999);
  CHECK(Pump().empty());
  WinceClockAdvance(1);
  CHECK(Pump() == std::vector<UINT>{WM_TIMER});
  const RecordedMessage& fired = RecordedMessages().back();
  CHECK(fired.message == WM_TIMER);
  CHECK(fired.wparam == 5);
  CHECK(fired.lparam == 0);
  CHECK(Pump().empty());
  // Five intervals pass, but the next due time is counted from the moment of retrieval, so one
  // message answers for them.
  WinceClockAdvance(5000);
  CHECK(Pump() == std::vector<UINT>{WM_TIMER});  // late ticks are not queued up
  CHECK(KillTimer(window, 5));
  WinceClockAdvance(5000);
  CHECK(Pump().empty());
  CHECK(KillTimer(window, 5) == FALSE);
}

TEST_CASE("a timer without a window calls its TIMERPROC through the loop") {
  TestDevice device(kFrozen);
  g_fired.clear();
  // Without a window the id passed in is replaced by a new one, and the return value is the handle
  // for KillTimer.
  UINT_PTR first = SetTimer(nullptr, 0, 100, &RecordTimer);
  UINT_PTR second = SetTimer(nullptr, 0, 300, &RecordTimer);
  CHECK(first != 0);
  CHECK(second != 0);
  CHECK(first != second);
  CHECK(first <= 0xFFFFFFFFu);
  WinceClockAdvance(100);
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.message == WM_TIMER);
  CHECK(msg.hwnd == nullptr);
  CHECK(msg.wParam == first);
  DispatchMessageW(&msg);
  CHECK(g_fired == std::vector<UINT_PTR>{first});
  // The clock now stands at 300 ms. The first timer was taken at 100 and is due since 200, the
  // second since 300. The earlier due time goes first, which gives the order checked below.
  WinceClockAdvance(200);
  Pump();
  CHECK(g_fired == std::vector<UINT_PTR>{first, first, second});
  CHECK(KillTimer(nullptr, first));
  CHECK(KillTimer(nullptr, second));
}

TEST_CASE("WM_TIMER waits while posted messages are queued") {
  TestDevice device(kFrozen);
  HWND window = CreateRecordingWindow();
  SetTimer(window, 1, 10, nullptr);
  // The timer is due before the message is posted, so the order below comes from the kind of
  // message and not from its age.
  WinceClockAdvance(10);
  PostMessageW(window, WM_USER, 0, 0);
  CHECK(Pump() == std::vector<UINT>{WM_USER, WM_TIMER});
}

TEST_CASE("a forged WM_TIMER does not call an unregistered procedure") {
  TestDevice device(kFrozen);
  g_fired.clear();
  // The procedure's address is real, but no SetTimer call registered it under id 3, so dispatching
  // must not call it.
  PostMessageW(nullptr, WM_TIMER, 3, reinterpret_cast<LPARAM>(&RecordTimer));
  Pump();
  CHECK(g_fired.empty());
}

TEST_CASE("destroying a window ends its timers") {
  TestDevice device(kFrozen);
  HWND window = CreateRecordingWindow();
  SetTimer(window, 2, 10, nullptr);
  DestroyWindow(window);
  WinceClockAdvance(10);
  CHECK(Pump().empty());
  // The handle no longer names a window, so KillTimer fails before it looks for the timer.
  CHECK(KillTimer(window, 2) == FALSE);
}

TEST_CASE("a failing SetTimer answers 0 and creates no timer") {
  TestDevice device(kFrozen);
  HWND window = CreateRecordingWindow();
  // SetTimer asks for the fault before it touches the queue, so a failure leaves nothing behind.
  WinceFaultArm("SetTimer", 1, ERROR_NO_SYSTEM_RESOURCES, false);
  CHECK(SetTimer(window, 9, 10, nullptr) == 0);
  CHECK(GetLastError() == ERROR_NO_SYSTEM_RESOURCES);
  WinceClockAdvance(10);
  CHECK(Pump().empty());
  CHECK(SetTimer(reinterpret_cast<HWND>(0x40), 9, 10, nullptr) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("a thread waiting in GetMessageW wakes when this process advances the clock") {
  TestDevice device(kFrozen);
  // Both variables are static so that the lambda can use them without a capture; with one it would
  // not convert to a thread procedure.
  static HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static UINT got = 0;
  HANDLE loop = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        // A timer without a window belongs to the queue of the calling thread, so this thread has
        // to set it and kill it.
        UINT_PTR id = SetTimer(nullptr, 0, 1000, &RecordTimer);
        // Signalled after SetTimer, so the advance below is sure to count towards the due time.
        SetEvent(waiting);
        MSG msg;
        if (GetMessageW(&msg, nullptr, 0, 0) == TRUE) got = msg.message;
        KillTimer(nullptr, id);
        return 0;
      },
      nullptr, 0, nullptr);
  REQUIRE(WaitForSingleObject(waiting, 5000) == WAIT_OBJECT_0);
  // Real time passes; the frozen clock, and so the timer, does not.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  CHECK(WaitForSingleObject(loop, 0) == WAIT_TIMEOUT);
  WinceClockAdvance(1000);
  CHECK(WaitForSingleObject(loop, 5000) == WAIT_OBJECT_0);
  CloseHandle(loop);
  // Read after the thread has ended, so nothing writes it at the same time.
  CHECK(got == WM_TIMER);
}

TEST_CASE("a loop waiting in GetMessageW sees the clock advanced by another process") {
  TestDevice device(kFrozen);
  std::string ready = device.HostPath("loop-ready");
  // The helper touches nothing of the stand-in before the child is waiting,
  // so the fork copies no lock it holds.
  std::thread advancer([ready] {
    // Waits up to 2000 times 5 ms, about 10 seconds, for the child's file. The pause after it
    // gives the child time to enter GetMessageW.
    for (int i = 0; i < 2000 && access(ready.c_str(), F_OK) != 0; ++i) usleep(5000);
    usleep(30000);
    WinceClockAdvance(500);
  });
  ChildResult child = RunInChild([ready] {
    SetTimer(nullptr, 0, 500, nullptr);
    std::ofstream(ready) << "1";
    MSG msg;
    // _exit leaves without running the exit handlers copied from the parent; 3 tells a wrong
    // message from a crash.
    _exit(GetMessageW(&msg, nullptr, 0, 0) == TRUE && msg.message == WM_TIMER ? 0 : 3);
  });
  advancer.join();
  CHECK(child.exited);
  CHECK(child.exit_code == 0);
}
