// Message queues: order, filters, quit, sends across threads, translation.
#include <doctest/doctest.h>

#include "testing/test_device.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"
#include "wince_device.h"

namespace {
// The filter value that selects messages posted without a window.
const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}  // namespace

TEST_CASE("posted messages come out in posting order and PM_NOREMOVE leaves them") {
  TestDevice device;
  HWND window = CreateRecordingWindow();
  for (WPARAM i = 1; i <= 3; ++i) CHECK(PostMessageW(window, WM_APP, i, 0));
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  // The peek shows the first message without taking it, so the loop below must see 1 again.
  CHECK(msg.wParam == 1);
  for (WPARAM i = 1; i <= 3; ++i) {
    REQUIRE(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
    CHECK(msg.hwnd == window);
    CHECK(msg.message == WM_APP);
    CHECK(msg.wParam == i);
    DispatchMessageW(&msg);
  }
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // WM_CREATE was recorded when the window was made. The three WM_APP entries appear because each
  // message was dispatched; retrieval alone does not call the window procedure.
  CHECK(MessagesOf(window) == std::vector<UINT>{WM_CREATE, WM_APP, WM_APP, WM_APP});
}

TEST_CASE("WM_QUIT follows the posted messages and ends GetMessageW with its code") {
  TestDevice device;
  HWND window = CreateRecordingWindow();
  PostMessageW(window, WM_USER, 0, 0);
  // Called between two posts on purpose: the later WM_USER + 1 must still come out before the
  // quit.
  PostQuitMessage(7);
  PostMessageW(window, WM_USER + 1, 0, 0);
  MSG msg;
  CHECK(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.message == WM_USER);
  CHECK(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.message == WM_USER + 1);
  CHECK(GetMessageW(&msg, nullptr, 0, 0) == FALSE);
  CHECK(msg.message == WM_QUIT);
  CHECK(msg.wParam == 7);
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // quit is answered once
}

TEST_CASE("filters select by window, by message range and by thread messages") {
  TestDevice device;
  HWND a = CreateRecordingWindow();
  HWND a_child = CreateRecordingWindow(a);
  HWND b = CreateRecordingWindow();
  // The queue now holds 1 for b, 2 for the thread, 3 for the child and 4 for a. Each peek below
  // takes one out of turn, which shows that a filter skips messages without losing them.
  PostMessageW(b, WM_USER, 1, 0);
  PostMessageW(nullptr, WM_USER, 2, 0);
  PostMessageW(a_child, WM_USER, 3, 0);
  PostMessageW(a, WM_APP, 4, 0);
  MSG msg;
  REQUIRE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE));
  CHECK(msg.wParam == 3);  // a descendant of the filter window
  REQUIRE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  CHECK(msg.wParam == 4);
  REQUIRE(PeekMessageW(&msg, kThreadOnly, 0, 0, PM_REMOVE));
  CHECK(msg.wParam == 2);
  CHECK(msg.hwnd == nullptr);
  CHECK(DispatchMessageW(&msg) == 0);
  // Just message 1 for b is left, and b is not below a.
  CHECK_FALSE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE));
  REQUIRE(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.wParam == 1);
  // The queue is empty here, so without the check of the filter window this call would wait for
  // ever.
  CHECK(GetMessageW(&msg, reinterpret_cast<HWND>(0x40), 0, 0) == -1);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("a message sent from a worker is answered only when the window's thread retrieves messages") {
  TestDevice device;
  // Static because the thread's lambda captures nothing, as a plain function pointer requires, and
  // can reach only variables of static lifetime.
  static HWND window = CreateRecordingWindow();
  static HANDLE about_to_send = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static LRESULT answer = 0;
  // Drops the WM_CREATE record, so that an empty list later means that no sent message has run.
  RecordedMessages().clear();
  HANDLE worker = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        SetEvent(about_to_send);
        answer = SendMessageW(window, WM_USER, 41, 0);
        return 0;
      },
      nullptr, 0, nullptr);
  REQUIRE(WaitForSingleObject(about_to_send, 5000) == WAIT_OBJECT_0);
  // The worker has to be still blocked after 50 ms, as this thread has retrieved nothing yet.
  CHECK(WaitForSingleObject(worker, 50) == WAIT_TIMEOUT);
  CHECK(MessagesOf(window).empty());
  MSG msg;
  // Repeated because the event is set before the send: the first peek may come too early and find
  // nothing to run.
  CHECK(EventuallyInHostTime([&] {
    CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // sent messages are run, not answered
    return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0;
  }));
  CloseHandle(worker);
  // The recording window answers wParam plus one, so 41 gives 42.
  CHECK(answer == 42);
  REQUIRE(RecordedMessages().size() == 1);
  CHECK(RecordedMessages()[0].message == WM_USER);
  // The procedure ran on the thread that owns the window and not on the sender's.
  CHECK(RecordedMessages()[0].thread == GetCurrentThreadId());
}

