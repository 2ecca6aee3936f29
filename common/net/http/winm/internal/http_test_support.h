// Test support for the HTTP tests: the test thread as the UI thread with a
// message window, allocator and runner; a factory over them; a listener that
// records what reaches it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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
  WinmMainThreadRunner* runner() { return runner_; }

  // Runs the message loop until done() holds or the real-time limit passes;
  // answers done().
  bool PumpUntil(const std::function<bool()>& done, int limit_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (PumpPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Runs the message loop for a short real-time stretch.
  void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
  }

 private:
  TestDevice device_;
  WinmMessageAllocator allocator_;
  WinmMainThreadRunner* runner_;
  WinmHttpFactory* factory_;
  HWND window_;
};

// Records every callback; each must come on the thread that created it.
class RecordingListener : public HttpRequestListener {
 public:
  RecordingListener() : thread_(GetCurrentThreadId()) {}
  void OnComplete(HttpRequest* request) override { Record("complete", request); }
  void OnFailed(HttpRequest* request) override { Record("failed", request); }
  void OnData(HttpRequest* request) override {
    Record("data", request);
    if (release_on_data) request->Release();
  }

  bool Ended() const { return !events.empty() && (events.back() == "complete" || events.back() == "failed"); }
  int Count(const std::string& event) const {
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
  }

  std::vector<std::string> events;
  bool on_other_thread = false;
  bool release_on_data = false;
  HttpRequest* last_request = nullptr;

 private:
  void Record(const char* event, HttpRequest* request) {
    events.push_back(event);
    last_request = request;
    if (GetCurrentThreadId() != thread_) on_other_thread = true;
  }
  DWORD thread_;
};
