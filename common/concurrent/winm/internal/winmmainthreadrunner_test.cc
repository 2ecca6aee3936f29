// WinmMainThreadRunner and TaskQueue: tasks from worker threads run on the UI
// thread in posting order; withdrawal; posts inside a pass; destruction;
// refused posts and posts before the message window exists.
#include <doctest/doctest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/concurrent/winm/internal/thread_test_support.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "common/platform/winm/internal/message_window_test_support.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Records "run <name>" and "after <name>" in a shared journal; an optional
// action runs inside Run.
class JournalTask : public MainThreadTask {
 public:
  JournalTask(std::vector<std::string>* journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void Run() override {
    journal_->push_back("run " + name_);
    // Kept so that a test can compare it with the id of the thread that pumps messages.
    thread = GetCurrentThreadId();
    if (action) action();
  }
  void AfterRun() override { journal_->push_back("after " + name_); }

  std::function<void()> action;
  DWORD thread = 0;

 private:
  std::vector<std::string>* journal_;
  std::string name_;
};

// The allocator, its message window on this thread, and the runner.
struct RunnerFixture {
  TestDevice device;
  WinmMessageAllocator allocator;
  HWND window = CreateTestMessageWindow(&allocator);
  std::unique_ptr<WinmMainThreadRunner> runner = std::make_unique<WinmMainThreadRunner>(&allocator);
  std::vector<std::string> journal;

  ~RunnerFixture() {
    // Members are destroyed in reverse order, so without this the journal would go before the
    // runner, and the runner would still be alive when TestAllocator is reset.
    runner.reset();
    TestAllocator() = nullptr;
  }
};

}  // namespace

TEST_CASE("tasks a worker posts reach the UI thread through the message window and run there in order") {
  RunnerFixture f;
  constexpr int kTasks = 50;
  std::vector<std::unique_ptr<JournalTask>> tasks;
  for (int i = 0; i < kTasks; ++i) tasks.push_back(std::make_unique<JournalTask>(&f.journal, std::to_string(i)));
  FunctionRunnable body([&](int32_t) {
    // The worker only posts; it never touches the journal, which is written by the tasks on the
    // pumping thread and so needs no lock.
    for (auto& task : tasks) f.runner->Post(task.get());
  });
  WinmThreadImpl worker(&body, 0);
  REQUIRE(worker.Start());
  // Each task writes two entries, so 50 tasks give 100, with task 7 at indexes 14 and 15.
  PumpUntil([&] { return f.journal.size() == 2 * kTasks; });
  worker.Join();
  for (int i = 0; i < kTasks; ++i) {
    CHECK(f.journal[2 * i] == "run " + std::to_string(i));
    CHECK(f.journal[2 * i + 1] == "after " + std::to_string(i));
    CHECK(tasks[i]->thread == GetCurrentThreadId());
  }
}

TEST_CASE("the runner's message answers 1 and one message drains the whole queue") {
  RunnerFixture f;
  JournalTask a(&f.journal, "a");
  f.runner->Post(&a);
  f.runner->Post(&a);
  // Sent directly rather than pumped, so this one call must run both occurrences of a while the
  // two posted messages are still queued.
  CHECK(SendMessageW(f.window, f.runner->message_id(), 0, 0) == 1);
  CHECK(f.journal == std::vector<std::string>{"run a", "after a", "run a", "after a"});
  // The messages of the two posts arrive now, find the queue empty and add nothing to the journal.
  CHECK(PumpPending() == 2);
  CHECK(f.journal.size() == 4);
}

TEST_CASE("tasks posted inside Run run in the same pass") {
  RunnerFixture f;
  JournalTask a(&f.journal, "a");
  JournalTask b(&f.journal, "b");
  // By the time b is appended, a has left the queue; RunPending looks at the queue again after a's
  // AfterRun and finds b without needing another message.
  a.action = [&] { f.runner->Post(&b); };
  f.runner->Post(&a);
  f.runner->RunPending();
  CHECK(f.journal == std::vector<std::string>{"run a", "after a", "run b", "after b"});
}

