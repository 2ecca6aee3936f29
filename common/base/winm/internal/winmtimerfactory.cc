// WinmTimerFactory and WinmTimer: system timers and the process-wide table
// that leads their ticks to listeners.
#include "common/base/winm/public/winmtimerfactory.h"

#include "common/base/public/hashmap.h"
#include "common/base/public/logging.h"

namespace {

// Creates system timers without a window and leads their ticks to listeners. CreateTimer enters
// the id the system gave in a process-wide table, TimerProc looks the id up and calls the
// listener, and Cancel kills the system timer and removes the entry. The table owns its entries,
// while timers belong to the caller and listeners to neither. Nothing here locks, so all of it
// must run on the UI thread.
struct TimerEntry {
  UINT key;  // system timer id
  TimerListener* listener;  // not owned
  int32_t value;
  bool repeating;
  WinmTimer* timer;
};

typedef HashMap<TimerEntry, WordKeys<TimerEntry>> TimerTable;

TimerTable& Table() {
  // Never deleted, so a timer destroyed while the process exits still finds the table.
  static TimerTable* table = [] {
    auto* t = new TimerTable();
    t->Allocate(20);
    return t;
  }();
  return *table;
}

}  // namespace

TimerListener::~TimerListener() = default;
Timer::~Timer() = default;
TimerFactory::~TimerFactory() = default;

WinmTimer::WinmTimer(UINT id) : id_(id) {}

WinmTimer::~WinmTimer() {
  if (!cancelled_) Cancel();
}

void WinmTimer::Cancel() {
  if (cancelled_) return;
  KillTimer(nullptr, id_);
  cancelled_ = true;
  // Frees the entry but not the timer or the listener it points to; TimerProc relies on the
  // missing entry to see that a timer was cancelled.
  delete Table().Remove(id_);
}

Timer* WinmTimerFactory::CreateOneShot(TimerListener* listener, int32_t milliseconds, int32_t value) {
  return CreateTimer(listener, milliseconds, value, false);
}

Timer* WinmTimerFactory::CreateRepeating(TimerListener* listener, int32_t milliseconds, int32_t value) {
  return CreateTimer(listener, milliseconds, value, true);
}

Timer* WinmTimerFactory::CreateTimer(TimerListener* listener, int32_t milliseconds, int32_t value,
                                     bool repeating) {
  // Without a window the system picks the id itself and ignores the 0 passed here.
  UINT id = static_cast<UINT>(SetTimer(nullptr, 0, static_cast<UINT>(milliseconds), &WinmTimerFactory::TimerProc));
  // A timer that the system refused would never fire.
  if (id == 0) return nullptr;
  auto* timer = new WinmTimer(id);
  TimerTable& table = Table();
  if (table.Find(id) != nullptr) {
    KDEXPECT(false);
    return timer;
  }
  table.Add(new TimerEntry{id, listener, value, repeating, timer});
  return timer;
}

void CALLBACK WinmTimerFactory::TimerProc(HWND, UINT, UINT_PTR system_id, DWORD) {
  UINT id = static_cast<UINT>(system_id);
  TimerTable& table = Table();
  TimerEntry* entry = table.Find(id);
  if (entry == nullptr) {
    KDEXPECT(false);
    // System timers repeat until killed, so a tick without an entry would otherwise come back each
    // interval.
    KillTimer(nullptr, id);
    return;
  }
  // Copied before the call because the listener may cancel the timer, which deletes the entry.
  bool repeating = entry->repeating;
  WinmTimer* timer = entry->timer;
  entry->listener->OnTimer(entry->value);
  // The listener may have cancelled or deleted the timer meanwhile.
  if (!repeating && table.Find(id) != nullptr) timer->Cancel();
}

int WinmTimerFactory::LiveTimers() { return Table().count(); }
