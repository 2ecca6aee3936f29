// The table of kernel handles and CloseHandle, which serves every kind.
#include "wince/coredll/handles.h"

#include <map>
#include <mutex>

#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"

namespace {

std::mutex g_mutex;
// Never destroyed: handles may be closed from static destructors.
auto* g_handles = new std::map<uintptr_t, std::shared_ptr<WinceHandleObject>>();
uintptr_t g_next = 0;

// Values step by 4 from 0x1000, well clear of null and INVALID_HANDLE_VALUE.
uintptr_t KeyOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HANDLE WinceAddHandle(std::shared_ptr<WinceHandleObject> object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  uintptr_t key = 0x1000 + 4 * g_next++;
  (*g_handles)[key] = std::move(object);
  return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<WinceHandleObject> WinceFindHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles->find(KeyOf(handle));
  return it == g_handles->end() ? nullptr : it->second;
}

bool WinceRemoveHandle(HANDLE handle) {
  std::shared_ptr<WinceHandleObject> object;  // released outside the lock
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_handles->find(KeyOf(handle));
  if (it == g_handles->end()) return false;
  object = std::move(it->second);
  g_handles->erase(it);
  return true;
}

extern "C" BOOL CloseHandle(HANDLE handle) {
  DWORD e = WinceFaultHit("CloseHandle");
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  if (!WinceRemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