TEST_CASE("withdrawing drops the pending occurrences and skips the AfterRun of a running task") {
  RunnerFixture f;
  JournalTask a(&f.journal, "a");
  JournalTask b(&f.journal, "b");
  JournalTask c(&f.journal, "c");
  a.action = [&] { f.runner->RemoveTasksOf(&b); };
  b.action = [&] { f.runner->RemoveTasksOf(&b); };
  f.runner->Post(&b);
  f.runner->Post(&a);
  f.runner->Post(&c);
  f.runner->Post(&b);
  // The queue starts as b, a, c, b. The first b withdraws itself, which removes the last b and
  // marks the running one, so it gets no AfterRun. When a runs, its withdrawal finds no b left,
  // and a and c finish normally.
  f.runner->RunPending();
  CHECK(f.journal == std::vector<std::string>{"run b", "run a", "after a", "run c", "after c"});
}

TEST_CASE("a task whose Run deletes its poster gets no AfterRun") {
  RunnerFixture f;
  // Posts itself; its destructor withdraws it, as every poster's does.
  class SelfPoster : public MainThreadTask {
   public:
    SelfPoster(TaskQueue* queue, std::vector<std::string>* journal) : queue_(queue), journal_(journal) {}
    ~SelfPoster() override { queue_->RemoveTasksOf(this); }
    void Run() override {
      journal_->push_back("run");
      // The destructor calls RemoveTasksOf while this task is in running_, which marks the entry
      // withdrawn; RunPending then reads only its own entry and leaves the deleted object alone.
      delete this;
    }
    void AfterRun() override { journal_->push_back("after"); }

   private:
    TaskQueue* queue_;
    std::vector<std::string>* journal_;
  };
  f.runner->Post(new SelfPoster(f.runner.get(), &f.journal));
  f.runner->RunPending();
  CHECK(f.journal == std::vector<std::string>{"run"});
}

TEST_CASE("a withdrawal does not suppress the AfterRun of a later task at the same address") {
  RunnerFixture f;
  JournalTask reused(&f.journal, "r");
  JournalTask first(&f.journal, "f");
  SUBCASE("withdrawn outside a pass") {
    // Nothing is pending or running here, so the withdrawal has no entry to mark and must leave no
    // trace that could affect the post after it.
    f.runner->RemoveTasksOf(&reused);
    f.runner->Post(&reused);
    f.runner->RunPending();
    CHECK(f.journal == std::vector<std::string>{"run r", "after r"});
  }
  SUBCASE("withdrawn earlier in the same pass while another task ran") {
    first.action = [&] {
      // The running entry is that of first, so it is not marked, and the post that follows makes a
      // fresh entry for reused with its own flag.
      f.runner->RemoveTasksOf(&reused);
      f.runner->Post(&reused);
    };
    f.runner->Post(&first);
    f.runner->RunPending();
    CHECK(f.journal == std::vector<std::string>{"run f", "after f", "run r", "after r"});
  }
}

