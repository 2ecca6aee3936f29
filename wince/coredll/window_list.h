// The device-wide list of top-level windows: one small file per window in the
// state folder, so that every process of the device can find and address the
// top-level windows of the others.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "wince_types.h"

// A process of the device: its host id and its start time, which together
// tell it from a later process that got the same id.
struct WinceProcessId {
  pid_t pid = 0;
  unsigned long long start = 0;
};
WinceProcessId WinceCurrentProcess();
bool WinceProcessAlive(const WinceProcessId& process);

struct WinceListedWindow {
  HWND handle = nullptr;
  std::u16string class_name;
  std::u16string title;
  WinceProcessId process;
  DWORD thread = 0;
  DWORD style = 0;
  DWORD ex_style = 0;
};

// Adds the calling process's top-level window to the list; answers the
// entry's host path, which removes it again (and needs no device root then:
// windows may outlive a test's device).
std::string WinceListWindow(const WinceListedWindow& window);
void WinceUnlistWindow(const std::string& entry);
// A listed window whose process still runs (entries of dead processes are
// ignored and removed).
bool WinceLookupListedWindow(HWND window, WinceListedWindow* found);
// Every listed window of live processes, the most recently created first.
std::vector<WinceListedWindow> WinceListedWindows();
