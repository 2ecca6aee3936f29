// Test support for services that talk to the stand-in server through the
// real multiplexer: the server with its suggestion, cookie and location
// services, reached by a host name of the device profile, and a multiplexer
// over the UI thread's HTTP factory with the alarm list on its periodic tick.
#pragma once

#include <doctest/doctest.h>

#include <memory>
#include <string>

#include "common/base/public/asynccall.h"
#include "common/base/public/makerhosts.h"
#include "common/base/public/timer.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/base/winm/public/winmtimerfactory.h"
#include "common/keft/internal/mux_test_support.h"
#include "common/keft/public/keftprotorequest.h"
#include "common/keft/public/mobileservicemux.h"
#include "common/net/http/winm/internal/ui_thread_test_support.h"
#include "server/mux_endpoint.h"
#include "server/services/client_services.h"
#include "server/services/location_service.h"
#include "server/services/inventory_service.h"
#include "server/stand_in_server.h"
#include "wince_device.h"

// The server's host name (the built-in application-request host), known to
// the device only through its profile.
constexpr const char* kLoopbackHost = kAppRequestHostUtf8;

inline std::string LoopbackHostProfile(int port) {
  return std::string("host.") + kLoopbackHost + " = 127.0.0.1:" + std::to_string(port) + "\n";
}

// The stand-in server on a free loopback port. The services go before the
// server, so that their waits end before it stops.
struct LoopbackServer {
  ombrix::server::StandInServer server;
  ombrix::server::MuxEndpoint endpoint{&server};
  ombrix::server::SuggestHandler suggest{&endpoint};
  ombrix::server::CookieHandler cookie{&endpoint, ombrix::server::CookieAnswer()};
  ombrix::server::LocationHandler location{&endpoint};
  ombrix::server::InventoryHandler inventory{&endpoint};

  LoopbackServer() {
    bool started = server.Start();
    REQUIRE(started);
  }
  int port() const { return server.port(); }
  // The multiplexer's address as the client is configured with it.
  static std::string Url() { return std::string("http://") + kLoopbackHost + ombrix::server::MuxEndpoint::kPath; }
};

// Drives the alarm list the way the services environment does: from a
// repeating timer of 3000 ms on the UI thread.
class AlarmTick : public TimerListener {
 public:
  static constexpr int32_t kTickMillis = 3000;
  AlarmTick(TimerFactory* timers, AlarmList* alarms)
      : alarms_(alarms), timer_(timers->CreateRepeating(this, kTickMillis, 0)) {}
  void OnTimer(int32_t) override { alarms_->FireDueAlarms(); }

 private:
  AlarmList* alarms_;
  std::unique_ptr<Timer> timer_;
};

// The device with the server's host line (and the lines of profile), its UI
// thread, and the process's multiplexer (running, not paused) on the device
// clock, which stands frozen.
struct LoopbackMuxDevice {
  LoopbackServer net;
  UiThread ui;
  WinmClock clock;
  WinmTimerFactory timers;
  AlarmList alarms;
  AlarmTick tick{&timers, &alarms};
  std::unique_ptr<MobileServiceMux> mux;

  explicit LoopbackMuxDevice(const std::string& profile = "") : ui(LoopbackHostProfile(net.port()) + profile) {
    WinceClockFreeze(true);
    KeftClientConfig* config = NewMuxTestConfig(LoopbackServer::Url());
    mux.reset(new MobileServiceMux(&alarms, ui.factory(), &clock, new KeftClientInfo(config), config));
    SetKeftServiceMux(mux.get());
  }
  ~LoopbackMuxDevice() {
    SetKeftServiceMux(nullptr);
    mux.reset();
  }

  // Runs the UI thread until no POST is in flight, for at most limit_ms of
  // real time.
  bool PumpUntilAnsweredInHostTime(int limit_ms = 10000) {
    return ui.PumpUntilInHostTime([this] { return mux->in_flight_count() == 0; }, limit_ms);
  }
};
