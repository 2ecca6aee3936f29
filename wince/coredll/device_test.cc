/*
 * Exercises the device layer through its public calls: profile, journals, armed faults, the clock
 * and the start-up check. The cases set up a TestDevice first, with the profile text they need,
 * except the last one, which takes the device away. Child processes show which state is shared
 * through the device and which is only cached in a process. WinceResetProcessState is what makes a
 * child drop the cached part before it looks again.
 */
#include <doctest/doctest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince_device.h"
#include "wince_errors.h"

TEST_CASE("the profile is read, defaulted and re-read when it changes") {
  // The blanks around "Pocket One", around B and the empty item between two commas are there to be
  // dropped.
  TestDevice device("# a comment\nscreen.width = 240\nname = Pocket One \nflag = yes\ncards = A, B ,,C\n");
  CHECK(WinceProfileInt("screen.width", 0) == 240);
  CHECK(WinceProfileInt("missing", 7) == 7);
  CHECK(WinceProfileString("name") == "Pocket One");
  CHECK(WinceProfileBool("flag", false));
  CHECK(WinceProfileList("cards") == std::vector<std::string>{"A", "B", "C"});
  CHECK_FALSE(WinceProfileHas("# a comment"));
  device.WriteProfile("screen.width = 480\n");
  CHECK(WinceProfileInt("screen.width", 0) == 480);
  // The new text replaces the old profile as a whole, so a key it leaves out is gone, not kept
  // from the cache.
  CHECK_FALSE(WinceProfileHas("name"));
}

TEST_CASE("journals keep whole lines from several processes") {
  TestDevice device;
  WinceJournal("test", "first");
  ChildResult child = RunInChild([] { WinceJournal("test", "from child"); });
  CHECK(child.exit_code == 0);
  WinceJournal("test", "last");
  CHECK(WinceReadJournal("test") == std::vector<std::string>{"first", "from child", "last"});
  // A journal nobody wrote to is an empty list, not an error.
  CHECK(WinceReadJournal("none").empty());
}

TEST_CASE("an armed fault fires on the nth call, once or from then on") {
  TestDevice device;
  // Armed for the third call: two pass, the third fails, and the fourth passes because a fault
  // armed once is removed when it fires.
  WinceFaultArm("WriteFile", 3, ERROR_DISK_FULL, false);
  CHECK(WinceFaultHit("WriteFile") == 0);
  CHECK(WinceFaultHit("WriteFile") == 0);
  CHECK(WinceFaultHit("WriteFile") == ERROR_DISK_FULL);
  CHECK(WinceFaultHit("WriteFile") == 0);
  // The count covers all four calls, with or without a fault.
  CHECK(WinceFaultCount("WriteFile") == 4);

  WinceFaultArm("ReadFile", 2, ERROR_READ_FAULT, true);
  CHECK(WinceFaultHit("ReadFile") == 0);
  CHECK(WinceFaultHit("ReadFile") == ERROR_READ_FAULT);
  CHECK(WinceFaultHit("ReadFile") == ERROR_READ_FAULT);
  WinceFaultClear("ReadFile");
  CHECK(WinceFaultHit("ReadFile") == 0);
}

TEST_CASE("the profile arms faults") {
  // The numbers are the call that fails, then the error code; without "always" the fault fires
  // once, so the third CreateThread passes.
  TestDevice device("fault.RegSetValueExW = 1 5 always\nfault.CreateThread = 2 8\n");
  CHECK(WinceFaultHit("RegSetValueExW") == 5);
  CHECK(WinceFaultHit("RegSetValueExW") == 5);
  CHECK(WinceFaultHit("CreateThread") == 0);
  CHECK(WinceFaultHit("CreateThread") == 8);
  CHECK(WinceFaultHit("CreateThread") == 0);
}

TEST_CASE("the device clock advances without sleeping and is shared by processes") {
  TestDevice device("clock.frozen = 1\nclock.utc_ms = 1000000000000\n");
  CHECK(WinceClockUtcMicros() == 1000000000000LL * 1000);
  int64_t tick = WinceClockTickMicros();
  uint64_t generation = WinceClockGeneration();
  WinceClockAdvance(3000);
  // Advance takes milliseconds and the tick is in microseconds: 3000 ms add 3,000,000.
  CHECK(WinceClockTickMicros() == tick + 3000000);
  CHECK(WinceClockUtcMicros() == 1000000003000LL * 1000);
  CHECK(WinceClockGeneration() > generation);

  ChildResult child = RunInChild([] {
    // Drops what the child inherited in memory, so the time it then sees has to come from the
    // device.
    WinceResetProcessState();
    if (WinceClockUtcMicros() != 1000000003000LL * 1000) _exit(3);
    WinceClockAdvance(1000);
  });
  CHECK(child.exit_code == 0);
  CHECK(WinceClockUtcMicros() == 1000000004000LL * 1000);

  WinceClockSetUtc(5000);
  CHECK(WinceClockUtcMicros() == 5000 * 1000);
  // Setting the UTC time leaves the tick alone: it has only the 3000 ms and the child's 1000 ms
  // added.
  CHECK(WinceClockTickMicros() == tick + 4000000);
}

TEST_CASE("a running clock keeps its offset across freezing") {
  TestDevice device;
  int64_t before = WinceClockUtcMicros();
  WinceClockAdvance(60000);
  int64_t after = WinceClockUtcMicros();
  // At least, not exactly: the clock is running, so real time passes between the two readings.
  CHECK(after - before >= 60000 * 1000);
  WinceClockFreeze(true);
  int64_t frozen = WinceClockUtcMicros();
  CHECK(WinceClockUtcMicros() == frozen);
  WinceClockFreeze(false);
  CHECK(WinceClockUtcMicros() >= frozen);
}

namespace {
void CountCall(void* context) { ++*static_cast<int*>(context); }
}  // namespace

TEST_CASE("clock listeners hear this process's changes") {
  TestDevice device("clock.frozen = 1\n");
  int calls = 0;
  int id = WinceClockAddListener(&CountCall, &calls);
  WinceClockAdvance(10);
  WinceClockSetUtc(0);
  // One call for the advance and one for setting the time; after removal the count stays at 2.
  CHECK(calls == 2);
  WinceClockRemoveListener(id);
  WinceClockAdvance(10);
  CHECK(calls == 2);
}

TEST_CASE("a process without a device ends with a clear message") {
  ChildResult child = RunInChild([] {
    unsetenv("WINCE_ROOT");
    // The root may already be cached from the parent; without the reset the missing variable would
    // not be noticed.
    WinceResetProcessState();
    WinceDeviceRoot();
  });
  CHECK(child.exit_code == 2);
  CHECK(child.stderr_text.find("WINCE_ROOT") != std::string::npos);
}
