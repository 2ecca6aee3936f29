// The wifi scanner: the scan loop, the adapter queries through "UIO1:", the
// adapters' power requirements and the maker's optional wifi library.
#include "common/location/winm/public/winmwifiinfo.h"

#include <cstddef>
#include <cstring>

#include "common/base/public/logging.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/location/winm/internal/radioanswers.h"
#include "common/net/http/winm/internal/mutexlock.h"
#include "ndisuio.h"

namespace {

constexpr char16_t kAdapterPowerClass[] = u"{98C5250D-C29A-4985-AE5F-AFE5367E5006}\\";
constexpr ULONG kPowerFlags = POWER_NAME | POWER_FORCE;
constexpr DWORD kQueryBufferBytes = 8192;
constexpr DWORD kLargeQueryBufferBytes = 0x8000;
// Time given to the card between the request for a new scan and the reading of its list.
constexpr DWORD kListRefreshWaitMs = 3000;
// The answer's data starts here within the same buffer that carried the query, so a returned size
// counts this header as well.
constexpr DWORD kQueryDataOffset = offsetof(NDISUIO_QUERY_OID, Data);

// A NUL-terminated copy of text's UTF-16 units.
GVector<WCHAR> WideWithNul(const GString& text) {
  // One unit more than the text: two characters give three units, the last being the NUL. Callers
  // that join strings have to leave that unit out.
  GVector<WCHAR> units(text.Length() + 1);
  std::memcpy(units.data(), text.GetWideString(), sizeof(WCHAR) * text.Length());
  units[text.Length()] = 0;
  return units;
}

HANDLE OpenDriverFile() {
  return CreateFileW(NDISUIO_DEVICE_NAME, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_READONLY, nullptr);
}

}  // namespace

WifiListenerCallback::~WifiListenerCallback() = default;

// ---- WifiListener ------------------------------------------------------------

void WifiListener::Wait(WifiListenerCallback* callback) {
  KDASSERT(callback_ == nullptr, "already waiting");
  KDASSERT(callback != nullptr);
  callback_ = callback;
  source_->AddWaiting(this);
}

// Takes the listener out of the waiting list if it is there and deletes it, so the pointer is dead
// afterwards. After a delivery the scanner deletes the listener itself, so a callback must not
// cancel the one it was handed.
void WifiListener::Cancel() {
  if (IsLinked()) source_->RemoveWaiting(this);
  delete this;
}

WifiListener::~WifiListener() = default;

// ---- DevicePower -------------------------------------------------------------

DevicePower::DevicePower(const GString& adapter_name) {
  GString name = GString::FromWide(kAdapterPowerClass);
  GVector<WCHAR> prefix = WideWithNul(name);
  GVector<WCHAR> adapter = WideWithNul(adapter_name);
  // The prefix is added without its NUL and the adapter with it, which makes one terminated
  // string: the class, its backslash, then the adapter's name.
  device_name_.Append(prefix.data(), prefix.count() - 1);
  device_name_.Append(adapter.data(), adapter.count());
}

// Does nothing if the owner has already released, since Release checks active_.
DevicePower::~DevicePower() { Release(); }

void DevicePower::Acquire() {
  if (active_) return;
  // Set before the attempt and kept even if it fails. QueryOid retries a failed call only while
  // this is false, so a requirement that cannot be set does not lead to endless retries.
  active_ = true;
  requirement_ = SetPowerRequirement(device_name_.data(), D1, kPowerFlags, nullptr, 0);
  if (requirement_ == nullptr) {
    LogInfoIfEnabled("Failed to set power requirement for %S: %d", device_name_.data(), GetLastError());
    return;
  }
  LogInfoIfEnabled("Successfully set power requirement for %S", device_name_.data());
  // The state is read for the log only; nothing depends on it.
  CEDEVICE_POWER_STATE state = PwrDeviceUnspecified;
  DWORD result = GetDevicePower(device_name_.data(), kPowerFlags, &state);
  if (result == ERROR_SUCCESS) {
    LogInfoIfEnabled("Device power for %S is %d", device_name_.data(), static_cast<int>(state));
  } else {
    LogInfoIfEnabled("Failed to get power for %S: %d", device_name_.data(), result);
  }
}

