// Test support: message pumps for code that runs inside the UI thread's
// message loop, and moving the device clock for timers.
#pragma once

#include <doctest/doctest.h>

#include <cstdint>

#include "windows.h"
#include "wince_device.h"

// Dispatches what the calling thread's queue holds now (messages sent by
// other threads run inside the retrieval); answers how many messages there
// were.
inline int PumpPending() {
  int n = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

// Moves the device clock on and dispatches the timers that fell due.
inline void AdvanceAndPump(int64_t ms) {
  WinceClockAdvance(ms);
  PumpPending();
}

// Retrieves and dispatches posted messages, waiting for them, until done
// holds.
template <typename Done>
void PumpUntil(Done done) {
  MSG msg;
  while (!done()) {
    REQUIRE(GetMessageW(&msg, nullptr, 0, 0) > 0);
    DispatchMessageW(&msg);
  }
}