TEST_CASE("two threads sending to each other both get their answers") {
  TestDevice device;
  static HWND ui = CreateRecordingWindow();
  static HWND worker_window = nullptr;
  static HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static HANDLE ui_answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static LRESULT worker_answer = 0;
  HANDLE worker = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        // Created on the worker, so that messages sent to it go to the worker's queue.
        worker_window = CreateRecordingWindow();
        SetEvent(ready);
        worker_answer = SendMessageW(ui, WM_USER, 1, 0);
        // The UI thread's message may still wait when the answer came first.
        MSG msg;
        while (WaitForSingleObject(ui_answered, 1) == WAIT_TIMEOUT) PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
        return 0;
      },
      nullptr, 0, nullptr);
  REQUIRE(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0);
  // Both threads may now be waiting in SendMessageW. Each runs the other's message during its
  // wait, which is what lets both finish; 2 comes back as 3.
  CHECK(SendMessageW(worker_window, WM_USER, 2, 0) == 3);
  SetEvent(ui_answered);
  MSG msg;
  // The worker's own send may still be unanswered at this point, so this thread goes on retrieving
  // until the worker has ended.
  CHECK(EventuallyInHostTime([&] {
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0;
  }));
  CloseHandle(worker);
  CHECK(worker_answer == 2);
}

TEST_CASE("GetMessageW waits until another thread posts") {
  TestDevice device;
  static DWORD ui_thread = GetCurrentThreadId();
  static HWND window = CreateRecordingWindow();
  HANDLE poster = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        // Gives the main thread time to start waiting. If the post comes first the test still
        // passes, only without exercising the wait.
        Sleep(20);
        return PostMessageW(window, WM_APP + 1, ui_thread, 0) ? 0 : 1;
      },
      nullptr, 0, nullptr);
  MSG msg;
  REQUIRE(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.message == WM_APP + 1);
  CHECK(msg.wParam == ui_thread);
  WaitForSingleObject(poster, 5000);
  CloseHandle(poster);
}

