// Registry access: the types that name a key or a value, the operations on
// them, the editor through which the services reach the settings, the
// enumerator of subkeys and the fixed locations of other components' keys.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/iterator.h"
#include "windows.h"

struct RegistryKey {
  RegistryKey(HKEY root_key, const GString& key_path) : root(root_key), path(key_path) {}
  HKEY root;
  GString path;
};

// An empty value name addresses the key's default value. Every operation
// opens and closes its key; failures answer false and leave outputs as they
// were.
struct RegistryLocation {
  RegistryLocation(HKEY root_key, const GString& key_path, const GString& name = GString())
      : root(root_key), path(key_path), value_name(name) {}
  RegistryKey Key() const { return RegistryKey(root, path); }

  // The whole value, whatever its size and stored type; bytes ends with the
  // value's size. error (may be null) receives the system's result, so that
  // callers can tell a missing value (ERROR_FILE_NOT_FOUND) from a failed read.
  static bool ReadRaw(HKEY root, const GString& path, const GString& value_name, DWORD type,
                      GVector<uint8_t>* bytes, LONG* error = nullptr);
  // Creates the key when needed.
  static bool WriteRaw(HKEY root, const GString& path, const GString& value_name, DWORD type,
                       const GVector<uint8_t>& bytes);
  // The bytes as UTF-16 text, trailing NUL units dropped.
  static bool ReadString(const RegistryLocation& location, GString* out);
  // Needs at least 4 bytes.
  static bool ReadDword(const RegistryLocation& location, uint32_t* out);
  // REG_SZ with the terminating NUL.
  static bool WriteString(const RegistryLocation& location, const GString& text);
  static bool WriteDword(const RegistryLocation& location, uint32_t value);
  // The count is 0 when the query fails.
  static bool GetSubkeyCount(const RegistryKey& key, int* count);

  HKEY root;
  GString path;
  GString value_name;
};

// The subkeys of one key, each as {root, path\name}; holds the key open until
// destroyed. A key that cannot be opened yields nothing.
class RegistryKeyIterator : public Iterator<RegistryKey> {
 public:
  // Positioned on the first subkey.
  explicit RegistryKeyIterator(const RegistryKey& key);
  ~RegistryKeyIterator() override;
  RegistryKeyIterator(const RegistryKeyIterator&) = delete;
  RegistryKeyIterator& operator=(const RegistryKeyIterator&) = delete;

  void Next() override;
  RegistryKey GetCurrent() const override { return current_; }
  bool HasCurrent() const override { return has_current_; }

 private:
  bool has_current_ = false;
  HKEY key_ = nullptr;
  HKEY root_;
  GString path_;
  RegistryKey current_;
  int32_t index_ = -1;
};

class RegistryEditor {
 public:
  virtual ~RegistryEditor() {}
  // The settings root, HKEY_LOCAL_MACHINE "SOFTWARE\Ombrix".
  virtual RegistryKey GetRoot() = 0;
  virtual bool ReadString(const RegistryLocation& location, GString* out) = 0;
  virtual bool ReadDword(const RegistryLocation& location, uint32_t* out) = 0;
  virtual bool ReadBinary(const RegistryLocation& location, GVector<uint8_t>* out) = 0;
  // Writes only over an existing, readable value; false otherwise.
  virtual bool WriteStringIfPresent(const RegistryLocation& location, const GString& text) = 0;
  virtual bool WriteString(const RegistryLocation& location, const GString& text) = 0;
  virtual bool WriteDword(const RegistryLocation& location, uint32_t value) = 0;
  virtual bool WriteBinary(const RegistryLocation& location, const GVector<uint8_t>& bytes) = 0;
  // Deletes the location's key with everything below it.
  virtual bool DeleteKey(const RegistryLocation& location) = 0;
  virtual bool HasSubkeys(const RegistryKey& key, bool* out) = 0;
  virtual bool GetSubkeyCount(const RegistryKey& key, int* count) = 0;
  // The caller owns the iterator.
  virtual RegistryKeyIterator* EnumerateSubkeys(const RegistryKey& key) = 0;
};

class WinmRegistryEditor : public RegistryEditor {
 public:
  RegistryKey GetRoot() override;
  bool ReadString(const RegistryLocation& location, GString* out) override;
  bool ReadDword(const RegistryLocation& location, uint32_t* out) override;
  bool ReadBinary(const RegistryLocation& location, GVector<uint8_t>* out) override;
  bool WriteStringIfPresent(const RegistryLocation& location, const GString& text) override;
  bool WriteString(const RegistryLocation& location, const GString& text) override;
  bool WriteDword(const RegistryLocation& location, uint32_t value) override;
  bool WriteBinary(const RegistryLocation& location, const GVector<uint8_t>& bytes) override;
  bool DeleteKey(const RegistryLocation& location) override;
  bool HasSubkeys(const RegistryKey& key, bool* out) override;
  bool GetSubkeyCount(const RegistryKey& key, int* count) override;
  RegistryKeyIterator* EnumerateSubkeys(const RegistryKey& key) override;
};

// Keys of other components that the system reads or writes.
RegistryLocation GetNotificationOptionsLocation();
RegistryLocation GetHomeLayerCustomPageLocation(const GString& name);
RegistryLocation GetHomeLayerCondensedPageLocation(const GString& name);
RegistryLocation GetHomeLayerLocation(const GString& name);
RegistryKey GetTodayItemsLocation();
