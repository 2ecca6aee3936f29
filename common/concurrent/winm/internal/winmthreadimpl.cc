// Worker threads over CreateThread.
#include "common/concurrent/winm/public/winmthreadimpl.h"

#include "common/base/public/logging.h"

// Runs a Runnable on a thread of its own, with handle_ telling whether there is one to join. Start
// creates the thread and ThreadMain calls Run there; Join waits, closes the handle and clears it,
// after which Start may be called again. The new thread uses this object and the Runnable by
// pointer, so both must outlive Run.
Runnable::~Runnable() = default;
Thread::~Thread() = default;

WinmThreadImpl::WinmThreadImpl(Runnable* runnable, int32_t argument) : runnable_(runnable), argument_(argument) {}

WinmThreadImpl::~WinmThreadImpl() {
  // Blocks until Run returns.
  if (handle_ != nullptr) Join();
}

bool WinmThreadImpl::Start() {
  KDASSERT(handle_ == nullptr);
  HANDLE handle = CreateThread(nullptr, 0, &WinmThreadImpl::ThreadMain, this, 0, nullptr);
  if (handle == nullptr) {
    LogError("Could not create thread, error=%d", static_cast<int>(GetLastError()));
    return false;
  }
  handle_ = handle;
  return true;
}

DWORD WINAPI WinmThreadImpl::ThreadMain(LPVOID parameter) {
  auto* thread = static_cast<WinmThreadImpl*>(parameter);
  thread->runnable_->Run(thread->argument_);
  return 0;
}

bool WinmThreadImpl::IsRunning() {
  if (handle_ == nullptr) {
    LogWarningIfEnabled("IsRunning() called on thread with NULL handle");
    return false;
  }
  // A zero timeout only polls: a finished thread counts as not running even though its handle
  // still awaits Join.
  return WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

void WinmThreadImpl::Join() {
  KDASSERT(handle_ != nullptr);
  WaitForSingleObject(handle_, INFINITE);
  CloseHandle(handle_);
  handle_ = nullptr;
}

int WinmThreadImpl::DevicePriority(ThreadPriority priority) {
  switch (priority) {
    case kThreadPriorityLow:
      return THREAD_PRIORITY_BELOW_NORMAL;
    case kThreadPriorityHigh:
      return THREAD_PRIORITY_ABOVE_NORMAL;
    case kThreadPriorityHighest:
      return THREAD_PRIORITY_HIGHEST;
    default:
      return THREAD_PRIORITY_NORMAL;
  }
}

void WinmThreadImpl::SetPriority(ThreadPriority priority) {
  KDASSERT(handle_ != nullptr);
  SetThreadPriority(handle_, DevicePriority(priority));
}
