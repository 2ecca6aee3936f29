// Test support for the application: the start-up scope and the application
// on a device that reaches the loopback server, and what the device's
// browser was asked to open.
#pragma once

#include <doctest/doctest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/base/internal/gstring_test_text.h"
#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/common/src/suggest_test_support.h"
#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"
#include "vusk/winm/ombrixmobile/startupscope.h"
#include "wince/coredll/module_test_support.h"

constexpr int64_t kAppStartMillis = 1262304000000;
constexpr char kAppProgram[] = "\\Program Files\\Ombrix Search\\ombrixmobile.exe";

inline std::vector<std::string> Launches() { return WinceReadJournal("launch"); }

// The address of the last launch, or "none".
inline std::string LastAddress() {
  std::vector<std::string> launches = Launches();
  if (launches.empty()) return "none";
  const std::string& line = launches.back();
  size_t start = line.find('\t') + 1;
  return line.substr(start, line.find('\t', start) - start);
}

// Runs the message loop until done() holds or the real-time limit passes.
inline bool PumpUntilInHostTime(const std::function<bool()>& done, int limit_ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (PumpPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The scope and the application on a device with the plug-in library as its
// resource library and the server's host, on the frozen device clock.
struct AppDevice {
  explicit AppDevice(const std::string& profile = "") : device(LoopbackHostProfile(net.port()) + profile) {
    FreezeClockAt(kAppStartMillis);
    setenv("WINCE_PROGRAM", kAppProgram, 1);
    InstallLibrary(device, OMBRIX_PLUGIN_LIB, "Program Files/Ombrix Search/ombrixhomescreenplugin.dll");
  }
  ~AppDevice() {
    Stop();
    // The HTTP factory leaves a connection set-up to finish on its own
    // thread; the device must outlive it.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (WinceRunningThreads() != 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    unsetenv("WINCE_PROGRAM");
  }

  void AcceptTerms() { registry.WriteDword(GetSearchPluginValue(kLicenceAcceptedValue), 1); }
  // App: the application or a test's subclass of it.
  template <typename App = OmbrixMobileApplication>
  void Start(const char* command_line = "") {
    scope.reset(new StartupScope);
    app.reset(new App(nullptr, GString::FromUtf8("2.1.1880")));
    REQUIRE(app->Init(GString::FromUtf8(command_line)));
    window = app->message_window()->window();
  }
  void Stop() {
    window = nullptr;
    app.reset();
    scope.reset();
  }
  MobileServiceMux* mux() { return GetKeftServiceMux(); }
  void Unpause() {
    mux()->set_paused(false);
    mux()->SendQueued();
  }
  int32_t EventsRecorded() {
    int32_t count = 0;
    PrefStore(&prefs).GetInt(kPrefEventsRecorded, &count);
    return count;
  }
  std::string Pref(int id) {
    GVector<uint8_t> bytes;
    if (!prefs.Get(id, &bytes)) return "absent";
    std::string text;
    for (uint8_t byte : bytes) text += (text.empty() ? "" : " ") + std::to_string(byte);
    return text;
  }
  std::string Value(const char* name) {
    GString text;
    return registry.ReadString(GetSearchPluginValue(name), &text) ? Utf8Text(text) : "absent";
  }
  uint32_t Dword(const char* name) {
    uint32_t value = 99;
    registry.ReadDword(GetSearchPluginValue(name), &value);
    return value;
  }
  HistoryServiceImpl* history() { return app->services()->GetHistoryService(); }
  // The newest entry as "kind text".
  std::string NewestEntry() {
    if (history()->Count() == 0) return "none";
    HistoryEntry entry = history()->GetEntryByRecency(0);
    return std::to_string(entry.data->kind()) + " " + Utf8Text(entry.data->GetText());
  }

  LoopbackServer net;
  TestDevice device;
  WinmRegistryEditor registry;
  WinmPrefStorage prefs{GetSearchPluginKey()};
  std::unique_ptr<StartupScope> scope;
  std::unique_ptr<OmbrixMobileApplication> app;
  HWND window = nullptr;
};