void DevicePower::Release() {
  if (!active_) return;
  // The requirement is dropped before any power-down, because while it stands it holds the device
  // at D1 or better.
  if (requirement_ != nullptr) {
    ReleasePowerRequirement(requirement_);
    LogInfoIfEnabled("Released power requirement for %S", device_name_.data());
  }
  if (power_down_) {
    SetDevicePower(device_name_.data(), kPowerFlags, D4);
    LogInfoIfEnabled("Powered down %S", device_name_.data());
  }
  LogInfoIfEnabled("Released power for %S", device_name_.data());
  // Back to the initial state, so a later Acquire starts afresh.
  requirement_ = nullptr;
  power_down_ = false;
  active_ = false;
}

// ---- WlanCard ----------------------------------------------------------------

WlanCard::WlanCard(const GString& adapter_name) : adapter_name_(WideWithNul(adapter_name)), power_(adapter_name) {}

WlanCard::~WlanCard() = default;

// The caller closes the handle. On failure the status is already set, so callers can simply
// return.
HANDLE WlanCard::OpenDriver() {
  HANDLE driver = OpenDriverFile();
  if (driver == INVALID_HANDLE_VALUE) status_ = kDriverNotOpened;
  return driver;
}

// Asks the driver for one value and puts only the data after the header into data. There are at
// most three attempts, since the buffer grows once and power is requested once. On failure data is
// left as it was and status_ gives the reason.
bool WlanCard::QueryOid(DWORD oid, GVector<uint8_t>* data) {
  KDASSERT(data != nullptr);
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return false;
  GVector<uint8_t> buffer;
  buffer.ResizeZeroFill(kQueryBufferBytes);
  bool enlarged = false;
  bool succeeded = false;
  DWORD returned = 0;
  for (;;) {
    // Built anew for each attempt, because input and output share the buffer and the last attempt
    // may have overwritten or resized it.
    NDISUIO_QUERY_OID query;
    std::memset(&query, 0, sizeof query);
    query.Oid = oid;
    query.ptcDeviceName = adapter_name_.data();
    std::memcpy(buffer.data(), &query, sizeof query);
    if (DeviceIoControl(driver, IOCTL_NDISUIO_QUERY_OID_VALUE, buffer.data(), sizeof query, buffer.data(),
                        static_cast<DWORD>(buffer.count()), &returned, nullptr)) {
      // Keeps the adapter powered for the queries that follow; it has no effect if power is
      // already held. EnumAdapters releases it when it is done with the card.
      power_.Acquire();
      // A call that succeeds but returns less than the header counts as failed; otherwise the
      // subtraction below would wrap. Exactly the header gives empty data.
      succeeded = returned >= kQueryDataOffset;
      break;
    }
    const DWORD error = GetLastError();
    LogInfoIfEnabled("IOCTL_NDISUIO_QUERY_OID_VALUE failed with %d for %S", error, adapter_name_.data());
    // The first time the buffer is refused it grows from 8192 to 32768 bytes; a second refusal
    // ends the loop.
    if (error == ERROR_INVALID_USER_BUFFER && !enlarged) {
      enlarged = true;
      buffer.ResizeZeroFill(kLargeQueryBufferBytes);
    } else if (error == ERROR_GEN_FAILURE && !power_.active()) {
      power_.Acquire();
    } else {
      break;
    }
  }
  CloseHandle(driver);
  if (!succeeded) {
    status_ = kCallFailed;
    return false;
  }
  data->Resize(0);
  // For a 6-byte address the driver returns the header plus 6, and those 6 bytes are what is
  // copied.
  data->Append(buffer.data() + kQueryDataOffset, static_cast<int>(returned - kQueryDataOffset));
  status_ = kOk;
  return true;
}

// The power mode itself is not used: an adapter that answers this 802.11 query is taken for a wifi
// card. QueryOid sets status_ on every path, so the test does not see an older result.
bool WlanCard::IsWifiCard() {
  LogInfoIfEnabled("WlanCard::IsWifiCard querying power mode");
  GVector<uint8_t> mode;
  QueryOid(OID_802_11_POWER_MODE, &mode);
  LogInfoIfEnabled("WlanCard::IsWifiCard got power mode, lasterr %d", static_cast<int>(status_));
  return status_ == kOk;
}

// Only starts a scan; the results are read later with the list query. A refusal is just logged,
// and GetBssids goes on to read the list the driver has.
void WlanCard::RefreshList() {
  HANDLE driver = OpenDriver();
  if (driver == INVALID_HANDLE_VALUE) return;
  NDISUIO_SET_OID set;
  std::memset(&set, 0, sizeof set);
  set.Oid = OID_802_11_BSSID_LIST_SCAN;
  set.ptcDeviceName = adapter_name_.data();
  DWORD returned = 0;
  if (!DeviceIoControl(driver, IOCTL_NDISUIO_SET_OID_VALUE, &set, sizeof set, nullptr, 0, &returned, nullptr)) {
    LogInfoIfEnabled("refresh wifi scan list failed");
  }
  CloseHandle(driver);
}

