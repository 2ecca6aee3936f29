// The foreground watcher on the frozen device clock: the time away reported
// to every listener and to the caller, the state seen while the network-use
// adapter is told and while the listeners are, the override through the
// adapter, and listeners added twice or removed.
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "testing/test_device.h"
#include "vusk/common/src/server_suggest_test_support.h"
#include "vusk/common/src/suggest_test_support.h"
#include "wince_device.h"

namespace {

// Drives the watcher through OnActivated and OnDeactivated on a frozen clock and compares one log
// shared by the listeners. Each entry also holds what IsForeground and HasOverride said during the
// call, so the order of steps within a change is checked along with its outcome. Watch builds the
// parts and owns the listeners it hands out.
typedef std::vector<std::string> Strings;

// Records each change as "<name> fg <ms>" or "<name> bg", with what the
// watcher and the network said while it was told.
class RecordingForegroundListener : public ForegroundListener {
 public:
  RecordingForegroundListener(const std::string& name, Strings* log, ForegroundWatcherServiceImpl** watcher,
                              NetworkUseAdapter* network)
      : name_(name), log_(log), watcher_(watcher), network_(network) {}
  void OnForeground(const ForegroundInterval& away) override {
    CHECK(away.unit == kTimeUnitMilliseconds);
    Note("fg " + std::to_string(away.value));
  }
  void OnBackground() override { Note("bg"); }

 private:
  void Note(const std::string& what) {
    log_->push_back(name_ + " " + what + ((*watcher_)->IsForeground() ? " front" : " back") +
                    (network_->HasOverride() ? " free" : " held"));
  }
  std::string name_;
  Strings* log_;
  ForegroundWatcherServiceImpl** watcher_;
  NetworkUseAdapter* network_;
};

// The adapter notes whether the watcher said it was in front while it was
// told of a change.
class WatchedNetwork : public FakeNetwork {
 public:
  void SetOverride() override {
    // Read while the watcher still has its reporting bit set. IsForeground asks for exactly
    // kInForeground, so the extra bit makes it false even when the watcher was in front.
    seen_in_front.push_back((*watcher)->IsForeground());
    FakeNetwork::SetOverride();
  }
  void ClearOverride() override {
    seen_in_front.push_back((*watcher)->IsForeground());
    FakeNetwork::ClearOverride();
  }
  // Points to the fixture's pointer because the watcher is built from this adapter and does not
  // exist yet when the field is set.
  ForegroundWatcherServiceImpl** watcher = nullptr;
  std::vector<bool> seen_in_front;
};

struct Watch {
  Watch() {
    FreezeClockAt(1262304000000);
    network.watcher = &service;
    service = new ForegroundWatcherServiceImpl(&clock, &network);
  }
  // Runs before the members are destroyed, so the watcher goes while its clock and network still
  // exist.
  ~Watch() { delete service; }
  RecordingForegroundListener* Listener(const std::string& name) {
    // Each listener is allocated on its own, so the pointer returned stays valid when the vector
    // grows.
    listeners.emplace_back(new RecordingForegroundListener(name, &log, &service, &network));
    return listeners.back().get();
  }
  int32_t Activate() {
    ForegroundInterval away;
    // Without this, an interval that OnActivated never wrote could pass for a time away of 0.
    away.value = -1;
    service->OnActivated(&away);
    CHECK(away.unit == kTimeUnitMilliseconds);
    return away.value;
  }

  TestDevice device;
  WinmClock clock;
  WatchedNetwork network;
  ForegroundWatcherServiceImpl* service = nullptr;
  Strings log;
  std::vector<std::unique_ptr<RecordingForegroundListener>> listeners;
};

}  // namespace

TEST_CASE("foreground watcher reports the time away on the device clock to every listener and the caller") {
  Watch w;
  w.service->AddListener(w.Listener("a"));
  w.service->AddListener(w.Listener("b"));
  CHECK_FALSE(w.service->IsForeground());
  // No deactivation came before, so there is no background time to measure from.
  CHECK(w.Activate() == 0);
  WinceClockAdvance(2500);
  w.service->OnDeactivated();
  CHECK_FALSE(w.service->IsForeground());
  WinceClockAdvance(7000);
  // Only the time since OnDeactivated counts; the 2500 ms spent in front are left out, or this
  // would be 9500.
  CHECK(w.Activate() == 7000);
  CHECK(w.service->IsForeground());
  CHECK(w.log == Strings{"a fg 0 front free", "b fg 0 front free", "a bg back held", "b bg back held",
                         "a fg 7000 front free", "b fg 7000 front free"});
}

TEST_CASE("foreground watcher reports 0 for an activation that follows another") {
  Watch w;
  w.service->AddListener(w.Listener("a"));
  w.service->OnDeactivated();
  WinceClockAdvance(1234);
  CHECK(w.Activate() == 1234);
  WinceClockAdvance(5000);
  // The activation before this one used up the background time, so the 5000 ms since then are not
  // taken for an absence.
  CHECK(w.Activate() == 0);
  // A caller that does not want the interval may pass null; the listeners are told all the same.
  w.service->OnActivated(nullptr);
  CHECK(w.log == Strings{"a bg back held", "a fg 1234 front free", "a fg 0 front free", "a fg 0 front free"});
}

TEST_CASE("foreground watcher is not in front while the network-use adapter is told of a change") {
  Watch w;
  w.service->OnActivated(nullptr);
  CHECK(w.network.HasOverride());
  CHECK(w.network.MayUseNetwork());
  w.service->OnDeactivated();
  CHECK_FALSE(w.network.HasOverride());
  // With the override cleared this flag decides, until the next activation sets the override again
  // and the flag no longer matters.
  w.network.allowed = false;
  CHECK_FALSE(w.network.MayUseNetwork());
  w.service->OnActivated(nullptr);
  CHECK(w.network.MayUseNetwork());
  // The middle entry tells the most: the watcher was in front until OnDeactivated set the
  // reporting bit, which it does before it tells the network.
  CHECK(w.network.seen_in_front == std::vector<bool>{false, false, false});
}

TEST_CASE("foreground watcher tells a listener added twice twice, and removes one occurrence at a time") {
  Watch w;
  RecordingForegroundListener* a = w.Listener("a");
  RecordingForegroundListener* b = w.Listener("b");
  w.service->AddListener(a);
  w.service->AddListener(b);
  // AddListener expects no duplicate but appends it all the same, so the listener is told once for
  // each entry.
  w.service->AddListener(a);
  w.service->OnDeactivated();
  CHECK(w.log == Strings{"a bg back held", "b bg back held", "a bg back held"});

  w.log.clear();
  // The first matching entry goes, so b now comes before the a that is left.
  w.service->RemoveListener(a);
  // Removing a listener that is not in the list changes nothing.
  w.service->RemoveListener(w.Listener("never added"));
  w.service->OnActivated(nullptr);
  CHECK(w.log == Strings{"b fg 0 front free", "a fg 0 front free"});

  w.log.clear();
  w.service->RemoveListener(a);
  w.service->RemoveListener(b);
  w.service->OnDeactivated();
  CHECK(w.log.empty());
}
