// Test support for the HTTP tests: the UI thread with its factory, and a
// listener that records what reaches it.
#pragma once

#include <string>
#include <vector>

#include "common/net/http/winm/internal/ui_thread_test_support.h"
#include "windows.h"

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