int32_t WlanCard::GetBssids(WifiScan* scan, HANDLE stop) {
  KDASSERT(scan != nullptr);
  KDASSERT(stop != nullptr);
  RefreshList();
  // The wait gives the scan its time but ends at once on a stop request. The -1 tells EnumAdapters
  // to give up, unlike 0, which only means that this card found nothing.
  if (WaitForSingleObject(stop, kListRefreshWaitMs) == WAIT_OBJECT_0) {
    LogInfoIfEnabled("stop_requested_event received while trying to get BSSIDs");
    return -1;
  }
  // A card that no longer answers after the wait counts as having found nothing.
  if (!IsWifiCard()) return 0;
  GVector<uint8_t> list;
  // If the list cannot be read, the scan keeps what it already held.
  if (QueryOid(OID_802_11_BSSID_LIST, &list)) ReadBssidList(list.data(), static_cast<size_t>(list.count()), scan);
  LogInfoIfEnabled("WlanCard::GetBssids found %d bssids", scan->access_point_count());
  return scan->access_point_count();
}

int64_t WlanCard::GetOwnMac() {
  GVector<uint8_t> address;
  // MacToNumber gets no length, so the six bytes are checked here. Zero means unknown and lets
  // EnumAdapters ask the next card.
  if (!QueryOid(OID_802_3_PERMANENT_ADDRESS, &address) || address.count() < 6) return 0;
  return MacToNumber(address.data());
}

