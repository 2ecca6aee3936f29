// TaskQueue and WinmMainThreadRunner: tasks from any thread, run on the UI
// thread.
#include "common/concurrent/winm/public/winmmainthreadrunner.h"

#include "common/base/public/logging.h"
#include "common/concurrent/winm/public/winmlocks.h"

// One task whose Run is under way; withdrawn when its poster went meanwhile.
struct TaskQueue::Running {
  MainThreadTask* task;
  bool withdrawn;
};

MainThreadTask::~MainThreadTask() = default;

TaskQueue::TaskQueue() : mutex_(NewMutex()) {}

TaskQueue::~TaskQueue() {
  mutex_->Lock();
  // From here Post no longer calls Notify, whose override belongs to the derived part, already
  // destroyed by now.
  closing_ = true;
  // AfterRun may post again or withdraw; those tasks are drained too.
  while (!pending_.IsEmpty()) {
    GVector<MainThreadTask*> tasks;
    tasks.Swap(&pending_);
    mutex_->Unlock();
    for (MainThreadTask* task : tasks) task->AfterRun();
    mutex_->Lock();
  }
  KDEXPECT(running_.IsEmpty());
  mutex_->Unlock();
  delete mutex_;
}

void TaskQueue::Post(MainThreadTask* task) {
  mutex_->Lock();
  pending_.Append(task);
  bool notify = !closing_;
  mutex_->Unlock();
  if (notify) Notify();
}

void TaskQueue::RemoveTasksOf(MainThreadTask* task) {
  mutex_->Lock();
  MainThreadTask** kept = pending_.begin();
  for (MainThreadTask* pending : pending_) {
    // Compacts in place and keeps the order: withdrawing b from b, a, c, b leaves a, c and a new
    // size of 2.
    if (pending != task) *kept++ = pending;
  }
  pending_.Resize(static_cast<int>(kept - pending_.begin()));
  for (Running* running : running_) {
    if (running->task == task) running->withdrawn = true;
  }
  mutex_->Unlock();
}

void TaskQueue::RunPending() {
  mutex_->Lock();
  while (!pending_.IsEmpty()) {
    Running running{pending_[0], false};
    pending_.Erase(pending_.begin(), 1);
    // The entry lives on this stack frame, so RemoveTasksOf can mark it while Run is under way,
    // and the mark can be read afterwards even if Run deleted the task.
    running_.Append(&running);
    mutex_->Unlock();
    // Runs without the mutex, so that other threads can post meanwhile.
    running.task->Run();
    mutex_->Lock();
    // running_ is used as a stack: a RunPending nested inside Run has taken its own entry off
    // before returning, so the last one is ours.
    running_.Erase(running_.end() - 1, 1);
    if (!running.withdrawn) {
      mutex_->Unlock();
      running.task->AfterRun();
      mutex_->Lock();
    }
  }
  // Called with the mutex still held.
  RunPendingDone();
  mutex_->Unlock();
}

WinmMainThreadRunner::WinmMainThreadRunner(WinmMessageAllocator* allocator) : allocator_(allocator) {
  KDASSERT(allocator != nullptr, "WinmMainThreadRunner without an allocator");
  message_id_ = allocator->Allocate(this);
}

WinmMainThreadRunner::~WinmMainThreadRunner() { allocator_->Release(this); }

LONG WinmMainThreadRunner::HandleMessage(HWND, UINT, WPARAM, LPARAM) {
  RunPending();
  return 1;
}

void WinmMainThreadRunner::Notify() { allocator_->Post(message_id_); }

void WinmMainThreadRunner::RunPendingDone() {}
