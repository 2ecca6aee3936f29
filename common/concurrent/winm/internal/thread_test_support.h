// Test support for the concurrency tests: a Runnable around a function and
// bounded real waits for other threads.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "common/concurrent/winm/public/thread.h"
#include "windows.h"

class FunctionRunnable : public Runnable {
 public:
  explicit FunctionRunnable(std::function<void(int32_t)> body) : body_(std::move(body)) {}
  void Run(int32_t argument) override { body_(argument); }

 private:
  std::function<void(int32_t)> body_;
};

// Tests cond up to 2000 times, 5 ms of host time apart, until it holds.
template <typename Cond>
bool EventuallyInHostTime(Cond cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return cond();
}