TEST_CASE("PostMessageW asks the fault table and refuses unknown windows") {
  TestDevice device;
  HWND window = CreateRecordingWindow();
  // The armed fault strikes the first post. The later post to an unknown window reports its own
  // error, so the fault does not stay armed.
  WinceFaultArm("PostMessageW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(PostMessageW(window, WM_USER, 0, 0) == FALSE);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  MSG msg;
  // The failed post left nothing behind, as the fault is checked before anything is queued.
  CHECK_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  CHECK(PostMessageW(reinterpret_cast<HWND>(0x40), WM_USER, 0, 0) == FALSE);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  CHECK(SendMessageW(reinterpret_cast<HWND>(0x40), WM_USER, 0, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("TranslateMessage queues the character of a key ahead of the rest") {
  TestDevice device;
  HWND window = CreateRecordingWindow();
  PostMessageW(window, WM_USER, 0, 0);
  // The key message is built by hand and never posted, so the queue can hold just WM_USER and what
  // TranslateMessage adds.
  MSG key{};
  key.hwnd = window;
  key.message = WM_KEYDOWN;
  key.wParam = 'Q';
  CHECK(TranslateMessage(&key));
  key.wParam = 0x70;  // a function key has no character
  // Answers TRUE for any key press, with or without a character. The retrievals below show that
  // nothing was queued for this one.
  CHECK(TranslateMessage(&key));
  key.message = WM_USER;
  CHECK_FALSE(TranslateMessage(&key));
  MSG msg;
  REQUIRE(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.message == WM_CHAR);
  CHECK(msg.wParam == 'q');
  REQUIRE(GetMessageW(&msg, nullptr, 0, 0) == TRUE);
  CHECK(msg.message == WM_USER);
}

namespace {

// A window on an owner thread that waits for a go, then does finish; another
// thread sends to the window meanwhile. Answers the send's result and error.
struct OwnerSend {
  // A start value that no expected answer has, so a 0 must come from the send itself.
  LRESULT answer = -5;
  DWORD error = 0;
};
HWND g_owned_window = nullptr;
HANDLE g_go = nullptr;

OwnerSend SendWhileOwnerWaits(void (*finish)()) {
  // Both thread procedures capture nothing and share these statics, so calls must not overlap. The
  // result is copied out once the sender has ended.
  static void (*s_finish)() = nullptr;
  static OwnerSend s_result;
  s_finish = finish;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE owner = CreateThread(
      nullptr, 0, [](LPVOID ready_event) -> DWORD {
        g_owned_window = CreateRecordingWindow();
        SetEvent(static_cast<HANDLE>(ready_event));
        WaitForSingleObject(g_go, INFINITE);  // a wait that does not retrieve messages
        s_finish();
        return 0;
      },
      ready, 0, nullptr);
  REQUIRE(WaitForSingleObject(ready, 5000) == WAIT_OBJECT_0);
  HANDLE sender = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD {
        // Cleared first, so that the error read afterwards comes from the send.
        SetLastError(0);
        s_result.answer = SendMessageW(g_owned_window, WM_USER, 1, 0);
        s_result.error = GetLastError();
        return 0;
      },
      nullptr, 0, nullptr);
  // Shows that the message is waiting in the owner's queue before the owner is let go. Otherwise
  // the send could arrive after finish and test another path.
  CHECK(WaitForSingleObject(sender, 50) == WAIT_TIMEOUT);
  SetEvent(g_go);
  CHECK(WaitForSingleObject(sender, 5000) == WAIT_OBJECT_0);
  WaitForSingleObject(owner, 5000);
  CloseHandle(owner);
  CloseHandle(sender);
  CloseHandle(ready);
  CloseHandle(g_go);
  return s_result;
}

}  // namespace

TEST_CASE("a sender waiting on a thread that ends without retrieving gets 0") {
  TestDevice device;
  // Finish does nothing, so the owner ends with the message still queued, and the end of its queue
  // releases the sender.
  OwnerSend sent = SendWhileOwnerWaits([] {});
  CHECK(sent.answer == 0);
  CHECK(sent.error == ERROR_INVALID_WINDOW_HANDLE);
  CHECK(MessagesOf(g_owned_window) == std::vector<UINT>{WM_CREATE});
}

TEST_CASE("a sender waiting on a window that goes before its message runs gets 0 and an error") {
  TestDevice device;
  OwnerSend sent = SendWhileOwnerWaits([] {
    // Destroyed first, so the peek that follows finds a sent message whose window is gone and
    // completes it as undelivered.
    DestroyWindow(g_owned_window);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  });
  CHECK(sent.answer == 0);
  CHECK(sent.error == ERROR_INVALID_WINDOW_HANDLE);
  // WM_USER is missing from the record: the procedure was not called for the destroyed window.
  CHECK(MessagesOf(g_owned_window) == std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY});
}
