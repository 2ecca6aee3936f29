// Registry operations over the platform's registry calls.
#include "common/platform/winm/public/winmregistryeditor.h"

#include <cstring>

namespace {

// Size of the first read; a larger value is read again whole.
DWORD InitialReadSize(DWORD type) { return type == REG_DWORD ? 4 : 2048; }

// Subkey names and key classes are at most this long (with the NUL).
const DWORD kNameBufferLength = 260;

}  // namespace

// Equals 1048576 bytes, and a value of exactly that size is still read. Beyond it ReadRaw leaves
// its loop with ERROR_MORE_DATA, so the read fails.
constexpr DWORD kMaxRegistryValueBytes = 1 << 20;

// Reads a whole value, growing the buffer as often as the platform asks. type only picks the size
// of the first read. bytes is replaced on success alone, while error, if given, receives the last
// result either way.
bool RegistryLocation::ReadRaw(HKEY root, const GString& path, const GString& value_name, DWORD type,
                               GVector<uint8_t>* bytes, LONG* error) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(root, path.GetWideString(), 0, 0, &key);
  if (result == ERROR_SUCCESS) {
    GVector<uint8_t> buffer(static_cast<int>(InitialReadSize(type)));
    DWORD size = static_cast<DWORD>(buffer.count());
    // size goes in as the buffer's capacity and comes back as the bytes stored or, with
    // ERROR_MORE_DATA, the bytes needed.
    result = RegQueryValueExW(key, value_name.GetWideString(), nullptr, nullptr, buffer.data(), &size);
    // The value may grow again between the size answer and the next read.
    while (result == ERROR_MORE_DATA) {
      // No setting of ours is near this size; a larger value is refused
      // rather than sizing memory by whatever the registry holds.
      if (size > kMaxRegistryValueBytes) break;
      // A string value of 5000 bytes fails the first read of 2048, and the second read then has
      // room for all 5000.
      buffer.Resize(static_cast<int>(size));
      result = RegQueryValueExW(key, value_name.GetWideString(), nullptr, nullptr, buffer.data(), &size);
    }
    RegCloseKey(key);
    if (result == ERROR_SUCCESS) {
      // Cuts off the unused rest, so the count tells callers how much was really stored: 10 bytes
      // read into 2048 leave a count of 10.
      buffer.Resize(static_cast<int>(size));
      bytes->Swap(&buffer);
    }
  }
  if (error != nullptr) *error = result;
  return result == ERROR_SUCCESS;
}

