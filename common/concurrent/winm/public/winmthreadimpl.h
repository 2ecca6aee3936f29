// The Thread over the platform's CreateThread; each owner keeps one as a
// member and joins it before the Runnable goes away.
#pragma once

#include <cstdint>

#include "common/concurrent/winm/public/thread.h"
#include "windows.h"

class WinmThreadImpl : public Thread {
 public:
  // runnable is not owned; argument is handed to its Run.
  WinmThreadImpl(Runnable* runnable, int32_t argument);
  WinmThreadImpl(const WinmThreadImpl&) = delete;
  WinmThreadImpl& operator=(const WinmThreadImpl&) = delete;
  // Joins a thread that was started and not joined, so it blocks until Run
  // returns: owners make Run return first.
  ~WinmThreadImpl() override;

  // Fatal while a thread is held.
  bool Start() override;
  // False without a thread (after a warning).
  bool IsRunning() override;
  // Fatal without a thread.
  void Join() override;
  // Fatal before Start; values outside the enumeration give the normal
  // priority.
  void SetPriority(ThreadPriority priority) override;

  // The device priority a ThreadPriority maps to.
  static int DevicePriority(ThreadPriority priority);

 private:
  static DWORD WINAPI ThreadMain(LPVOID parameter);

  Runnable* runnable_;
  int32_t argument_;
  HANDLE handle_ = nullptr;
};