// The adapters' names; false when the device reports none.
static bool AdapterNames(GetAdaptersInfoFunction get_adapters_info, GVector<GString>* names) {
  ULONG size = 0;
  // The first call has no buffer and serves only to learn the size, so the overflow error is the
  // expected answer and anything else means there is nothing to list.
  if (get_adapters_info(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return false;
  GVector<uint8_t> buffer;
  buffer.ResizeZeroFill(static_cast<int>(size));
  auto* first = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (get_adapters_info(first, &size) != ERROR_SUCCESS) return false;
  // The entries are linked inside buffer, so the names are copied out before it goes away.
  for (const IP_ADAPTER_INFO* info = first; info != nullptr; info = info->Next) {
    char name[MAX_ADAPTER_NAME_LENGTH + 4];
    std::memcpy(name, info->AdapterName, sizeof name);
    // Ends the string within the copy even if the field has no NUL of its own.
    name[sizeof name - 1] = 0;
    LogInfoIfEnabled("Found wlan adapter %s", name);
    names->Append(GString::FromUtf8(name));
  }
  return names->count() > 0;
}

int32_t WlanCard::EnumAdapters(GetAdaptersInfoFunction get_adapters_info, WifiScan* scan, int64_t* own_mac,
                               HANDLE stop) {
  KDASSERT(scan != nullptr);
  KDASSERT(own_mac != nullptr);
  LogInfoIfEnabled("WlanCard::EnumAdapters");
  GVector<GString> names;
  if (!AdapterNames(get_adapters_info, &names)) {
    LogInfoIfEnabled("WlanCard::EnumAdapters - no adapters found");
    return 0;
  }
  *own_mac = 0;
  int32_t found = 0;
  // The wifi cards add to the same scan one after another, and the own address is the first one
  // that is not zero.
  for (const GString& name : names) {
    WlanCard card(name);
    if (card.IsWifiCard()) {
      LogInfoIfEnabled("WlanCard::EnumAdapters GetBssIds starting");
      const int32_t result = card.GetBssids(scan, stop);
      LogInfoIfEnabled("WlanCard::EnumAdapters GetBssIds done");
      // A stop request ends the enumeration. The return value is 0, but access points that earlier
      // cards added stay in scan.
      if (result < 0) {
        LogInfoIfEnabled("something wrong in wifi, stop making any more system calls.");
        card.power()->Release();
        return 0;
      }
      found += result;
      if (*own_mac == 0) {
        LogInfoIfEnabled("WlanCard::EnumAdapters GetOwnMacAddress starting");
        *own_mac = card.GetOwnMac();
        LogInfoIfEnabled("WlanCard::EnumAdapters GetOwnMacAddress done");
      }
    }
    // Needed for adapters that are not wifi cards too, since the query in IsWifiCard may already
    // have requested power.
    card.power()->Release();
  }
  return found;
}

// ---- HtcWlanLibrary ----------------------------------------------------------

namespace {
// Set only after binding and initialisation have succeeded, so a result from Get that is not null
// can be used for scanning.
HtcWlanLibrary* g_htc_library = nullptr;
constexpr DWORD kHtcMaxSites = 64;
constexpr DWORD kHtcConfigBytes = 32;
}  // namespace

template <typename F>
static bool BindEntry(HMODULE module, const char16_t* name, F* entry) {
  *entry = reinterpret_cast<F>(GetProcAddressW(module, name));
  return *entry != nullptr;
}

bool HtcWlanLibrary::Bind() {
  return BindEntry(module_, u"HTC_WLan_Initialize", &initialize_) &&
         BindEntry(module_, u"HTC_WLan_Deinitialize", &deinitialize_) &&
         BindEntry(module_, u"HTC_WLan_SetSwitch", &set_switch_) &&
         BindEntry(module_, u"HTC_WLan_GetSwitch", &get_switch_) &&
         BindEntry(module_, u"HTC_WLan_GetCurrentConfig", &get_current_config_) &&
         BindEntry(module_, u"HTC_WLan_GetScanSiteInfo", &get_scan_site_info_);
}

// Returns null if the library is absent, incomplete or fails to initialise; ScanOnce then goes
// through WlanCard.
HtcWlanLibrary* HtcWlanLibrary::Load() {
  KDASSERT(g_htc_library == nullptr, "the maker's wifi library is loaded");
  HMODULE module = LoadLibraryW(u"oemextdll");
  if (module == nullptr) return nullptr;
  auto* library = new HtcWlanLibrary();
  library->module_ = module;
  if (library->Bind() && library->initialize_() == 0) {
    g_htc_library = library;
    return library;
  }
  // Bind looks this entry up second, so it can be set even though a later entry was missing or
  // initialisation failed.
  if (library->deinitialize_ != nullptr) library->deinitialize_();
  FreeLibrary(module);
  delete library;
  return nullptr;
}

void HtcWlanLibrary::Unload() {
  // Makes the call harmless when Load found nothing, so the scanner's destructor need not know how
  // Load ended.
  if (g_htc_library == nullptr) return;
  // Must come before FreeLibrary, as the function lives in that module.
  g_htc_library->deinitialize_();
  FreeLibrary(g_htc_library->module_);
  delete g_htc_library;
  g_htc_library = nullptr;
}

HtcWlanLibrary* HtcWlanLibrary::Get() { return g_htc_library; }

// Scans with the maker's library, switching wifi on for the duration if it was off. Zero is
// success for these calls; if the switch cannot be read, nothing is touched and the own address
// stays as the caller set it.
int32_t HtcWlanLibrary::Scan(WifiScan* scan, int64_t* own_mac) {
  DWORD on = 0;
  if (get_switch_(&on) != 0) return 0;
  const bool was_off = on == 0;
  if (was_off) set_switch_(1);
  GVector<uint8_t> sites;
  sites.ResizeZeroFill(static_cast<int>(kHtcScanSitesHeaderBytes + kHtcMaxSites * kHtcScanSiteBytes));
  // In: the room in the buffer. Out: the size the library reports.
  DWORD size = static_cast<DWORD>(sites.count());
  if (get_scan_site_info_(sites.data(), &size) == 0) {
    uint8_t config[kHtcConfigBytes] = {};
    *own_mac = get_current_config_(config, sizeof config) == 0 ? MacToNumber(config + kHtcConfigMacOffset) : 0;
    // The smaller of the two sizes, so that a report larger than the buffer does not make the
    // reader run past its end.
    const size_t filled = size < static_cast<DWORD>(sites.count()) ? size : static_cast<size_t>(sites.count());
    ReadHtcScanSites(sites.data(), filled, scan);
  }
  // Runs after a failed site query too, so the switch goes back to off either way.
  if (was_off) set_switch_(0);
  return scan->access_point_count();
}

// ---- WinmWifiInfo ------------------------------------------------------------

WinmWifiInfo::WinmWifiInfo(WinmMainThreadRunner* runner, bool use_htc, int64_t interval_ms)
    : iphlpapi_(LoadLibraryW(u"iphlpapi")),
      get_adapters_info_(nullptr),
      stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      runner_(runner),
      thread_(this, 0),
      result_lock_(nullptr),
      use_htc_(use_htc),
      interval_ms_(interval_ms) {
  KDASSERT(iphlpapi_ != nullptr, "iphlpapi missing");
  get_adapters_info_ = reinterpret_cast<GetAdaptersInfoFunction>(GetProcAddressW(iphlpapi_, u"GetAdaptersInfo"));
  KDASSERT(get_adapters_info_ != nullptr);
  latest_.status = kWifiScanNotYet;
  latest_.time_ms = 0;
  // Loaded before the thread starts, because ScanOnce reads the library pointer without a lock.
  if (use_htc_) HtcWlanLibrary::Load();
  result_lock_ = NewMutex();
  thread_.Start();
}

WinmWifiInfo::~WinmWifiInfo() {
  // Ends the pause between scans as well as the wait for a card's list.
  SetEvent(stop_);
  thread_.Join();
  // After the join no new result can be posted, so this removes the last ones. The maker's library
  // is unloaded only now that the thread has left it.
  runner_->RemoveTasksOf(this);
  if (use_htc_) HtcWlanLibrary::Unload();
  // Listeners must be cancelled before the scanner goes: no result would reach them any more, and
  // their Cancel calls back into it.
  KDASSERT(waiting_.IsEmpty(), "a wifi listener still waits");
  delete result_lock_;
  CloseHandle(stop_);
  CloseHandle(wake_);
  FreeLibrary(iphlpapi_);
}

// Scans into local variables, as a scan can take seconds, and holds the lock only to publish. The
// result and the own address are stored together, so CopyLatest returns a matching pair.
void WinmWifiInfo::ScanOnce(int64_t now_ms) {
  WifiScan scan;
  scan.status = kWifiScanNothingFound;
  scan.time_ms = now_ms;
  int64_t own_mac = 0;
  if (HtcWlanLibrary* htc = HtcWlanLibrary::Get()) {
    htc->Scan(&scan, &own_mac);
  } else {
    WlanCard::EnumAdapters(get_adapters_info_, &scan, &own_mac, stop_);
  }
  {
    MutexLock lock(result_lock_);
    latest_.CopyFrom(scan);
    own_mac_ = own_mac;
  }
  // Posted even if nothing was found, so that waiting listeners get an answer.
  runner_->Post(this);
}

void WinmWifiInfo::Run(int32_t) {
  KDASSERT(interval_ms_ > 0, "wifi scan interval");
  WinmClock clock;
  const HANDLE handles[2] = {wake_, stop_};
  const DWORD wait_ms = static_cast<DWORD>(interval_ms_ & 0xFFFFFFFF);
  for (;;) {
    ScanOnce(clock.CurrentMillisSinceEpoch());
    // With wake_ and stop_ both set, wake_ wins as the lower index. One more scan then runs, and
    // the next wait sees stop_, which stays set.
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, wait_ms);
    if (woken == WAIT_OBJECT_0) {
      // Reset before the next scan, so a listener that joins while it runs sets the event again
      // and causes another.
      ResetEvent(wake_);
    } else if (woken != WAIT_TIMEOUT) {
      break;
    }
  }
  LogInfoIfEnabled("closing wifi thread");
}

void WinmWifiInfo::Run() {
  // Those that start waiting from a callback hear the next result, not this.
  GList hearing;
  // A node can be in one list at a time, so it is unlinked before it joins the other.
  while (!waiting_.IsEmpty()) {
    GListNode* node = waiting_.first();
    waiting_.Remove(node);
    hearing.PushBack(node);
  }
  while (!hearing.IsEmpty()) {
    auto* listener = static_cast<WifiListener*>(hearing.first());
    hearing.Remove(listener);
    KDASSERT(listener->callback() != nullptr, "a waiting wifi listener without callback");
    // The listener is already unlinked here and is deleted right after the call, so the callback
    // must not keep the pointer.
    listener->callback()->OnWifiScan(listener);
    delete listener;
  }
}

void WinmWifiInfo::CopyLatest(WifiScan* scan, int64_t* own_mac) {
  MutexLock lock(result_lock_);
  scan->CopyFrom(latest_);
  *own_mac = own_mac_;
}

// The wake-up spares a new listener the rest of the interval. waiting_ has no lock, so waiting,
// cancelling and delivery belong on one thread.
void WinmWifiInfo::AddWaiting(WifiListener* listener) {
  waiting_.PushBack(listener);
  SetEvent(wake_);
}

// The scan that AddWaiting asked for is not called off.
void WinmWifiInfo::RemoveWaiting(WifiListener* listener) { waiting_.Remove(listener); }
