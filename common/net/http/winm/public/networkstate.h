// Whether the device has a data connection (read from the registry's state
// values) and the hold count that decides whether the network may be used.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "windows.h"

class WinmClock;

// Bits of the DWORD "Status" under "System\State\Phone".
constexpr uint32_t kPhoneStatusRoaming = 0x200;
constexpr uint32_t kPhoneStatusDataCoverage = 0x1000;

class ConnectivityState {
 public:
  ConnectivityState();
  // True with the data-coverage bit of the phone status, else with a "Count"
  // other than 0 under "System\State\Connections\Desktop" or
  // "System\State\Connections\Network".
  bool HasDataConnection() const;
  // The phone status; 0 when it cannot be read.
  uint32_t ReadStatus() const;
  // The DWORD "Count" under "System\State\Connections\<connection>"; 0 when
  // absent.
  static uint32_t ReadCount(const char16_t* connection);

 private:
  HKEY root_;
  GString key_path_;
  GString value_name_;
};

// Counts holds on the network; an override lets it be used regardless.
class NetworkHold {
 public:
  // The clock is kept, not used.
  explicit NetworkHold(WinmClock* clock) : clock_(clock) {}
  NetworkHold(const NetworkHold&) = delete;
  NetworkHold& operator=(const NetworkHold&) = delete;
  virtual ~NetworkHold();
  virtual void AddHold() { ++holds_; }
  virtual void ClearHolds() { holds_ = 0; }
  virtual void ClearOverride() { override_ = false; }
  virtual void SetOverride() { override_ = true; }
  virtual bool IsFree() const { return override_ || holds_ == 0; }
  virtual bool HasOverride() const { return override_; }

 private:
  [[maybe_unused]] WinmClock* clock_;
  int32_t holds_ = 0;
  bool override_ = false;
};
