// The cell-tower reader: radio queries issued from its thread, answers read
// on the radio library's thread under the result lock, and delivery of a
// changed cell to the UI thread.
#include "common/location/winm/public/winmcellidinfo.h"

#include <atomic>
#include <cstring>

#include "common/base/public/logging.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/location/winm/internal/radioanswers.h"
#include "common/net/http/winm/internal/mutexlock.h"

namespace {

// Port passed to initialize_; the handle that comes back in radio_ is what the queries are issued
// on.
constexpr DWORD kRadioPort = 1;
constexpr DWORD kNotificationClasses = 0xC40000;
// A command counts as in flight until more than this has passed since its issue: issued at 100000,
// it is still waited for at 160000 and goes out again from 160001.
constexpr int64_t kReissueAfterMs = 60000;
constexpr DWORD kDeviceSpecificCellQuery = 3107;

// The one reader that may exist; the radio's callbacks for any other user
// data are ignored.
std::atomic<WinmCellIdInfo*> g_live_reader{nullptr};

// The pointer is stored even when the entry is missing, so a caller that ignores the return value
// can test it for null later, as IssueQueries does with dev_specific_.
template <typename F>
bool BindEntry(HMODULE module, const char16_t* name, F* entry) {
  *entry = reinterpret_cast<F>(GetProcAddressW(module, name));
  return *entry != nullptr;
}

// What a change of the serving cell is judged by (the signal is not).
bool SameCell(const CellInfo& a, const CellInfo& b) {
  // The update time and the neighbours are left out as well. HandleResult stamps the time on every
  // answer, so comparing it would turn each answer into a change and a post to the UI thread.
  return a.status == b.status && a.reserved == b.reserved && a.radio_type == b.radio_type &&
         a.operator_name.Equals(b.operator_name) && a.cell_id == b.cell_id &&
         a.location_area_code == b.location_area_code && a.mobile_network_code == b.mobile_network_code &&
         a.mobile_country_code == b.mobile_country_code;
}

}  // namespace

CellListenerCallback::~CellListenerCallback() = default;
CellListener::~CellListener() = default;

// ---- WinmCellIdInfo ----------------------------------------------------------

WinmCellIdInfo::WinmCellIdInfo(WinmMainThreadRunner* runner, HMODULE ril, bool device_specific, int64_t interval_ms)
    : runner_(runner),
      thread_(this, 0),
      result_lock_(nullptr),
      ril_(ril),
      device_specific_(device_specific),
      interval_ms_(interval_ms),
      stop_(nullptr),
      refresh_(nullptr),
      notification_(nullptr) {
  // The exchange succeeds only while the slot is null. The slot is claimed before the thread
  // starts, because the callbacks drop answers whose user data is not the live reader.
  WinmCellIdInfo* none = nullptr;
  KDASSERT(g_live_reader.compare_exchange_strong(none, this), "another cell reader is live");
  // The events are manual-reset and start unset. Run resets refresh_ and notification_ itself,
  // while stop_ stays set once signalled and so ends whichever wait the thread reaches next.
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  refresh_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  notification_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  result_lock_ = NewMutex();
  // A running reader without answers reads as partial, which tells it apart from having no reader
  // at all.
  latest_.status = kCellInfoPartial;
  const DWORD command[2] = {kDeviceSpecificCellQuery, 0};
  std::memcpy(device_specific_command_, command, sizeof device_specific_command_);
  // Started last, since Run uses the events, the lock and the command buffer at once.
  thread_.Start();
}

// The order matters: the thread is stopped and joined first, which also has it close the radio
// session, then queued deliveries to this object are removed, and only then do the events and the
// lock go.
WinmCellIdInfo::~WinmCellIdInfo() {
  SetEvent(stop_);
  thread_.Join();
  runner_->RemoveTasksOf(this);
  // A later reader must be able to start.
  g_live_reader.store(nullptr);
  CloseHandle(stop_);
  CloseHandle(refresh_);
  CloseHandle(notification_);
  delete result_lock_;
}

bool WinmCellIdInfo::BindEntries() {
  // The device-specific entry is optional, so its result is ignored. The others are required: the
  // chain stops at the first one missing, and Run then calls none of them.
  BindEntry(ril_, u"RIL_DevSpecific", &dev_specific_);
  return BindEntry(ril_, u"RIL_Initialize", &initialize_) && BindEntry(ril_, u"RIL_Deinitialize", &deinitialize_) &&
         BindEntry(ril_, u"RIL_GetCellTowerInfo", &get_cell_tower_info_) &&
         BindEntry(ril_, u"RIL_GetSignalQuality", &get_signal_quality_) &&
         BindEntry(ril_, u"RIL_GetCurrentSystemType", &get_current_system_type_) &&
         BindEntry(ril_, u"RIL_GetCurrentOperator", &get_current_operator_);
}

