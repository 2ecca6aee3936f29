// The registry calls: process-local key handles over the device's hive, the
// platform's argument and buffer protocols, and the fault table.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/registry_hive.h"
#include "wince_device.h"
#include "wince_registry.h"

namespace {

// Maps handle values to key ids in the hive; the mutex guards both the map and next. An entry
// holds just the id, so a key can be deleted while handles to it stay open. KeyCall finds that out
// at the next use, through CheckKey.
struct HandleTable {
  std::mutex mutex;
  std::map<uintptr_t, RegistryKeyId> keys;
  // Handle values are never reused within a process, not even across resets.
  uintptr_t next = 0x1000;
};
HandleTable* g_handles = new HandleTable();  // lives for the process

// Handles opened before a reset would name keys of the previous device.
void ForgetHandles() {
  std::lock_guard<std::mutex> lock(g_handles->mutex);
  // next is left as it is: a handle from before the reset then gets ERROR_INVALID_HANDLE instead
  // of naming a key opened later.
  g_handles->keys.clear();
}

// The constructor of the single instance registers the hook during static initialisation.
// g_handles is defined above it and therefore already exists.
struct RegisterReset {
  RegisterReset() { WinceAddResetHook(&ForgetHandles); }
} g_register_reset;

// Each exported call asks this first, before it checks its arguments, so an armed fault wins over
// a bad argument and leaves the outputs untouched. Zero means carry on. Only faults set the last
// error here; other failures are just returned.
LONG Fault(const char* call) {
  DWORD error = WinceFaultHit(call);
  if (error != 0) SetLastError(error);
  return static_cast<LONG>(error);
}

// The three roots bypass the table, so they need no opening and survive a reset. Anything else
// must be in the table; a null handle is not, since values start at 0x1000. The table's lock is
// released on return, before KeyCall takes the hive's lock.
LONG ResolveHandle(HKEY key, RegistryKeyId* id) {
  if (key == HKEY_CLASSES_ROOT) {
    *id = kClassesRootId;
  } else if (key == HKEY_CURRENT_USER) {
    *id = kCurrentUserId;
  } else if (key == HKEY_LOCAL_MACHINE) {
    *id = kLocalMachineId;
  } else {
    std::lock_guard<std::mutex> lock(g_handles->mutex);
    auto it = g_handles->keys.find(reinterpret_cast<uintptr_t>(key));
    if (it == g_handles->keys.end()) return ERROR_INVALID_HANDLE;
    *id = it->second;
  }
  return ERROR_SUCCESS;
}

// Gives a new value per call, even for a key that is already open: 0x1000, 0x1004, 0x1008. It is
// called while a KeyCall still holds the hive's lock, so the lock order is hive, then table. Code
// holding this mutex must not begin a transaction, or two threads could block each other.
HKEY NewHandle(RegistryKeyId id) {
  std::lock_guard<std::mutex> lock(g_handles->mutex);
  uintptr_t value = g_handles->next;
  g_handles->next += 4;
  g_handles->keys[value] = id;
  return reinterpret_cast<HKEY>(value);
}

// The names of a key path; empty components are skipped.
std::vector<std::u16string> SplitPath(LPCWSTR path) {
  // A null or empty path gives an empty list, which FindPath and CreatePath answer with the
  // starting key itself.
  std::vector<std::u16string> names;
  if (path == nullptr) return names;
  std::u16string name;
  for (const WCHAR* p = path;; ++p) {
    // The terminator counts as a separator too, so the last name is also stored. \Software\\A
    // becomes "Software" and "A".
    if (*p == u'\\' || *p == u'\0') {
      if (!name.empty()) names.push_back(name);
      name.clear();
      if (*p == u'\0') break;
    } else {
      name.push_back(*p);
    }
  }
  return names;
}

// A null name and an empty one address the same row, the key's unnamed value.
std::u16string ValueName(LPCWSTR name) { return name == nullptr ? std::u16string() : std::u16string(name); }

// Resolves the handle and begins the call's transaction on its key, which
// must still exist.
class KeyCall {
 public:
  // Stops at the first failure. With a bad handle there is no transaction at all, so hive() and a
  // successful Finish() would dereference null: callers must check status() first.
  KeyCall(HKEY key, RegistryTransaction::Mode mode) {
    status_ = ResolveHandle(key, &id_);
    if (status_ != ERROR_SUCCESS) return;
    transaction_.reset(new RegistryTransaction(mode));
    status_ = transaction_->status();
    // Checked inside the call's own transaction, so another process cannot delete the key between
    // this check and the work that follows.
    if (status_ == ERROR_SUCCESS) status_ = transaction_->CheckKey(id_);
  }
  LONG status() const { return status_; }
  RegistryKeyId id() const { return id_; }
  RegistryTransaction& hive() { return *transaction_; }
  // Commits when result is a success; otherwise rolls back and keeps it.
  LONG Finish(LONG result) { return result == ERROR_SUCCESS ? transaction_->Commit() : result; }

