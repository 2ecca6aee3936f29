// The registry's state values read for the data-connection test.
#include "common/net/http/winm/public/networkstate.h"

namespace {

// 0 when the key or value is missing or not a DWORD.
uint32_t ReadDword(HKEY root, const WCHAR* key_path, const WCHAR* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, key_path, 0, 0, &key) != ERROR_SUCCESS) return 0;
  DWORD value = 0;
  // Holds the room available going in and the bytes written coming out, which is why it is checked
  // again below.
  DWORD size = sizeof value;
  DWORD type = REG_NONE;
  LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  // Closed before the result is looked at, so a failed read does not leak the key.
  RegCloseKey(key);
  // A stored 0 and a missing value look the same to callers.
  return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

}  // namespace

ConnectivityState::ConnectivityState()
    : root_(HKEY_LOCAL_MACHINE), key_path_(GString::FromUtf8("System\\State\\Phone")),
      value_name_(GString::FromUtf8("Status")) {}

uint32_t ConnectivityState::ReadStatus() const {
  return ReadDword(root_, key_path_.GetWideString(), value_name_.GetWideString());
}

uint32_t ConnectivityState::ReadCount(const char16_t* connection) {
  GString path = GString::FromUtf8("System\\State\\Connections\\");
  path.Append(GString::FromWide(connection));
  return ReadDword(HKEY_LOCAL_MACHINE, path.GetWideString(), u"Count");
}

bool ConnectivityState::HasDataConnection() const {
  // The phone's coverage bit alone is enough, and the connection counts are then not read.
  if (ReadStatus() & kPhoneStatusDataCoverage) return true;
  // Either count above zero will do; with both missing, both read as 0 and the answer is false.
  return ReadCount(u"Desktop") != 0 || ReadCount(u"Network") != 0;
}

NetworkHold::~NetworkHold() = default;