TEST_CASE("an object's destructor withdraws the tasks its worker keeps posting") {
  RunnerFixture f;
  std::atomic<int> runs{0};
  std::atomic<bool> gone{false};
  // Posts itself from its own worker thread until told to stop.
  class Poster : public MainThreadTask, public Runnable {
   public:
    Poster(TaskQueue* queue, std::atomic<int>* runs, std::atomic<bool>* gone)
        : queue_(queue), runs_(runs), gone_(gone), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_(this, 0) {
      // Started in the constructor body, when all members exist; the worker uses stop_ and queue_
      // at once.
      REQUIRE(thread_.Start());
    }
    ~Poster() override {
      SetEvent(stop_.handle());
      // The join must come before the withdrawal: a worker still in its loop could post this
      // object again after RemoveTasksOf, and the queue would keep a pointer to a deleted task.
      thread_.Join();
      queue_->RemoveTasksOf(this);
      *gone_ = true;
    }
    void Run(int32_t) override {
      while (WaitForSingleObject(stop_.handle(), 0) == WAIT_TIMEOUT) {
        queue_->Post(this);
        Sleep(0);
      }
    }
    void Run() override {
      // Fails if a task is run after its destructor has finished.
      CHECK_FALSE(*gone_);
      ++*runs_;
    }
    void AfterRun() override { CHECK_FALSE(*gone_); }

   private:
    TaskQueue* queue_;
    std::atomic<int>* runs_;
    std::atomic<bool>* gone_;
    WinmEvent stop_;
    WinmThreadImpl thread_;
  };
  auto* poster = new Poster(f.runner.get(), &runs, &gone);
  // Waits for 20 runs so that the delete happens while the worker is busy posting.
  PumpUntil([&] { return runs >= 20; });
  delete poster;
  int runs_at_delete = runs;
  JournalTask last(&f.journal, "last");
  // Tasks run in posting order, so any occurrence of the poster left in the queue would run before
  // this one and change the count checked below.
  f.runner->Post(&last);
  PumpUntil([&] { return f.journal.size() == 2; });
  CHECK(PumpPending() >= 0);
  CHECK(runs == runs_at_delete);
}

TEST_CASE("destroying the runner gives each queued task its AfterRun and runs none") {
  RunnerFixture f;
  JournalTask a(&f.journal, "a");
  JournalTask b(&f.journal, "b");
  f.runner->Post(&a);
  f.runner->Post(&b);
  f.runner->Post(&a);
  f.runner.reset();
  // The destructor drains by occurrence, not by task, so a, posted twice, gets two AfterRun calls,
  // in posting order.
  CHECK(f.journal == std::vector<std::string>{"after a", "after b", "after a"});
  // The three posted messages outlive the runner; dispatching them must add nothing to the
  // journal.
  CHECK(PumpPending() == 3);
  CHECK(f.journal.size() == 3);
}

TEST_CASE("after a refused post the next post brings both tasks") {
  RunnerFixture f;
  JournalTask a(&f.journal, "a");
  JournalTask b(&f.journal, "b");
  // Makes the PostMessageW of the next post fail; the task itself is already in the queue by then.
  WinceFaultArm("PostMessageW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  f.runner->Post(&a);
  CHECK(PumpPending() == 0);
  CHECK(f.journal.empty());
  // The message for b drains the whole queue, so a, still waiting at the front, runs first.
  f.runner->Post(&b);
  PumpUntil([&] { return f.journal.size() == 4; });
  CHECK(f.journal == std::vector<std::string>{"run a", "after a", "run b", "after b"});
}

TEST_CASE("tasks posted before the message window exists run once it does") {
  TestDevice device;
  WinmMessageAllocator allocator;
  std::vector<std::string> journal;
  JournalTask a(&journal, "a");
  {
    WinmMainThreadRunner runner(&allocator);
    FunctionRunnable body([&](int32_t) {
      runner.Post(&a);
      // Pumped on the worker, because a message posted to a null window would land in the posting
      // thread's own queue.
      CHECK(PumpPending() == 0);
    });
    WinmThreadImpl worker(&body, 0);
    REQUIRE(worker.Start());
    worker.Join();
    CHECK(PumpPending() == 0);
    // Nothing is posted after this, so creating the window has to be enough to get the waiting
    // task run.
    CreateTestMessageWindow(&allocator);
    PumpUntil([&] { return journal.size() == 2; });
    CHECK(journal == std::vector<std::string>{"run a", "after a"});
    CHECK(a.thread == GetCurrentThreadId());
  }
  TestAllocator() = nullptr;
}

TEST_CASE("a runner without an allocator is fatal") {
  ExpectFatal([] { WinmMainThreadRunner runner(nullptr); });
}