 private:
  RegistryKeyId id_ = 0;
  LONG status_ = ERROR_SUCCESS;
  // Null until the handle is resolved. Its destruction rolls back whatever Finish did not commit,
  // which is how the early returns undo their work.
  std::unique_ptr<RegistryTransaction> transaction_;
};

void SetIfPresent(DWORD* out, DWORD value) {
  if (out != nullptr) *out = value;
}

// The hive's tables have no column for write times, so callers get a defined zero.
void ClearTime(FILETIME* time) {
  if (time != nullptr) *time = FILETIME{0, 0};
}

// Keys have no class: an empty one, when the caller gave room for it.
LONG EmptyClass(LPWSTR class_name, DWORD* class_length) {
  if (class_name == nullptr) {
    SetIfPresent(class_length, 0);
    return ERROR_SUCCESS;
  }
  if (class_length == nullptr) return ERROR_INVALID_PARAMETER;
  // On entry the length includes the terminator, on return it does not: a caller passing 1 gets
  // back an empty string and 0.
  if (*class_length < 1) return ERROR_MORE_DATA;
  class_name[0] = u'\0';
  *class_length = 0;
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD, LPWSTR, DWORD, REGSAM,
                                struct _SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition) {
  if (LONG error = Fault("RegCreateKeyExW")) return error;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // *result is already null, so each failure from here on leaves the caller without a stale
  // handle.
  KeyCall call(key, RegistryTransaction::Mode::kWrite);
  if (call.status() != ERROR_SUCCESS) return call.status();
  RegistryKeyId found = 0;
  bool created = false;
  // Committed before a handle is made, so no handle can name a key whose creation was rolled back.
  // created is set if at least one name on the path was new: for A\B with A present and B missing,
  // the caller sees REG_CREATED_NEW_KEY.
  LONG error = call.Finish(call.hive().CreatePath(call.id(), SplitPath(sub_key), &found, &created));
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(found);
  SetIfPresent(disposition, created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY);
  return ERROR_SUCCESS;
}

extern "C" LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD, REGSAM, HKEY* result) {
  if (LONG error = Fault("RegOpenKeyExW")) return error;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyCall call(key, RegistryTransaction::Mode::kRead);
  if (call.status() != ERROR_SUCCESS) return call.status();
  RegistryKeyId found = 0;
  LONG error = call.Finish(call.hive().FindPath(call.id(), SplitPath(sub_key), &found));
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(found);
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD*, DWORD* type, BYTE* data,
                                 DWORD* size) {
  if (LONG error = Fault("RegQueryValueExW")) return error;
  // With null data the call only reports type and size; with both pointers null it merely tests
  // whether the value exists.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(key, RegistryTransaction::Mode::kRead);
  if (call.status() != ERROR_SUCCESS) return call.status();
  RegistryValue value;
  LONG error = call.Finish(call.hive().GetValue(call.id(), ValueName(value_name), &value));
  if (error != ERROR_SUCCESS) return error;
  DWORD needed = static_cast<DWORD>(value.data.size());
  SetIfPresent(type, value.type);
  // The type is already reported here. A 4-byte buffer for a 10-byte value stays untouched, and
  // *size becomes 10, so the caller can allocate and ask again.
  if (data != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && needed != 0) std::memcpy(data, value.data.data(), needed);
  SetIfPresent(size, needed);
  return ERROR_SUCCESS;
}

extern "C" LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD, DWORD type, const BYTE* data,
                               DWORD size) {
  if (LONG error = Fault("RegSetValueExW")) return error;
  // Null data with size 0 is allowed and stores an empty value. Type and bytes are stored as
  // given, with no terminator added to strings.
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  KeyCall call(key, RegistryTransaction::Mode::kWrite);
  if (call.status() != ERROR_SUCCESS) return call.status();
  return call.Finish(call.hive().SetValue(call.id(), ValueName(value_name), type, data, size));
}

extern "C" LONG RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  if (LONG error = Fault("RegDeleteValueW")) return error;
  KeyCall call(key, RegistryTransaction::Mode::kWrite);
  if (call.status() != ERROR_SUCCESS) return call.status();
  return call.Finish(call.hive().DeleteValue(call.id(), ValueName(value_name)));
}

