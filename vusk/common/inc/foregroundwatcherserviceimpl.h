// The foreground watcher: whether the application's window is in front, how
// long it was away, free network use while it is in front, and the services
// told of each change. UI thread only.
#pragma once

#include <cstdint>

#include "common/base/public/clock.h"
#include "common/base/public/gtime.h"
#include "common/base/public/gvector.h"
#include "vusk/common/inc/networkuseadapter.h"

// A stretch of time: always milliseconds here.
struct ForegroundInterval {
  int32_t value = 0;
  TimeUnit unit = kTimeUnitMilliseconds;
};

class ForegroundListener {
 public:
  virtual ~ForegroundListener();
  // away: how long the application was in the background (0 the first time).
  virtual void OnForeground(const ForegroundInterval& away) = 0;
  virtual void OnBackground() = 0;
};

class ForegroundWatcherServiceImpl {
 public:
  // clock and network are borrowed. Starts in the background with no
  // background time.
  ForegroundWatcherServiceImpl(Clock* clock, NetworkUseAdapter* network);
  virtual ~ForegroundWatcherServiceImpl();
  ForegroundWatcherServiceImpl(const ForegroundWatcherServiceImpl&) = delete;
  ForegroundWatcherServiceImpl& operator=(const ForegroundWatcherServiceImpl&) = delete;

  // The window came to the front: network use is allowed freely and every
  // listener hears how long the application was away, which away (when not
  // null) receives too.
  virtual void OnActivated(ForegroundInterval* away);
  // The window left the front: the network override ends and the time is
  // kept for the next activation.
  virtual void OnDeactivated();
  // In front and no change being reported to the network-use adapter.
  virtual bool IsForeground() const;
  // Not owned. A listener added twice is told twice.
  virtual void AddListener(ForegroundListener* listener);
  // The first occurrence; an absent listener is ignored.
  virtual void RemoveListener(ForegroundListener* listener);

 private:
  enum StateBits : uint8_t {
    kInForeground = 1,
    kReportingChange = 2,
  };

  void NotifyListeners(const ForegroundInterval& away);

  uint8_t state_ = 0;
  bool has_background_time_ = false;
  GTime background_time_;
  Clock* clock_;
  NetworkUseAdapter* network_;
  GVector<ForegroundListener*> listeners_;
};
