// The foreground watcher: its two state bits, the background time, the
// network override, and the listeners told of each change.
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"

#include "common/base/public/logging.h"

ForegroundListener::~ForegroundListener() = default;

ForegroundWatcherServiceImpl::ForegroundWatcherServiceImpl(Clock* clock, NetworkUseAdapter* network)
    : clock_(clock), network_(network) {
  KDASSERT(clock != nullptr && network != nullptr);
}

ForegroundWatcherServiceImpl::~ForegroundWatcherServiceImpl() = default;

void ForegroundWatcherServiceImpl::OnActivated(ForegroundInterval* away) {
  state_ |= kReportingChange;
  network_->SetOverride();
  state_ = kInForeground;
  ForegroundInterval interval;
  if (has_background_time_) {
    // A 32-bit count of milliseconds: an absence beyond 24 days wraps.
    interval.value = static_cast<int32_t>(clock_->Now().ToMillisSinceEpoch() - background_time_.ToMillisSinceEpoch());
    has_background_time_ = false;
    background_time_ = GTime();
  }
  NotifyListeners(interval);
  if (away != nullptr) *away = interval;
}

void ForegroundWatcherServiceImpl::OnDeactivated() {
  state_ |= kReportingChange;
  network_->ClearOverride();
  background_time_ = clock_->Now();
  has_background_time_ = true;
  state_ = 0;
  NotifyListeners(ForegroundInterval());
}

bool ForegroundWatcherServiceImpl::IsForeground() const { return state_ == kInForeground; }

void ForegroundWatcherServiceImpl::AddListener(ForegroundListener* listener) {
  for (ForegroundListener* present : listeners_) KDEXPECT(present != listener);
  listeners_.Append(listener);
}

void ForegroundWatcherServiceImpl::RemoveListener(ForegroundListener* listener) {
  for (ForegroundListener** at = listeners_.begin(); at != listeners_.end(); ++at) {
    if (*at == listener) {
      listeners_.Erase(at, 1);
      return;
    }
  }
}

// By index, so that a listener that removes one during the round touches no
// freed storage.
void ForegroundWatcherServiceImpl::NotifyListeners(const ForegroundInterval& away) {
  for (int i = 0; i < listeners_.count(); ++i) {
    if (IsForeground()) {
      listeners_[i]->OnForeground(away);
    } else {
      listeners_[i]->OnBackground();
    }
  }
}
