// Test support for the concurrency tests: a Runnable around a function and
// bounded real waits for other threads.
#pragma once

#include <functional>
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

// Tests cond up to 2000 times, 5 ms apart, until it holds.
template <typename Cond>
bool Eventually(Cond cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) Sleep(5);
  return cond();
}
