// The body of a worker thread and the thread that runs it.
#pragma once

#include <cstdint>

// Implemented by the owner of a worker thread (the wifi scanner, the
// cell-tower reader, the HTTP request).
class Runnable {
 public:
  virtual ~Runnable();
  // The thread ends when Run returns.
  virtual void Run(int32_t argument) = 0;
};

// A fixed underlying type: callers may pass any 32-bit value.
enum ThreadPriority : int32_t {
  kThreadPriorityLow = 0,
  kThreadPriorityNormal = 1,
  kThreadPriorityHigh = 2,
  kThreadPriorityHighest = 3,
};

class Thread {
 public:
  virtual ~Thread();
  // False when the thread cannot be created.
  virtual bool Start() = 0;
  virtual bool IsRunning() = 0;
  // Waits for the thread to end; afterwards it may be started again.
  virtual void Join() = 0;
  virtual void SetPriority(ThreadPriority priority) = 0;
};
