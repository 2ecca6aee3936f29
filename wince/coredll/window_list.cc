// The device-wide window list (see window_list.h). Entries are written whole
// (a temporary file renamed into place), so readers never see half of one.
#include "wince/coredll/window_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

namespace {

// Keeps one small text file per top-level window, which any process of the device can read without
// a lock. WinceListWindow writes an entry and answers its path, which WinceUnlistWindow later
// takes to delete it. Single lookups and the full listing both go through ReadLiveEntry, which
// compares the recorded process id and start time with the running process. Entries left by a
// process that was killed are thus deleted by whoever next reads them.
std::string ListFolder() { return WinceStateDir() + "/windows"; }

// The handle is padded to eight lowercase hex digits, so 0x1a gives "/0000001a".
// WinceListedWindows accepts only names of this form, so the two must change together.
std::string EntryPath(uintptr_t handle) {
  char name[32];
  std::snprintf(name, sizeof name, "/%08lx", static_cast<unsigned long>(handle));
  return ListFolder() + name;
}

// Texts are kept on one line each: backslash and line breaks escaped.
std::string Escape(const std::u16string& text) {
  std::string out;
  // Working on UTF-8 bytes is enough, as no byte of a multibyte character equals a backslash or
  // line break. The backslash must be doubled too, or a title holding a backslash and an "n" would
  // come back as a line break.
  for (char c : WinceToUtf8(text.c_str(), static_cast<int>(text.size()))) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses Escape: after a backslash, "n" becomes a line break and any other character stands for
// itself. A lone backslash at the end is kept.
std::u16string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i];
    } else {
      out += text[i];
    }
  }
  return WinceToUtf16(out);
}

// The start time (field 22 of /proc/<pid>/stat) and the state letter of a
// host process; false when there is no such process.
bool ReadProcessStat(pid_t pid, unsigned long long* start, char* state) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces and parentheses, so the fields are
  // counted from the last one.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // The text after ')' begins with field 3, the state.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 3) *state = field[0];
    if (i == 22) {
      *start = std::strtoull(field.c_str(), nullptr, 10);
      return true;
    }
  }
  return false;
}

bool ReadEntry(const std::string& path, uintptr_t handle, WinceListedWindow* out) {
  std::ifstream in(path);
  if (!in) return false;
  WinceListedWindow w;
  w.handle = reinterpret_cast<HWND>(handle);
  std::string line;
  int fields = 0;
  while (std::getline(in, line)) {
    // The line is split at the first "=", so a title may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // Each line is counted in advance and taken back for an unknown key. Extra keys therefore do
    // no harm, while an entry with fewer than seven known lines is refused and leaves the caller's
    // record untouched.
    ++fields;
    if (key == "class") {
      w.class_name = Unescape(value);
    } else if (key == "title") {
      w.title = Unescape(value);
    } else if (key == "pid") {
      w.process.pid = static_cast<pid_t>(std::atol(value.c_str()));
    } else if (key == "start") {
      w.process.start = std::strtoull(value.c_str(), nullptr, 10);
    } else if (key == "thread") {
      w.thread = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "style") {
      // Both styles are written with %x and so read in base 16, unlike the decimal numbers above.
      w.style = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 16));
    } else if (key == "ex_style") {
      w.ex_style = static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 16));
    } else {
      --fields;
    }
  }
  if (fields < 7) return false;
  *out = w;
  return true;
}

// Reads the entry of a live process; an entry of a dead one is removed.
bool ReadLiveEntry(uintptr_t handle, WinceListedWindow* out) {
  std::string path = EntryPath(handle);
  if (!ReadEntry(path, handle, out)) return false;
  if (WinceProcessAlive(out->process)) return true;
  unlink(path.c_str());
  return false;
}

}  // namespace

WinceProcessId WinceCurrentProcess() {
  // Looked up anew after a fork: the child is another process.
  static thread_local WinceProcessId cached;
  pid_t pid = getpid();
  // A forked child inherits the cached value, but its getpid() differs, which forces a new lookup.
  // Without that it would pass for its parent.
  if (cached.pid != pid) {
    char state = 0;
    cached = WinceProcessId{pid, 0};
    ReadProcessStat(pid, &cached.start, &state);
  }
  return cached;
}

bool WinceProcessAlive(const WinceProcessId& process) {
  // A default record has pid 0 and counts as not alive.
  if (process.pid <= 0) return false;
  unsigned long long start = 0;
  char state = 0;
  if (!ReadProcessStat(process.pid, &start, &state)) return false;
  // A process that has ended but is not yet reaped is no longer a peer.
  return start == process.start && state != 'Z' && state != 'X';
}

std::string WinceListWindow(const WinceListedWindow& window) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(window.handle);
  mkdir(ListFolder().c_str(), 0755);
  std::string path = EntryPath(handle);
  // The process id keeps two writers from sharing a temporary file. The longer name also fails the
  // eight-character test in WinceListedWindows, so an unfinished entry is not listed.
  std::string temporary = path + ".new." + std::to_string(getpid());
  {
    // The inner scope closes the stream, and so flushes it, before the rename makes the entry
    // visible.
    std::ofstream out(temporary, std::ios::trunc);
    char styles[64];
    std::snprintf(styles, sizeof styles, "style=%x\nex_style=%x\n", window.style, window.ex_style);
    out << "class=" << Escape(window.class_name) << "\ntitle=" << Escape(window.title)
        << "\npid=" << window.process.pid << "\nstart=" << window.process.start << "\nthread=" << window.thread
        << "\n"
        << styles;
  }
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return path;
  unlink(temporary.c_str());
  // The empty path tells the caller that nothing was listed, and WinceUnlistWindow ignores it.
  return std::string();
}

void WinceUnlistWindow(const std::string& entry) {
  if (!entry.empty()) unlink(entry.c_str());
}

bool WinceLookupListedWindow(HWND window, WinceListedWindow* found) {
  uintptr_t handle = reinterpret_cast<uintptr_t>(window);
  // File names hold 32-bit handles, so null and larger values are refused without touching the
  // disk.
  if (handle == 0 || handle > 0xFFFFFFFFu) return false;
  return ReadLiveEntry(handle, found);
}

std::vector<WinceListedWindow> WinceListedWindows() {
  std::vector<uintptr_t> handles;
  if (DIR* dir = opendir(ListFolder().c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.size() != 8 || name.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
      handles.push_back(static_cast<uintptr_t>(std::strtoul(name.c_str(), nullptr, 16)));
    }
    closedir(dir);
  }
  // Sorting through reverse iterators gives descending order: 10, 30, 20 becomes 30, 20, 10.
  // Newest first therefore rests on later windows having larger handles.
  std::sort(handles.rbegin(), handles.rend());
  std::vector<WinceListedWindow> out;
  for (uintptr_t handle : handles) {
    WinceListedWindow w;
    if (ReadLiveEntry(handle, &w)) out.push_back(w);
  }
  return out;
}
