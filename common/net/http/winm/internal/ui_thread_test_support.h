// Test support for code that talks HTTP: the test thread as the UI thread
// with a message window, allocator and runner, and an HTTP factory over them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/net/http/winm/public/winmhttpfactory.h"
#include "common/platform/winm/internal/message_window_test_support.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "testing/test_device.h"
#include "windows.h"

// The UI thread's objects, in the application's order.
class UiThread {
 public:
  explicit UiThread(const std::string& profile = "") : device_(profile) {
    runner_ = new WinmMainThreadRunner(&allocator_);
    factory_ = new WinmHttpFactory(&allocator_, runner_);
    window_ = CreateTestMessageWindow(&allocator_);
  }
  ~UiThread() {
    delete factory_;
    DestroyWindow(window_);
    delete runner_;
    TestAllocator() = nullptr;
  }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  TestDevice& device() { return device_; }
  WinmHttpFactory* factory() { return factory_; }
  // Destroys the factory ahead of the rest, as the application's shutdown does.
  void DestroyFactory() {
    delete factory_;
    factory_ = nullptr;
  }
  WinmMainThreadRunner* runner() { return runner_; }

  // Runs the message loop until done() holds or the real-time limit passes;
  // answers done().
  bool PumpUntilInHostTime(const std::function<bool()>& done, int limit_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (PumpPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs the message loop for a short real-time stretch.
  void PumpForHostTime(int ms) {
    PumpUntilInHostTime([] { return false; }, ms);
  }

 private:
  TestDevice device_;
  WinmMessageAllocator allocator_;
  WinmMainThreadRunner* runner_;
  WinmHttpFactory* factory_;
  HWND window_;
};
