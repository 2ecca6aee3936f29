// The table of armed faults: every fallible platform call asks it first.
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

namespace {

// A fault armed once leaves the table when it fires; a persistent one stays with fired set and
// answers each later call.
struct Fault {
  int remaining = 0;  // calls until it fires; counts down to 1
  DWORD error = 0;
  bool persistent = false;
  bool fired = false;
};

// Clearing faults leaves counts alone; only a reset starts them again from zero.
struct FaultTable {
  bool profile_read = false;
  std::map<std::string, Fault> armed;
  std::map<std::string, int> counts;
};

std::mutex g_mutex;
FaultTable* g_table = new FaultTable();  // lives for the process

// Also clears profile_read, so the next WinceFaultHit arms the profile's faults again.
void ResetFaults() {
  std::lock_guard<std::mutex> lock(g_mutex);
  *g_table = FaultTable();
}

struct RegisterReset {
  RegisterReset() { WinceAddResetHook(&ResetFaults); }
} g_register_reset;

// Called with g_mutex held. Arming a call again replaces its fault and restarts the countdown; an
// nth below 1 means the next call.
void ArmLocked(const std::string& call, int nth, DWORD error, bool persistent) {
  Fault f;
  f.remaining = nth < 1 ? 1 : nth;
  f.error = error;
  f.persistent = persistent;
  g_table->armed[call] = f;
}

void LoadProfileFaults() {
  // Read outside the table lock: the profile has its own.
  bool need;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    need = !g_table->profile_read;
    // Set before the file is read: later edits of the profile arm nothing until a reset.
    g_table->profile_read = true;
  }
  // Without a device there are no profile faults; asking for the root here would end the process.
  if (!need || std::getenv("WINCE_ROOT") == nullptr) return;
  // Profile lines: fault.<Call> = <nth> <error> [once|always]
  std::string text;
  {
    FILE* f = std::fopen((WinceDeviceRoot() + "/device.profile").c_str(), "r");
    if (f == nullptr) return;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 6, "fault.") != 0) continue;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    // For "fault.ReadFile = 2 30" the '=' is at 15, so 15 - 0 - 6 = 9 characters give "ReadFile "
    // and the blank is cut next.
    std::string call = line.substr(start + 6, eq - start - 6);
    while (!call.empty() && (call.back() == ' ' || call.back() == '\t')) call.pop_back();
    std::istringstream rest(line.substr(eq + 1));
    int nth = 0;
    unsigned long error = 0;
    std::string mode;
    // A line without both numbers is skipped.
    if (!(rest >> nth >> error)) continue;
    rest >> mode;
    // Takes g_mutex itself, so it must not be held here.
    WinceFaultArm(call.c_str(), nth, static_cast<DWORD>(error), mode == "always");
  }
}

}  // namespace

void WinceFaultArm(const char* call, int nth, DWORD error, bool persistent) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ArmLocked(call, nth, error, persistent);
}

void WinceFaultClear(const char* call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_table->armed.erase(call);
}

void WinceFaultClearAll() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_table->armed.clear();
}

DWORD WinceFaultHit(const char* call) {
  // Before the lock, which it takes itself.
  LoadProfileFaults();
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_table->counts[call];
  auto it = g_table->armed.find(call);
  if (it == g_table->armed.end()) return 0;
  Fault& f = it->second;
  if (f.fired) return f.error;  // persistent, already firing
  // Armed with 3, the countdown goes 2, 1, 0 and the third call fails.
  if (--f.remaining > 0) return 0;
  // Copied out first, because erasing the entry ends the life of f.
  DWORD error = f.error;
  if (f.persistent) {
    f.fired = true;
  } else {
    g_table->armed.erase(it);
  }
  return error;
}

int WinceFaultCount(const char* call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_table->counts.find(call);
  return it == g_table->counts.end() ? 0 : it->second;
}
