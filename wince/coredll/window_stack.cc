// The device's stack of top-level windows (see window_stack.h).
#include "wince/coredll/window_stack.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wince_device.h"

namespace {

// Keeps the order of the device's top-level windows in one text file, a line per window with the
// uppermost first. Each change builds a StackFile, which locks the file, then reads the whole
// list, edits it in memory and writes it back before the lock goes. Write also keeps topmost
// windows above the others, so callers may insert at either end without checking. These two flags
// are added into the last number of a line: a visible topmost window has 3.
constexpr unsigned kVisible = 1;
constexpr unsigned kTopmost = 2;

std::string StackPath() { return WinceStatePath("window-stack"); }

// Holds an exclusive lock for as long as it lives, so a read, an edit and a write form one step
// for other processes and threads. The lock belongs to this one opening of the file: a second
// StackFile on the same path, made while the first lives in the same thread, would wait forever.
class StackFile {
 public:
  // When the file cannot be opened, the object still works as an empty stack: Read gives no
  // windows and Write does nothing.
  explicit StackFile(const std::string& path = StackPath())
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~StackFile() {
    if (fd_ < 0) return;
    // A child forked meanwhile shares the lock through its copy of the descriptor. Closing alone
    // would leave it held until the child closed its copy too.
    flock(fd_, LOCK_UN);
    close(fd_);
  }
  StackFile(const StackFile&) = delete;
  StackFile& operator=(const StackFile&) = delete;

  std::vector<WinceStackedWindow> Read() const {
    if (fd_ < 0) return {};
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd_, buffer, sizeof buffer, at)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return WinceParseStack(text);
  }

  void Write(std::vector<WinceStackedWindow> windows) const {
    if (fd_ < 0) return;
    // The order within each group is kept. Normal A, topmost B, normal C becomes B, A, C, so a
    // normal window put at the front lands just below the topmost ones.
    std::stable_partition(windows.begin(), windows.end(), [](const WinceStackedWindow& w) { return w.topmost; });
    std::string text = WinceFormatStack(windows);
    // The old text is cut off first, or a shorter list would leave the end of the previous one
    // behind it.
    if (ftruncate(fd_, 0) == 0) {
      ssize_t written = pwrite(fd_, text.data(), text.size(), 0);
      (void)written;
    }
  }

 private:
  int fd_;
};

std::vector<WinceStackedWindow>::iterator Find(std::vector<WinceStackedWindow>* windows, HWND handle) {
  return std::find_if(windows->begin(), windows->end(),
                      [handle](const WinceStackedWindow& w) { return w.handle == handle; });
}

// Drops the entries of processes that have ended.
void DropEnded(std::vector<WinceStackedWindow>* windows) {
  WinceProcessId self = WinceCurrentProcess();
  windows->erase(std::remove_if(windows->begin(), windows->end(),
                                [&self](const WinceStackedWindow& w) {
                                  // This process's own entries are kept on the pid alone, which
                                  // spares a look into /proc.
                                  return w.process.pid != self.pid && !WinceProcessAlive(w.process);
                                }),
                 windows->end());
}

}  // namespace

std::vector<WinceStackedWindow> WinceParseStack(const std::string& text) {
  std::vector<WinceStackedWindow> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break is still read.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // strtoull rather than sscanf: a number out of range is well defined.
    unsigned long long fields[8];
    const char* at = line.c_str();
    int count = 0;
    for (; count < 8; ++count) {
      char* next = nullptr;
      // The handle is hex, the process's start time unsigned.
      fields[count] = count == 0   ? std::strtoull(at, &next, 16)
                      : count == 2 ? std::strtoull(at, &next, 10)
                                   : static_cast<unsigned long long>(std::strtoll(at, &next, 10));
      // No number could be read here. The count stays below 8 and the line is skipped, while the
      // lines after it are still parsed.
      if (next == at) break;
      at = next;
    }
    if (count != 8 || fields[0] == 0 || fields[0] > 0xFFFFFFFFull) continue;
    // Signed values pass through the unsigned array and back: a left side of -5 is held as 2^64 -
    // 5, and the cast makes it -5 again.
    auto side = [&fields](int i) { return static_cast<LONG>(static_cast<long long>(fields[i])); };
    WinceStackedWindow w;
    w.handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(fields[0]));
    w.process = WinceProcessId{static_cast<pid_t>(static_cast<long long>(fields[1])), fields[2]};
    w.rect = RECT{side(3), side(4), side(5), side(6)};
    w.visible = (fields[7] & kVisible) != 0;
    w.topmost = (fields[7] & kTopmost) != 0;
    out.push_back(w);
  }
  return out;
}

std::string WinceFormatStack(const std::vector<WinceStackedWindow>& windows) {
  std::string text;
  for (const WinceStackedWindow& w : windows) {
    char line[160];
    std::snprintf(line, sizeof line, "%lx %lld %llu %ld %ld %ld %ld %u\n",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(w.handle)),
                  static_cast<long long>(w.process.pid), w.process.start, static_cast<long>(w.rect.left),
                  static_cast<long>(w.rect.top), static_cast<long>(w.rect.right), static_cast<long>(w.rect.bottom),
                  (w.visible ? kVisible : 0) | (w.topmost ? kTopmost : 0));
    text += line;
  }
  return text;
}

std::string WinceStackPlace(const WinceStackedWindow& window, WinceStackMove move) {
  std::string path = StackPath();
  StackFile file(path);
  std::vector<WinceStackedWindow> windows = file.Read();
  // Entries of processes that ended without removing theirs go here.
  DropEnded(&windows);
  auto it = Find(&windows, window.handle);
  bool known = it != windows.end();
  // A known window keeps its place and only its record is replaced. With kKeep an unknown window
  // has no place to keep, so it goes to the front like a raised one.
  if (known && move == WinceStackMove::kKeep) {
    *it = window;
  } else {
    if (known) windows.erase(it);
    if (move == WinceStackMove::kBottom) {
      windows.push_back(window);
    } else {
      windows.insert(windows.begin(), window);
    }
  }
  file.Write(std::move(windows));
  // The caller can hand this path to WinceStackRemove, which then edits the same file even if the
  // device root has changed since.
  return path;
}

void WinceStackRaise(HWND window) {
  StackFile file;
  std::vector<WinceStackedWindow> windows = file.Read();
  auto it = Find(&windows, window);
  if (it == windows.end()) return;
  // Copied first, because erasing invalidates the iterator.
  WinceStackedWindow raised = *it;
  windows.erase(it);
  windows.insert(windows.begin(), raised);
  file.Write(std::move(windows));
}

void WinceStackRemove(const std::string& stack, HWND window) {
  if (stack.empty()) return;
  StackFile file(stack);
  std::vector<WinceStackedWindow> windows = file.Read();
  auto it = Find(&windows, window);
  if (it == windows.end()) return;
  windows.erase(it);
  file.Write(std::move(windows));
}

std::vector<WinceStackedWindow> WinceStack() {
  std::vector<WinceStackedWindow> windows;
  {
    // The lock is held only for the read, not while DropEnded checks the processes. Ended entries
    // are dropped from the answer alone and stay in the file until the next WinceStackPlace.
    StackFile file;
    windows = file.Read();
  }
  DropEnded(&windows);
  return windows;
}
