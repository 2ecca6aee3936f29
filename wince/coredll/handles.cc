// The table of handles of the non-kernel kinds (files, searches, ...).
#include "wince/coredll/handles.h"

#include "wince/coredll/closehandle.h"
#include "wince/coredll/object_table.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"

namespace {

// Values step by 4 from 0x1000, well clear of null and INVALID_HANDLE_VALUE.
constexpr uintptr_t kFirstHandle = 0x1000;
// Never destroyed: handles may be closed from static destructors.
auto* g_handles = new WinceObjectTable<WinceHandleObject>(kFirstHandle, (UINTPTR_MAX - kFirstHandle) / 4);

uintptr_t KeyOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HANDLE WinceAddHandle(std::shared_ptr<WinceHandleObject> object) {
  return reinterpret_cast<HANDLE>(g_handles->Add(std::move(object)));
}

std::shared_ptr<WinceHandleObject> WinceFindHandle(HANDLE handle) { return g_handles->Find(KeyOf(handle)); }

bool WinceRemoveHandle(HANDLE handle) { return g_handles->Remove(KeyOf(handle)); }

namespace {

// CloseHandle (closehandle.cc) asks this table after the kernel objects.
bool CloseTableHandle(HANDLE handle, BOOL* result) {
  if (!WinceRemoveHandle(handle)) return false;
  *result = TRUE;
  return true;
}

struct RegisterCloser {
  RegisterCloser() { WinceAddHandleCloser(&CloseTableHandle); }
} g_register_closer;

}  // namespace
