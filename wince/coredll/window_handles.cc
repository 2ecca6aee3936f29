// Window handle values, unique on the device: a counter in a small shared
// file below the state folder, raised under a file lock.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "wince/coredll/window_internal.h"
#include "wince_device.h"

namespace {
// Above the special handle values (HWND_BROADCAST is 0xFFFF), below 2^31, and
// multiples of 4.
constexpr uint32_t kFirstHandle = 0x10000;
constexpr uint32_t kLastHandle = 0x7FFFFFFC;
constexpr uint32_t kHandleStep = 4;
}  // namespace

DWORD WinceAllocateWindowHandle() {
  std::string path = WinceStatePath("window-handles");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  DWORD handle = 0;
  if (flock(fd, LOCK_EX) == 0) {
    uint32_t last = 0;
    if (pread(fd, &last, sizeof last, 0) != static_cast<ssize_t>(sizeof last)) last = 0;
    uint32_t next = (last < kFirstHandle || last >= kLastHandle) ? kFirstHandle : last + kHandleStep;
    if (pwrite(fd, &next, sizeof next, 0) == static_cast<ssize_t>(sizeof next)) handle = next;
    flock(fd, LOCK_UN);
  }
  close(fd);
  return handle;
}
