// The wifi scanner: a worker thread that scans the visible access points
// through the "UIO1:" driver (or the maker's wifi library when asked to), keeps
// the latest scan and tells waiting listeners on the UI thread.
#pragma once

#include <cstdint>

#include "common/base/public/glist.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/concurrent/winm/public/thread.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "common/location/public/wifiscan.h"
#include "iphlpapi.h"
#include "windows.h"

class Mutex;
class WifiListener;
class WinmWifiInfo;

// Hears the next scan result, on the UI thread.
class WifiListenerCallback {
 public:
  virtual ~WifiListenerCallback();
  // The listener is deleted right after this returns.
  virtual void OnWifiScan(WifiListener* listener) = 0;
};

// One wait for the next scan result; owned by its caller until it waits.
class WifiListener : public GListNode {
 public:
  explicit WifiListener(WinmWifiInfo* source) : source_(source) {}
  // Fatal when already waiting; starts a scan at once.
  virtual void Wait(WifiListenerCallback* callback);
  // Stops waiting and deletes the listener.
  virtual void Cancel();
  ~WifiListener() override;

  WifiListenerCallback* callback() const { return callback_; }

 private:
  WinmWifiInfo* source_;
  WifiListenerCallback* callback_ = nullptr;
};

// Keeps an adapter powered while it is queried.
class DevicePower {
 public:
  explicit DevicePower(const GString& adapter_name);
  ~DevicePower();
  DevicePower(const DevicePower&) = delete;
  DevicePower& operator=(const DevicePower&) = delete;

  // Sets the requirement (D1, by name, forced) unless active.
  void Acquire();
  // Releases it when active.
  void Release();
  bool active() const { return active_; }

 private:
  HANDLE requirement_ = nullptr;
  bool power_down_ = false;  // never set in this program
  bool active_ = false;
  GVector<WCHAR> device_name_;  // NUL-terminated
};

// One network adapter queried through the driver.
class WlanCard {
 public:
  enum Status { kOk, kDriverNotOpened, kCallFailed };

  explicit WlanCard(const GString& adapter_name);
  virtual ~WlanCard();
  WlanCard(const WlanCard&) = delete;
  WlanCard& operator=(const WlanCard&) = delete;

  // Scans every adapter into scan and sets own_mac to the first wireless
  // adapter's address; 0 when there is none or a stop was requested.
  static int32_t EnumAdapters(GetAdaptersInfoFunction get_adapters_info, WifiScan* scan, int64_t* own_mac,
                              HANDLE stop);
  // The data part of the object's answer; false when the call failed.
  bool QueryOid(DWORD oid, GVector<uint8_t>* data);
  // Whether the adapter answers the 802.11 power-mode query.
  bool IsWifiCard();
  // Refreshes the adapter's list, waits 3000 ms on stop and reads the list
  // into scan: the number of access points now in it, 0 for a wired adapter,
  // -1 when stop was set meanwhile.
  int32_t GetBssids(WifiScan* scan, HANDLE stop);
  // The own address, 0 when the query fails.
  int64_t GetOwnMac();

  Status status() const { return status_; }
  DevicePower* power() { return &power_; }

 private:
  HANDLE OpenDriver();
  void RefreshList();

  Status status_ = kOk;
  GVector<WCHAR> adapter_name_;  // NUL-terminated
  DevicePower power_;
};

// The maker's optional wifi library "oemextdll": one process-wide table.
class HtcWlanLibrary {
 public:
  // Fatal when a table exists; null when the library is missing or does not
  // start.
  static HtcWlanLibrary* Load();
  static void Unload();
  static HtcWlanLibrary* Get();

  // The access points into scan and the own address into own_mac.
  int32_t Scan(WifiScan* scan, int64_t* own_mac);

 private:
  HtcWlanLibrary() = default;
  bool Bind();

  HMODULE module_ = nullptr;
  DWORD (*initialize_)() = nullptr;
  DWORD (*deinitialize_)() = nullptr;
  DWORD (*set_switch_)(DWORD on) = nullptr;
  DWORD (*get_switch_)(DWORD* on) = nullptr;
  DWORD (*get_current_config_)(BYTE* record, DWORD size) = nullptr;
  DWORD (*get_scan_site_info_)(BYTE* list, DWORD* size) = nullptr;
};

class WinmWifiInfo : public Runnable, public MainThreadTask {
 public:
  // Fatal without "iphlpapi". Starts the scanning thread.
  WinmWifiInfo(WinmMainThreadRunner* runner, bool use_htc, int64_t interval_ms);
  // UI thread: stops and joins the thread; fatal while a listener waits.
  ~WinmWifiInfo() override;
  WinmWifiInfo(const WinmWifiInfo&) = delete;
  WinmWifiInfo& operator=(const WinmWifiInfo&) = delete;

  // The scan loop.
  void Run(int32_t argument) override;
  // The delivery to the waiting listeners, on the UI thread.
  void Run() override;
  void AfterRun() override {}

  // Under the result lock.
  void CopyLatest(WifiScan* scan, int64_t* own_mac);
  void AddWaiting(WifiListener* listener);
  void RemoveWaiting(WifiListener* listener);

 private:
  void ScanOnce(int64_t now_ms);

  HMODULE iphlpapi_;
  GetAdaptersInfoFunction get_adapters_info_;
  HANDLE stop_;
  HANDLE wake_;
  WinmMainThreadRunner* runner_;
  WinmThreadImpl thread_;
  Mutex* result_lock_;
  bool use_htc_;
  int64_t interval_ms_;
  WifiScan latest_;
  int64_t own_mac_ = 0;
  GList waiting_;
};