// Body of the reader thread. After the first round the loop feeds itself: an answer sets refresh_,
// which leads to the next round, and between rounds the thread pauses for the interval. If the
// radio stays silent, only a notification wakes it.
void WinmCellIdInfo::Run(int32_t) {
  WinmClock clock;
  // The clock lives on this thread's stack, so clock_ is valid only while Run is active and is
  // cleared on the way out.
  clock_ = &clock;
  const bool bound = BindEntries();
  if (bound) {
    // The object's own address travels as user data and comes back in both callbacks. The queries
    // need radio_, so they follow this call.
    initialize_(kRadioPort, &OnResult, &OnNotify, kNotificationClasses, reinterpret_cast<DWORD_PTR>(this), &radio_);
    IssueQueries();
  }
  const HANDLE handles[3] = {refresh_, notification_, stop_};
  const DWORD interval = static_cast<DWORD>(interval_ms_ & 0xFFFFFFFF);
  for (;;) {
    const DWORD woken = WaitForMultipleObjects(3, handles, FALSE, INFINITE);
    // Both stop_ and a failed wait end the loop.
    if (woken != WAIT_OBJECT_0 && woken != WAIT_OBJECT_0 + 1) break;
    // Reset before the round is issued, so that an answer arriving during the round sets the event
    // again and is not lost.
    ResetEvent(handles[woken - WAIT_OBJECT_0]);
    // Without the entries nothing signals the first two events, and the thread just sleeps until
    // stop_.
    if (bound) IssueQueries();
    // The pause is a wait on stop_, so shutdown does not have to sit out the interval. It also
    // catches a stop that the wait above passed over because a lower-numbered event was set too.
    if (WaitForSingleObject(stop_, interval) == WAIT_OBJECT_0) break;
  }
  if (bound) deinitialize_(radio_);
  clock_ = nullptr;
}

template <typename Send>
void WinmCellIdInfo::IssueOne(PendingCommand* pending, const char* name, int64_t now_ms, Send send) {
  // An id of 0 means nothing is in flight. A failed send leaves a negative id, which is not 0
  // either, so it too is retried only after the reissue time. Once an id is replaced, a late
  // answer to the old one matches no slot in HandleResult.
  if (pending->id != 0 && now_ms - pending->issued_ms <= kReissueAfterMs) return;
  const HRESULT id = send();
  pending->id = id;
  pending->issued_ms = now_ms;
  if (id < 0) LogWarningIfEnabled("%s had error code: %d", name, static_cast<int>(id));
}

void WinmCellIdInfo::IssueQueries() {
  const int64_t now_ms = clock_->CurrentMillisSinceEpoch();
  // Under the lock, so that an answer that comes before the id is stored
  // still finds it.
  MutexLock lock(result_lock_);
  IssueOne(&ril_get_cell_tower_info_command_id_, "ril_get_cell_tower_info_command_id_", now_ms,
           [&] { return get_cell_tower_info_(radio_); });
  // Needs both the setting and the optional entry.
  if (device_specific_ && dev_specific_ != nullptr) {
    IssueOne(&ril_dev_specific_command_id_, "ril_dev_specific_command_id_", now_ms, [&] {
      return dev_specific_(radio_, device_specific_command_, sizeof device_specific_command_);
    });
  }
  IssueOne(&ril_get_current_operator_command_id_, "ril_get_current_operator_command_id_", now_ms,
           [&] { return get_current_operator_(radio_, RIL_OPFORMAT_LONG); });
  IssueOne(&ril_get_signal_quality_command_id_, "ril_get_signal_quality_command_id_", now_ms,
           [&] { return get_signal_quality_(radio_); });
  IssueOne(&ril_get_current_system_type_command_id_, "ril_get_current_system_type_command_id_", now_ms,
           [&] { return get_current_system_type_(radio_); });
}

// Compares addresses without dereferencing, so user data left from a deleted reader can be tested
// before anything is read through it.
bool WinmCellIdInfo::IsLive(DWORD_PTR user_data) {
  return user_data != 0 && reinterpret_cast<WinmCellIdInfo*>(user_data) == g_live_reader.load();
}

void WinmCellIdInfo::OnResult(DWORD code, HRESULT command_id, const void* data, DWORD size, DWORD_PTR user_data) {
  if (!IsLive(user_data)) return;
  auto* self = reinterpret_cast<WinmCellIdInfo*>(user_data);
  // An error answer carries no record: it only ends the wait for its id.
  if (code != RIL_RESULT_OK) data = nullptr;
  // A null record goes on with size 0, whatever size the radio reported.
  self->HandleResult(command_id, static_cast<const uint8_t*>(data), data == nullptr ? 0 : size);
}

// The notification's content is not looked at: it only wakes the reader, whose queries then fetch
// the new state.
void WinmCellIdInfo::OnNotify(DWORD, const void*, DWORD, DWORD_PTR user_data) {
  if (!IsLive(user_data)) return;
  SetEvent(reinterpret_cast<WinmCellIdInfo*>(user_data)->notification_);
}

