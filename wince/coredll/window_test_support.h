// Test support for the window tests: a class whose procedure records every
// message it receives, and windows of it.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "windows.h"

struct RecordedMessage {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  DWORD thread;
};

inline std::mutex& RecordedMutex() {
  static std::mutex mutex;
  return mutex;
}

inline std::vector<RecordedMessage>& RecordedMessages() {
  static std::vector<RecordedMessage> messages;
  return messages;
}

// Records the message and answers wparam + 1 for WM_USER, 0 otherwise.
inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  {
    std::lock_guard<std::mutex> lock(RecordedMutex());
    RecordedMessages().push_back({window, message, wparam, lparam, GetCurrentThreadId()});
  }
  return message == WM_USER ? static_cast<LRESULT>(wparam + 1) : 0;
}

constexpr int kRecorderExtraBytes = 8;

// Registers the class "Recorder" once per process and creates a window of it
// on the calling thread.
inline HWND CreateRecordingWindow(HWND parent = nullptr) {
  static ATOM atom = [] {
    WNDCLASSW c{};
    c.lpfnWndProc = &RecordingProc;
    c.cbWndExtra = kRecorderExtraBytes;
    c.lpszClassName = u"Recorder";
    return RegisterClassW(&c);
  }();
  if (atom == 0) return nullptr;
  return CreateWindowExW(0, u"Recorder", u"", parent ? WS_CHILD : 0, 0, 0, 0, 0, parent, nullptr, nullptr,
                         nullptr);
}

// The messages the window has received so far, in order.
inline std::vector<UINT> MessagesOf(HWND window) {
  std::lock_guard<std::mutex> lock(RecordedMutex());
  std::vector<UINT> out;
  for (const RecordedMessage& m : RecordedMessages()) {
    if (m.window == window) out.push_back(m.message);
  }
  return out;
}

// Tests cond up to 400 times, 5 ms of host time apart, until it holds (bounded
// real waits for other threads and processes, whatever the device clock does).
template <typename Cond>
bool EventuallyInHostTime(Cond cond) {
  for (int i = 0; i < 400 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return cond();
}
