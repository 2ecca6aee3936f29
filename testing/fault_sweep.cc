// RunFaultSweep over the stand-in's fault table and its disk-space profile.
#include "testing/fault_sweep.h"

#include <doctest/doctest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "wince_device.h"
#include "wince_errors.h"

namespace {

// The calls a store's files go through, with the error each fails with.
const struct {
  const char* call;
  DWORD error;
} kFileCalls[] = {
    {"CreateFileW", ERROR_SHARING_VIOLATION}, {"ReadFile", ERROR_READ_FAULT},
    {"WriteFile", ERROR_WRITE_FAULT},         {"SetFilePointer", ERROR_GEN_FAILURE},
    {"GetFileSize", ERROR_GEN_FAILURE},       {"SetEndOfFile", ERROR_GEN_FAILURE},
    {"FlushFileBuffers", ERROR_WRITE_FAULT},  {"DeleteFileW", ERROR_ACCESS_DENIED},
    {"MoveFileW", ERROR_ACCESS_DENIED},       {"GetFileAttributesW", ERROR_GEN_FAILURE},
    {"CreateDirectoryW", ERROR_ACCESS_DENIED},
};

// Bytes a short write keeps: enough for a header's fixed part and part of
// its record table, less than one block.
constexpr DWORD kShortWriteBytes = 20;

// The counts are not reset between runs, so only the difference of two such snapshots tells what a
// scenario did.
std::map<std::string, int> CountCalls() {
  std::map<std::string, int> counts;
  for (const auto& c : kFileCalls) counts[c.call] = WinceFaultCount(c.call);
  return counts;
}

std::string ReadProfile() {
  std::ifstream in(WinceDeviceRoot() + "/device.profile");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The result is the number of counted calls, plus the writes once more, plus one: a scenario with
// one CreateFileW and three WriteFile calls gives 4 + 3 + 1 = 8 runs. The clean run is not
// counted.
int RunFaultSweep(const FaultSweep& sweep) {
  sweep.prepare();
  // Taken after prepare, whose own file calls must not count as the scenario's.
  std::map<std::string, int> before = CountCalls();
  sweep.scenario();
  std::map<std::string, int> after = CountCalls();
  {
    INFO("without a fault");
    sweep.check();
  }
  int runs = 0;
  for (const auto& c : kFileCalls) {
    int made = after[c.call] - before[c.call];
    for (int nth = 1; nth <= made; ++nth) {
      INFO("call " << nth << " of " << made << " to " << std::string(c.call) << " fails");
      sweep.prepare();
      // Armed after prepare, so that the fault hits the scenario and not the setup.
      WinceFaultArm(c.call, nth, c.error, false);
      sweep.scenario();
      // Cleared before check, which must reopen the files without faults; this also drops a fault
      // that the scenario did not reach.
      WinceFaultClearAll();
      sweep.check();
      ++runs;
    }
  }
  int writes = after["WriteFile"] - before["WriteFile"];
  for (int nth = 1; nth <= writes; ++nth) {
    INFO("write " << nth << " of " << writes << " is cut short");
    sweep.prepare();
    // Here the third argument is the number of bytes kept, not an error code.
    WinceFaultArm("WriteFile.short", nth, kShortWriteBytes, false);
    sweep.scenario();
    WinceFaultClearAll();
    sweep.check();
    ++runs;
  }
  {
    INFO("the disk is full");
    sweep.prepare();
    std::string profile = ReadProfile();
    // The newline in front keeps the added setting on its own line when the profile does not end
    // with one.
    WinceWriteProfile(profile + "\ndisk.free_bytes = 0\n");
    sweep.scenario();
    WinceWriteProfile(profile);
    sweep.check();
    ++runs;
  }
  return runs;
}