// Matches an answer to its command by id, merges it into latest_ and compares the cell before and
// after. Each answer fills only its own part of the record, so a full reading builds up over
// several calls.
void WinmCellIdInfo::HandleResult(HRESULT command_id, const uint8_t* data, size_t size) {
  WinmClock clock;
  bool changed = false;
  {
    MutexLock lock(result_lock_);
    const CellInfo before = latest_;
    latest_.update_time = clock.CurrentMillisSinceEpoch();
    // Zero has to be refused before the comparisons, because an idle slot also holds 0 and would
    // match it.
    if (command_id <= 0) {
      LogError("Invalid command id %d", static_cast<int>(command_id));
    } else if (command_id == ril_get_cell_tower_info_command_id_.id) {
      ReadCellTowerAnswer(data, size, &latest_);
      // Freeing the slot lets the next round issue this command without waiting for the reissue
      // time.
      ril_get_cell_tower_info_command_id_.id = 0;
    } else if (command_id == ril_get_signal_quality_command_id_.id) {
      ReadSignalQualityAnswer(data, size, &latest_);
      ril_get_signal_quality_command_id_.id = 0;
    } else if (command_id == ril_get_current_system_type_command_id_.id) {
      ReadSystemTypeAnswer(data, size, &latest_);
      ril_get_current_system_type_command_id_.id = 0;
    } else if (command_id == ril_get_current_operator_command_id_.id) {
      ReadOperatorAnswer(data, size, &latest_);
      ril_get_current_operator_command_id_.id = 0;
    } else if (device_specific_ && command_id == ril_dev_specific_command_id_.id) {
      // The device-specific answer's layout is the device maker's: only what
      // holds for any answer is kept.
      latest_.status = kCellInfoPartial;
      latest_.neighbours.Resize(0);
      ril_dev_specific_command_id_.id = 0;
    }
    changed = !SameCell(before, latest_);
  }
  // Done for any answer, even one with an unknown id. The event and the post come after the lock
  // is released, as the threads they wake take the same lock.
  SetEvent(refresh_);
  if (changed) runner_->Post(this);
}

// One callback at a time, for one change. pending_callback_ has no lock, so Request, Cancel and
// the delivery in Run() must stay on one thread.
void WinmCellIdInfo::Request(CellListenerCallback* callback) {
  KDASSERT(pending_callback_ == nullptr, "a cell callback is pending");
  pending_callback_ = callback;
}

void WinmCellIdInfo::Cancel() {
  KDASSERT(pending_callback_ != nullptr, "no cell callback is pending");
  pending_callback_ = nullptr;
}

// Delivery of a posted change. If nobody is waiting, the change is dropped, not kept for a later
// Request.
void WinmCellIdInfo::Run() {
  CellListenerCallback* callback = pending_callback_;
  if (callback == nullptr) return;
  // Cleared before the call, so that the callback may call Request again from inside
  // OnCellChanged.
  pending_callback_ = nullptr;
  callback->OnCellChanged(this);
}

// The copy is made under the lock, so a caller does not see an answer half merged.
void WinmCellIdInfo::CopyLatest(CellInfo* info) {
  MutexLock lock(result_lock_);
  *info = latest_;
}

// ---- CellIdProvider ----------------------------------------------------------

CellIdProvider::CellIdProvider(WinmMainThreadRunner* runner, bool device_specific, int64_t interval_ms)
    : runner_(runner), device_specific_(device_specific), interval_ms_(interval_ms), ril_(LoadLibraryW(u"ril")) {}

CellIdProvider::~CellIdProvider() {
  // The reader goes first: its thread calls into the library that is freed next.
  delete reader_;
  if (ril_ != nullptr) FreeLibrary(ril_);
}

// Calling it again keeps the running reader. A missing library is fatal here, so callers check for
// the radio beforehand.
void CellIdProvider::EnsureStarted() {
  KDASSERT(ril_ != nullptr, "no radio library");
  KDASSERT(runner_ != nullptr);
  if (reader_ == nullptr) reader_ = new WinmCellIdInfo(runner_, ril_, device_specific_, interval_ms_);
}

void CellIdProvider::SetActive(bool active) {
  // A reader that was stopped is not started again here.
  if (active) return;
  // This also ends the life of a listener obtained from GetListener, which is the reader itself.
  // Clearing the pointer makes GetInfo and GetListener fall back to their answers for no reader.
  delete reader_;
  reader_ = nullptr;
}

void CellIdProvider::GetInfo(CellInfo* info) {
  KDASSERT(info != nullptr);
  if (reader_ == nullptr) {
    *info = CellInfo();
    return;
  }
  reader_->CopyLatest(info);
}

// The result is not null even without a reader: null_listener_ stands in. The cast gives both arms
// of the conditional one pointer type.
CellListener* CellIdProvider::GetListener() {
  return reader_ == nullptr ? static_cast<CellListener*>(&null_listener_) : reader_;
}
