// The table of the device's kernel handles (files and searches; threads,
// events and the like add their own kinds). Shared plumbing of the modules.
#pragma once

#include <memory>

#include "wince_types.h"

// A kind of kernel object derives from this; its destructor releases what the
// object holds. CloseHandle removes the handle from the table, and the object
// goes when the last call still using it lets go, so closing a handle while
// another thread is inside a call on it is safe.
class WinceHandleObject {
 public:
  virtual ~WinceHandleObject() = default;
};

// A new handle for the object; handle values are never reused in a process.
HANDLE WinceAddHandle(std::shared_ptr<WinceHandleObject> object);
// The object of an open handle, or null.
std::shared_ptr<WinceHandleObject> WinceFindHandle(HANDLE handle);
// The object when the handle is open and of kind T, or null.
template <class T>
std::shared_ptr<T> WinceFindHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(WinceFindHandle(handle));
}
// Removes an open handle (of kind T when given); false when there is none.
bool WinceRemoveHandle(HANDLE handle);
template <class T>
bool WinceRemoveHandleOf(HANDLE handle) {
  return WinceFindHandleOf<T>(handle) != nullptr && WinceRemoveHandle(handle);
}
