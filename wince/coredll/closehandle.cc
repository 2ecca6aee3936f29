// CloseHandle for every handle kind: kernel objects first, then the closers
// other modules registered.
#include "wince/coredll/closehandle.h"

#include "wince_device.h"

#include <mutex>
#include <vector>

#include "wince/coredll/kernel_object.h"
#include "wince_errors.h"
#include "wince_threads.h"

namespace {
// Closes a handle by trying the kernel objects first and then each registered closer in order of
// registration, until one claims it. An unclaimed handle fails with ERROR_INVALID_HANDLE.
std::mutex g_closers_mutex;
std::vector<WinceHandleCloser>& Closers() {
  // Built on first use, so static initialisers can register in any order.
  static auto* closers = new std::vector<WinceHandleCloser>();
  return *closers;
}
}  // namespace

void WinceAddHandleCloser(WinceHandleCloser closer) {
  std::lock_guard<std::mutex> lock(g_closers_mutex);
  Closers().push_back(closer);
}

extern "C" BOOL CloseHandle(HANDLE handle) {
  if (DWORD e = WinceFaultHit("CloseHandle")) {
    SetLastError(e);
    return FALSE;
  }
  if (WinceCloseKernelHandle(handle)) return TRUE;
  // Copied so that closers run without the mutex.
  std::vector<WinceHandleCloser> closers;
  {
    std::lock_guard<std::mutex> lock(g_closers_mutex);
    closers = Closers();
  }
  for (WinceHandleCloser closer : closers) {
    BOOL result = FALSE;
    if (closer(handle, &result)) return result;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
