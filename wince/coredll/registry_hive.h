// The device's registry hive: one SQLite database in the state folder, shared
// by every process of the device. Each platform call runs as one transaction.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "wince_types.h"

struct sqlite3;

// Row id of a key. Ids are never reused, so a handle to a deleted key can
// never reach a key created later.
typedef int64_t RegistryKeyId;
constexpr RegistryKeyId kClassesRootId = 1;
constexpr RegistryKeyId kCurrentUserId = 2;
constexpr RegistryKeyId kLocalMachineId = 3;

struct RegistryValue {
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKeyInfo {
  DWORD subkeys = 0;
  DWORD max_subkey_name = 0;  // characters
  DWORD values = 0;
  DWORD max_value_name = 0;  // characters
  DWORD max_value_data = 0;  // bytes
};

// One call's transaction. Holds the process's hive lock for its lifetime;
// rolls back unless committed. Names are compared through their case-folded
// copies. Every operation returns ERROR_SUCCESS or a platform error code.
class RegistryTransaction {
 public:
  enum class Mode { kRead, kWrite };
  explicit RegistryTransaction(Mode mode);
  ~RegistryTransaction();
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;

  // ERROR_SUCCESS when the transaction began.
  LONG status() const { return status_; }
  LONG Commit();

  // ERROR_KEY_DELETED when the key no longer exists.
  LONG CheckKey(RegistryKeyId key);
  // The key reached from key through the names; ERROR_FILE_NOT_FOUND when one
  // is missing.
  LONG FindPath(RegistryKeyId key, const std::vector<std::u16string>& names, RegistryKeyId* found);
  // As FindPath, creating the missing keys; *created tells whether any was.
  LONG CreatePath(RegistryKeyId key, const std::vector<std::u16string>& names, RegistryKeyId* found,
                  bool* created);
  // Removes the key, its subkeys and all their values.
  LONG DeleteTree(RegistryKeyId key);
  // The parent of the key; 0 for a root.
  LONG Parent(RegistryKeyId key, RegistryKeyId* parent);

  LONG GetValue(RegistryKeyId key, const std::u16string& name, RegistryValue* value);
  LONG SetValue(RegistryKeyId key, const std::u16string& name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(RegistryKeyId key, const std::u16string& name);

  // The name of the index-th subkey in creation order; ERROR_NO_MORE_ITEMS
  // past the last.
  LONG SubkeyName(RegistryKeyId key, DWORD index, std::u16string* name);
  LONG Info(RegistryKeyId key, RegistryKeyInfo* info);

 private:
  std::unique_lock<std::mutex> lock_;
  sqlite3* db_ = nullptr;
  LONG status_ = 0;
  bool open_ = false;
};

// Closes this process's connection to the hive (the next call opens the hive
// of the current device root).
void CloseRegistryHive();