extern "C" LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (LONG error = Fault("RegDeleteKeyW")) return error;
  if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(key, RegistryTransaction::Mode::kWrite);
  if (call.status() != ERROR_SUCCESS) return call.status();
  RegistryKeyId found = 0;
  RegistryKeyId parent = 0;
  // Lookup, checks and deletion share one write transaction, and each step runs only if the one
  // before succeeded. An empty path finds the handle's own key, which is then the one deleted.
  LONG error = call.hive().FindPath(call.id(), SplitPath(sub_key), &found);
  if (error == ERROR_SUCCESS) error = call.hive().Parent(found, &parent);
  // Roots are stored with parent 0, so an empty path on HKEY_CURRENT_USER ends here instead of
  // removing the root.
  if (error == ERROR_SUCCESS && parent == 0) error = ERROR_ACCESS_DENIED;
  // Subkeys go too. Handles to deleted keys stay in the table and answer ERROR_KEY_DELETED until
  // they are closed.
  if (error == ERROR_SUCCESS) error = call.hive().DeleteTree(found);
  return call.Finish(error);
}

extern "C" LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_length, DWORD*,
                              LPWSTR class_name, DWORD* class_length, FILETIME* last_write_time) {
  if (LONG error = Fault("RegEnumKeyExW")) return error;
  if (name == nullptr || name_length == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(key, RegistryTransaction::Mode::kRead);
  if (call.status() != ERROR_SUCCESS) return call.status();
  std::u16string subkey;
  LONG error = call.Finish(call.hive().SubkeyName(call.id(), index, &subkey));
  if (error != ERROR_SUCCESS) return error;
  // The caller's length must include the terminator: "Software" needs 9, and 8 is reported back.
  // When the buffer is too small, *name_length stays unchanged.
  if (subkey.size() + 1 > *name_length) return ERROR_MORE_DATA;
  // Done before the name is copied, so a class buffer that is too small leaves the name buffer
  // untouched.
  error = EmptyClass(class_name, class_length);
  if (error != ERROR_SUCCESS) return error;
  std::memcpy(name, subkey.c_str(), (subkey.size() + 1) * sizeof(WCHAR));
  *name_length = static_cast<DWORD>(subkey.size());
  ClearTime(last_write_time);
  return ERROR_SUCCESS;
}

extern "C" LONG RegQueryInfoKeyW(HKEY key, LPWSTR class_name, DWORD* class_length, DWORD*,
                                 DWORD* subkeys, DWORD* max_subkey_length, DWORD* max_class_length,
                                 DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                                 DWORD* security_descriptor_size, FILETIME* last_write_time) {
  if (LONG error = Fault("RegQueryInfoKeyW")) return error;
  if (class_name != nullptr && class_length == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(key, RegistryTransaction::Mode::kRead);
  if (call.status() != ERROR_SUCCESS) return call.status();
  RegistryKeyInfo info;
  LONG error = call.Finish(call.hive().Info(call.id(), &info));
  // Comes before the counts are written, so a failure over the class buffer leaves them all unset.
  if (error == ERROR_SUCCESS) error = EmptyClass(class_name, class_length);
  if (error != ERROR_SUCCESS) return error;
  SetIfPresent(subkeys, info.subkeys);
  // Name lengths are in characters without the terminator, so a buffer for RegEnumKeyExW needs one
  // more. The value length further down is in bytes.
  SetIfPresent(max_subkey_length, info.max_subkey_name);
  SetIfPresent(max_class_length, 0);
  SetIfPresent(values, info.values);
  SetIfPresent(max_value_name_length, info.max_value_name);
  SetIfPresent(max_value_length, info.max_value_data);
  SetIfPresent(security_descriptor_size, 0);
  ClearTime(last_write_time);
  return ERROR_SUCCESS;
}

extern "C" LONG RegCloseKey(HKEY key) {
  if (LONG error = Fault("RegCloseKey")) return error;
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_handles->mutex);
  // Closing a handle twice gives ERROR_INVALID_HANDLE the second time: the entry is gone and its
  // value is not handed out again.
  return g_handles->keys.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

extern "C" LONG RegFlushKey(HKEY key) {
  if (LONG error = Fault("RegFlushKey")) return error;
  KeyCall call(key, RegistryTransaction::Mode::kRead);
  if (call.status() != ERROR_SUCCESS) return call.status();
  // Nothing is left to write, since earlier calls committed their own transactions. The call only
  // verifies that the handle and its key are still valid.
  return call.Finish(ERROR_SUCCESS);
}
