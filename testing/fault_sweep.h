// Fault sweeps for the stores: a scenario is run once cleanly to count the
// file calls it makes, then again with each of those calls failing in turn
// (once each), with each write cut short, and on a full disk; after every
// run a check reopens the files without faults and says what it finds.
#pragma once

#include <functional>

struct FaultSweep {
  // Puts the files back as the scenario expects to find them.
  std::function<void()> prepare;
  // The change under test; it may fail, but must neither crash nor lose more
  // than the record it changes.
  std::function<void()> scenario;
  // Reopens without faults and checks what was kept.
  std::function<void()> check;
};

// Runs the sweep; answers how many runs had a fault armed.
int RunFaultSweep(const FaultSweep& sweep);
