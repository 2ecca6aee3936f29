// Device-wide window lookup, the desktop window, and the foreground window of
// the device with the activation messages that follow its changes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/screen.h"
#include "wince/coredll/window_internal.h"
#include "wince/coredll/window_list.h"
#include "wince/coredll/window_stack.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

// The desktop is no window of any process; its handle lies below the range
// that window handles are given from.
constexpr uintptr_t kDesktopWindow = 0xFFF0;
// So is the shell's menu bar of the desktop.
constexpr uintptr_t kDesktopMenuBar = 0xFFF4;
// How many earlier foreground windows are remembered (the most recent first):
// when the foreground window goes, the one before it is the foreground again.
constexpr size_t kHistory = 32;

std::u16string Lower(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out) c = WinceToLower(c);
  return out;
}

uintptr_t Value(HWND window) { return reinterpret_cast<uintptr_t>(window); }
HWND Handle(uintptr_t value) { return reinterpret_cast<HWND>(value); }

// The foreground history in the state folder, read and rewritten under a
// file lock so that processes change it one at a time.
class ForegroundFile {
 public:
  ForegroundFile() : fd_(open(WinceStatePath("foreground").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~ForegroundFile() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
  }
  ForegroundFile(const ForegroundFile&) = delete;
  ForegroundFile& operator=(const ForegroundFile&) = delete;

  bool ok() const { return fd_ >= 0; }

  std::vector<uintptr_t> Read() const {
    std::vector<uintptr_t> out;
    std::string text;
    char buffer[512];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd_, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      uintptr_t value = std::strtoul(text.substr(start, end - start).c_str(), nullptr, 16);
      if (value != 0) out.push_back(value);
      start = end + 1;
    }
    return out;
  }

  void Write(const std::vector<uintptr_t>& history) const {
    std::string text;
    for (size_t i = 0; i < history.size() && i < kHistory; ++i) {
      char line[24];
      std::snprintf(line, sizeof line, "%lx\n", static_cast<unsigned long>(history[i]));
      text += line;
    }
    if (ftruncate(fd_, 0) == 0) {
      ssize_t written = pwrite(fd_, text.data(), text.size(), 0);
      (void)written;
    }
  }

 private:
  int fd_;
};

// The top-level window of a window of this process, or the window itself
// (windows of other processes are all top-level).
HWND TopLevelOf(HWND window) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  for (int depth = 0; depth < 256; ++depth) {
    std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
    if (!w || w->parent == nullptr) return window;
    window = w->parent;
  }
  return window;
}

bool IsLive(uintptr_t value) {
  if (value == kDesktopWindow) return true;
  WinceListedWindow listed;
  return WinceLookupListedWindow(Handle(value), &listed);
}

HWND CurrentForeground(const ForegroundFile& file) {
  for (uintptr_t value : file.Read()) {
    if (IsLive(value)) return Handle(value);
  }
  return nullptr;
}

// With the low bit set, a handle stands for the foremost window of the
// process that owns the window: the one of its windows that was in the
// foreground last, else its newest window that may be activated, else the
// window itself.
HWND ForemostOfProcess(const ForegroundFile& file, HWND window) {
  WinceListedWindow base;
  if (!WinceLookupListedWindow(window, &base)) return window;
  for (uintptr_t value : file.Read()) {
    WinceListedWindow w;
    if (WinceLookupListedWindow(Handle(value), &w) && w.process.pid == base.process.pid) return w.handle;
  }
  for (const WinceListedWindow& w : WinceListedWindows()) {
    if (w.process.pid == base.process.pid && (w.ex_style & WS_EX_NOACTIVATE) == 0) return w.handle;
  }
  return window;
}

bool Activate(HWND requested) {
  if (DWORD e = WinceFaultHit("SetForegroundWindow")) {
    SetLastError(e);
    return false;
  }
  HWND target;
  HWND previous;
  {
    ForegroundFile file;
    if (!file.ok()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    uintptr_t value = Value(requested);
    target = (value & 1) != 0 ? ForemostOfProcess(file, Handle(value & ~uintptr_t{1})) : requested;
    target = TopLevelOf(target);
    if (!IsLive(Value(target))) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    previous = CurrentForeground(file);
    std::vector<uintptr_t> history = file.Read();
    history.erase(std::remove(history.begin(), history.end(), Value(target)), history.end());
    history.insert(history.begin(), Value(target));
    file.Write(history);
  }
  if (Value(target) != kDesktopWindow) {
    WinceStackRaise(target);
    WinceInvalidateTree(target);
  }
  // The messages go out after the file is released: their handlers may
  // change the foreground themselves.
  if (previous != target) {
    if (previous != nullptr && Value(previous) != kDesktopWindow) {
      SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(target));
    }
    if (Value(target) != kDesktopWindow) {
      SendMessageW(target, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    }
  }
  return true;
}

}  // namespace

extern "C" HWND GetDesktopWindow() { return Handle(kDesktopWindow); }

bool WinceDesktopMenuBarRect(HWND window, RECT* rect) {
  if (Value(window) != kDesktopMenuBar) return false;
  int height = static_cast<int>(WinceProfileInt("desktop.menu_bar_height", 0));
  if (height <= 0) return false;
  int screen_height = WinceScreenHeight();
  *rect = RECT{0, screen_height - height, WinceScreenWidth(), screen_height};
  return true;
}

HWND WinceDesktopMenuBar() {
  RECT rect;
  return WinceDesktopMenuBarRect(Handle(kDesktopMenuBar), &rect) ? Handle(kDesktopMenuBar) : nullptr;
}

extern "C" HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name) {
  if (DWORD e = WinceFaultHit("FindWindowW")) {
    SetLastError(e);
    return nullptr;
  }
  if (class_name != nullptr && IS_INTRESOURCE(class_name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string wanted = class_name == nullptr ? u"" : Lower(class_name);
  for (const WinceListedWindow& w : WinceListedWindows()) {
    if (class_name != nullptr && Lower(w.class_name) != wanted) continue;
    if (window_name != nullptr && w.title != window_name) continue;
    return w.handle;
  }
  return nullptr;
}

extern "C" HWND GetForegroundWindow() {
  ForegroundFile file;
  return file.ok() ? CurrentForeground(file) : nullptr;
}

extern "C" BOOL SetForegroundWindow(HWND window) { return Activate(window) ? TRUE : FALSE; }

extern "C" BOOL BringWindowToTop(HWND window) {
  if (window != GetDesktopWindow()) {
    bool child = false;
    {
      std::lock_guard<std::mutex> lock(WinceKernelMutex());
      std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
      child = w && w->parent != nullptr;
    }
    // A child window comes to the top among its siblings only.
    if (child) return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if ((Value(window) & 1) != 0) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Activate(window) ? TRUE : FALSE;
}
