// The way from worker threads back to the UI thread: tasks queued under a
// lock and run on the UI thread when the runner's private message arrives.
#pragma once

#include "common/base/public/gvector.h"
#include "common/platform/winm/public/winmmessageallocator.h"

class Mutex;

// A unit of work posted to the UI thread.
class MainThreadTask {
 public:
  virtual ~MainThreadTask();
  // After Run, unless the task was withdrawn while it ran; the owner decides
  // what it does (for example delete the task).
  virtual void AfterRun() = 0;
  // The work, on the UI thread.
  virtual void Run() = 0;
};

class TaskQueue {
 public:
  TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;
  // Each task still pending gets AfterRun, none gets Run.
  virtual ~TaskQueue();

  // Any thread: queues the task and wakes the UI thread.
  void Post(MainThreadTask* task);
  // Drops every pending occurrence of task; when task is running, its
  // AfterRun is skipped. Every object that posts itself calls this from its
  // destructor.
  void RemoveTasksOf(MainThreadTask* task);
  // UI thread: runs the pending tasks in posting order, including those
  // posted meanwhile. The lock is not held while a task runs.
  void RunPending();

 protected:
  // Wakes the UI thread; called outside the lock.
  virtual void Notify() = 0;
  // At the end of every RunPending, with the lock held.
  virtual void RunPendingDone() = 0;

 private:
  struct Running;

  Mutex* mutex_;
  GVector<MainThreadTask*> pending_;
  // The tasks whose Run is under way, innermost last (a task may run a
  // nested message loop).
  GVector<Running*> running_;
  bool closing_ = false;
};

class WinmMainThreadRunner : public TaskQueue, public MessageHandler {
 public:
  // Fatal without an allocator; takes a message id from it.
  explicit WinmMainThreadRunner(WinmMessageAllocator* allocator);
  // Gives its message id back before the queue goes.
  ~WinmMainThreadRunner() override;

  UINT message_id() const { return message_id_; }
  // Runs the pending tasks; answers 1.
  LONG HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 protected:
  // Posts the runner's message to the message window (held back until the
  // window exists); a refused post is made good by the next one.
  void Notify() override;
  void RunPendingDone() override;

 private:
  WinmMessageAllocator* allocator_;
  UINT message_id_;
};
