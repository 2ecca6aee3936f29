// The device's stack of top-level windows: which lies above which on the
// screen, where and whether shown. One small file in the state folder, read
// and rewritten under a file lock, so that every process clips its drawing
// against the windows of the others.
#pragma once

#include <string>
#include <vector>

#include "wince/coredll/window_list.h"

struct WinceStackedWindow {
  HWND handle = nullptr;
  WinceProcessId process;
  RECT rect{};
  bool visible = false;
  bool topmost = false;
};

enum class WinceStackMove { kKeep, kTop, kBottom };

// Adds or updates the window's entry; a new one goes to the top unless moved
// to the bottom. Topmost windows stay above the others. Answers the stack's
// host path, which removes the entry again (and needs no device root then:
// windows may outlive a test's device).
std::string WinceStackPlace(const WinceStackedWindow& window, WinceStackMove move);
// Moves a listed window (of any process) to the top of its kind.
void WinceStackRaise(HWND window);
void WinceStackRemove(const std::string& stack, HWND window);
// The windows of live processes, the topmost first.
std::vector<WinceStackedWindow> WinceStack();

// The file's lines: "handle pid start left top right bottom flags" (hex
// handle, flags 1 shown, 2 topmost). Lines that do not parse are skipped.
std::vector<WinceStackedWindow> WinceParseStack(const std::string& text);
std::string WinceFormatStack(const std::vector<WinceStackedWindow>& windows);