// Creates the key if it does not exist, so a write needs no preparation. The key is closed whether
// or not the value could be set.
bool RegistryLocation::WriteRaw(HKEY root, const GString& path, const GString& value_name, DWORD type,
                                const GVector<uint8_t>& bytes) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(root, path.GetWideString(), 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG result = RegSetValueExW(key, value_name.GetWideString(), 0, type, bytes.data(),
                               static_cast<DWORD>(bytes.count()));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool RegistryLocation::ReadString(const RegistryLocation& location, GString* out) {
  GVector<uint8_t> bytes;
  if (!ReadRaw(location.root, location.path, location.value_name, REG_SZ, &bytes)) return false;
  // A trailing odd byte is dropped: 7 bytes give 3 units.
  GVector<WCHAR> units(bytes.count() / 2);
  // An empty value has nothing to copy, and its vectors may have no storage to point to.
  if (!units.IsEmpty()) std::memcpy(units.data(), bytes.data(), static_cast<size_t>(units.count()) * 2);
  *out = GString::FromWideChars(units.data(), units.count());
  return true;
}

// Fewer than 4 stored bytes count as a failure and leave out untouched; from a longer value the
// first 4 are taken.
bool RegistryLocation::ReadDword(const RegistryLocation& location, uint32_t* out) {
  GVector<uint8_t> bytes;
  if (!ReadRaw(location.root, location.path, location.value_name, REG_DWORD, &bytes) || bytes.count() < 4) {
    return false;
  }
  std::memcpy(out, bytes.data(), 4);
  return true;
}

bool RegistryLocation::WriteString(const RegistryLocation& location, const GString& text) {
  // The extra unit stores the terminating NUL with the text, so three characters take (3 + 1) * 2
  // = 8 bytes.
  GVector<uint8_t> bytes((text.Length() + 1) * 2, reinterpret_cast<const uint8_t*>(text.GetWideString()));
  return WriteRaw(location.root, location.path, location.value_name, REG_SZ, bytes);
}

bool RegistryLocation::WriteDword(const RegistryLocation& location, uint32_t value) {
  // Stores the value in memory byte order, the same order in which ReadDword copies it back.
  GVector<uint8_t> bytes(4, reinterpret_cast<const uint8_t*>(&value));
  return WriteRaw(location.root, location.path, location.value_name, REG_DWORD, bytes);
}

bool RegistryLocation::GetSubkeyCount(const RegistryKey& key, int* count) {
  *count = 0;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(key.root, key.path.GetWideString(), 0, 0, &handle) != ERROR_SUCCESS) return false;
  WCHAR class_name[kNameBufferLength];
  DWORD class_length = kNameBufferLength;
  DWORD subkeys = 0;
  LONG result = RegQueryInfoKeyW(handle, class_name, &class_length, nullptr, &subkeys, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  // Closed before the result is tested, so a failed query does not leak the handle.
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return false;
  *count = static_cast<int>(subkeys);
  return true;
}

// Opens the key and steps to the first subkey at once, so a new iterator is either on an entry or
// finished. A key that cannot be opened looks like one without subkeys.
RegistryKeyIterator::RegistryKeyIterator(const RegistryKey& key)
    : root_(key.root), path_(key.path), current_(key.root, GString()) {
  if (RegOpenKeyExW(root_, path_.GetWideString(), 0, 0, &key_) != ERROR_SUCCESS) key_ = nullptr;
  Next();
}

RegistryKeyIterator::~RegistryKeyIterator() {
  if (key_ != nullptr) RegCloseKey(key_);
}

// Moves to the next subkey. Any enumeration error ends the walk, not only running out of entries,
// and current_ then keeps its previous value.
void RegistryKeyIterator::Next() {
  ++index_;
  WCHAR name[kNameBufferLength];
  // Holds the capacity on the way in and the name's length without the NUL on the way out, so it
  // is set anew for each call.
  DWORD length = kNameBufferLength;
  if (key_ == nullptr || RegEnumKeyExW(key_, static_cast<DWORD>(index_), name, &length, nullptr, nullptr,
                                       nullptr, nullptr) != ERROR_SUCCESS) {
    has_current_ = false;
    return;
  }
  // Starts from the parent's path each time, so names do not pile up. The result is a full path
  // below the root and can itself be enumerated.
  GString path = path_;
  path.AppendUtf8("\\");
  path.Append(GString::FromWideChars(name, static_cast<int>(length)));
  current_ = RegistryKey(root_, path);
  has_current_ = true;
}

RegistryKey WinmRegistryEditor::GetRoot() {
  return RegistryKey(HKEY_LOCAL_MACHINE, GString::FromUtf8("SOFTWARE\\Ombrix"));
}

bool WinmRegistryEditor::ReadString(const RegistryLocation& location, GString* out) {
  return RegistryLocation::ReadString(location, out);
}

bool WinmRegistryEditor::ReadDword(const RegistryLocation& location, uint32_t* out) {
  return RegistryLocation::ReadDword(location, out);
}

bool WinmRegistryEditor::ReadBinary(const RegistryLocation& location, GVector<uint8_t>* out) {
  return RegistryLocation::ReadRaw(location.root, location.path, location.value_name, REG_BINARY, out);
}

// Writes only if the value can already be read. The test comes first because WriteString would
// create a missing key; the text read is discarded.
bool WinmRegistryEditor::WriteStringIfPresent(const RegistryLocation& location, const GString& text) {
  GString present;
  return ReadString(location, &present) && WriteString(location, text);
}

bool WinmRegistryEditor::WriteString(const RegistryLocation& location, const GString& text) {
  return RegistryLocation::WriteString(location, text);
}

bool WinmRegistryEditor::WriteDword(const RegistryLocation& location, uint32_t value) {
  return RegistryLocation::WriteDword(location, value);
}

bool WinmRegistryEditor::WriteBinary(const RegistryLocation& location, const GVector<uint8_t>& bytes) {
  return RegistryLocation::WriteRaw(location.root, location.path, location.value_name, REG_BINARY, bytes);
}

// Removes the key at the location's path; the value name plays no part.
bool WinmRegistryEditor::DeleteKey(const RegistryLocation& location) {
  return RegDeleteKeyW(location.root, location.path.GetWideString()) == ERROR_SUCCESS;
}

// A failed count leaves out false, so the return value is what separates no subkeys from a key
// that could not be read.
bool WinmRegistryEditor::HasSubkeys(const RegistryKey& key, bool* out) {
  int count = 0;
  bool ok = RegistryLocation::GetSubkeyCount(key, &count);
  *out = count != 0;
  return ok;
}

bool WinmRegistryEditor::GetSubkeyCount(const RegistryKey& key, int* count) {
  return RegistryLocation::GetSubkeyCount(key, count);
}

// The caller owns the iterator, which keeps the key open until it is deleted.
RegistryKeyIterator* WinmRegistryEditor::EnumerateSubkeys(const RegistryKey& key) {
  return new RegistryKeyIterator(key);
}

namespace {

const char kHomeLayerPath[] = "Software\\Microsoft\\CHome\\OmbrixLayer";

// page is appended as it stands, so it must bring its own leading backslash, as \CustomPage1 does.
RegistryLocation HomeLayerLocation(const char* page, const GString& name) {
  GString path = GString::FromUtf8(kHomeLayerPath);
  path.AppendUtf8(page);
  return RegistryLocation(HKEY_LOCAL_MACHINE, path, name);
}

}  // namespace

RegistryLocation GetNotificationOptionsLocation() {
  return RegistryLocation(
      HKEY_CURRENT_USER,
      GString::FromUtf8("ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\"),
      GString::FromUtf8("Options"));
}

RegistryLocation GetHomeLayerCustomPageLocation(const GString& name) {
  return HomeLayerLocation("\\CustomPage1", name);
}

RegistryLocation GetHomeLayerCondensedPageLocation(const GString& name) {
  return HomeLayerLocation("\\CondensedPage", name);
}

RegistryLocation GetHomeLayerLocation(const GString& name) { return HomeLayerLocation("", name); }

// Names a key rather than a value, the form that EnumerateSubkeys and GetSubkeyCount take.
RegistryKey GetTodayItemsLocation() {
  return RegistryKey(HKEY_LOCAL_MACHINE, GString::FromUtf8("Software\\Microsoft\\Today\\Items"));
}
