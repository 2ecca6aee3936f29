// The platform objects of the services: the data folder prepared, the tick
// that alone fires alarms, and the placeholder icon store.
#include "vusk/winm/common/winmservicesenvironment.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/base/internal/gstring_test_text.h"
#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/net/http/winm/internal/ui_thread_test_support.h"
#include "common/persistence/public/winmfile.h"
#include "testing/child_process.h"
#include "vusk/winm/common/placeholdericonstore.h"
#include "vusk/winm/common/winmclientinfo.h"
#include "vusk/winm/common/winmlocationsources.h"
#include "wince_device.h"

namespace {

GString G(const char* text) { return GString::FromUtf8(text); }

class NotingAlarm : public AlarmCallback {
 public:
  void OnAlarm(Alarm*) override { ++fired; }
  int fired = 0;
};

class NotingListener : public RequestListener {
 public:
  void OnComplete(AsyncRequest*) override { ++completed; }
  void OnFailed(AsyncRequest*) override { ++failed; }
  int completed = 0;
  int failed = 0;
};

// The environment over a fresh device with a frozen clock; prepare runs on
// the device before the environment is made.
struct EnvironmentDevice {
  // The clock is frozen as soon as the device exists, so alarm time moves only when a test moves
  // it, and the tick counts below come out exact.
  explicit EnvironmentDevice(const std::string& profile = "") : ui(profile) { WinceClockFreeze(true); }
  // Kept apart from the constructor because the environment's own constructor does the folder and
  // attribute work, so a test must put its files in place before this call.
  void Start() {
    environment.reset(
        new WinmServicesEnvironment(nullptr, ui.runner(), &client, &clock, &alarms, &files, &icons, &sources));
  }
  std::string HostPath(const std::string& relative) { return ui.device().HostPath(relative); }
  // Writes the file through the host's file system and sets the attribute through the device's own
  // call. For "cached/keep.pb" the device path becomes "\Application Data\Ombrix
  // Mobile\cached\keep.pb". The REQUIRE ends the test when the attribute cannot be set, so that no
  // later check passes on a file that was writable from the start.
  void WriteReadOnly(const std::string& relative) {
    std::filesystem::path path = HostPath("Application Data/Ombrix Mobile/" + relative);
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the file is complete before its
    // attribute is set.
    std::ofstream(path) << "x";
    std::string device_path = "\\Application Data\\Ombrix Mobile\\" + relative;
    for (char& c : device_path) c = c == '/' ? '\\' : c;
    REQUIRE(SetFileAttributesW(G(device_path.c_str()).GetWideString(), FILE_ATTRIBUTE_READONLY));
  }
  bool IsReadOnly(const std::string& relative) {
    std::string device_path = "\\Application Data\\Ombrix Mobile\\" + relative;
    for (char& c : device_path) c = c == '/' ? '\\' : c;
    DWORD attributes = GetFileAttributesW(G(device_path.c_str()).GetWideString());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without this check a missing file would read
    // as read-only.
    REQUIRE(attributes != INVALID_FILE_ATTRIBUTES);
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  // Members are built in this order and destroyed in reverse. The alarm list must precede the icon
  // store and the location sources, which take its address, and the environment goes first because
  // it was given pointers to the others.
  UiThread ui;
  WinmClock clock;
  AlarmList alarms;
  WinmFileFactory files{G("Ombrix Mobile")};
  PlaceholderIconStore icons{&alarms};
  WinmClientInfo client{G("2.1.1880")};
  WinmLocationSources sources{&alarms, nullptr};
  std::unique_ptr<WinmServicesEnvironment> environment;
};

}  // namespace

TEST_CASE("the environment makes the cached folder and lets every stored icon and inventory file be written") {
  EnvironmentDevice d;
  d.WriteReadOnly("icon_store");
  d.WriteReadOnly("cached/inventory_en_US_un_ZZ.pb");
  d.WriteReadOnly("cached/inventory_en_US_en_GB.pb");
  d.WriteReadOnly("cached/other.pb");
  std::filesystem::remove(d.HostPath("Application Data/Ombrix Mobile/cached/other.pb"));
  d.WriteReadOnly("cached/keep.pb");
  d.Start();
  CHECK(std::filesystem::is_directory(d.HostPath("Application Data/Ombrix Mobile/cached")));
  CHECK_FALSE(d.IsReadOnly("icon_store"));
  CHECK_FALSE(d.IsReadOnly("cached/inventory_en_US_un_ZZ.pb"));
  CHECK_FALSE(d.IsReadOnly("cached/inventory_en_US_en_GB.pb"));
  // Only the files the program writes.
  CHECK(d.IsReadOnly("cached/keep.pb"));
}

TEST_CASE("the environment hands over its objects and those it was given") {
  EnvironmentDevice d;
  // No file is written first here, so the folder's absence now and its presence after Start show
  // that the environment made it.
  CHECK_FALSE(std::filesystem::exists(d.HostPath("Application Data/Ombrix Mobile/cached")));
  d.Start();
  CHECK(std::filesystem::is_directory(d.HostPath("Application Data/Ombrix Mobile/cached")));
  WinmServicesEnvironment& e = *d.environment;
  CHECK(e.alarms() == &d.alarms);
  CHECK(e.clock() == &d.clock);
  CHECK(e.files() == &d.files);
  CHECK(e.icons() == &d.icons);
  CHECK(e.client() == &d.client);
  CHECK(e.location_sources() == &d.sources);
  // The constructor is not handed these four, so there is no address to compare and only their
  // presence is checked.
  CHECK(e.http() != nullptr);
  CHECK(e.no_ops() != nullptr);
  CHECK(e.timers() != nullptr);
  CHECK(e.network() != nullptr);
  CHECK(e.network()->MayUseNetwork());
  CHECK(Utf8Text(e.ui_language()->GetUiLanguage()) == "en_US");
}

TEST_CASE("an alarm due at once fires on the next 3000 ms tick, never at once, and not after the environment") {
  EnvironmentDevice d;
  d.Start();
  NotingAlarm callback;
  // With a delay of 0 the alarm is due at once, yet pumping alone fires nothing. At 2999 ms it
  // still waits, and the last millisecond completes the 3000 ms tick that fires it.
  d.alarms.NewAlarm(0)->Schedule(&callback);
  PumpPending();
  CHECK(callback.fired == 0);
  AdvanceAndPump(2999);
  CHECK(callback.fired == 0);
  AdvanceAndPump(1);
  CHECK(callback.fired == 1);

  d.alarms.NewAlarm(0)->Schedule(&callback);
  // The tick ends with the environment. Two tick lengths then pass without a call, the alarm stays
  // in the list, and only the direct FireDueAlarms raises the count to 2.
  d.environment.reset();
  AdvanceAndPump(6000);
  CHECK(callback.fired == 1);
  CHECK(d.alarms.scheduled_count() == 1);
  d.alarms.FireDueAlarms();
  CHECK(callback.fired == 2);
}

TEST_CASE("the placeholder icon store keeps nothing and completes each store on the next tick") {
  struct Case {
    const char* profile;
    bool large;
  };
  const Case cases[] = {{"", true},
                        {"screen.width = 480\nscreen.height = 640\n", true},
                        {"screen.width = 240\nscreen.height = 240\n", false},
                        {"screen.width = 176\nscreen.height = 220\n", false}};
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    EnvironmentDevice d(c.profile);
    d.Start();
    CHECK(d.icons.IsLargeScreen() == c.large);
  }
  EnvironmentDevice d;
  d.Start();
  GVector<uint8_t> bytes;
  bytes.Append(1);
  NotingListener listener;
  AsyncRequest* store = d.icons.StoreIcon(G("http://x/a.png"), bytes);
  store->Start(&listener);
  CHECK_FALSE(d.icons.HasIcon(G("http://x/a.png")));
  PumpPending();
  // Completion hangs on an alarm, so Start and a pump without any clock movement must not report
  // it.
  CHECK(listener.completed == 0);
  AdvanceAndPump(3000);
  CHECK(listener.completed == 1);
  CHECK(listener.failed == 0);

  AsyncRequest* cancelled = d.icons.StoreIcon(G("http://x/b.png"), bytes);
  cancelled->Start(&listener);
  // Cancelled before its tick, the store leaves the count at 1 and no alarm behind, so nothing can
  // call the listener later.
  cancelled->Cancel();
  AdvanceAndPump(3000);
  CHECK(listener.completed == 1);
  CHECK(d.alarms.scheduled_count() == 0);
  d.icons.SaveIfDirty();
  CHECK_FALSE(d.icons.HasIcon(G("http://x/b.png")));
}

TEST_CASE("the placeholder icon store's unsupported operations are fatal") {
  TestDevice device;
  AlarmList alarms;
  PlaceholderIconStore icons(&alarms);
  for (int which = 0; which < 3; ++which) {
    CAPTURE(which);
    // Each operation ends the process, so each gets a child of its own; in a shared one the first
    // would hide the other two.
    ChildResult child = RunInChild([&] {
      if (which == 0) icons.FirstUnsupported();
      if (which == 1) icons.SecondUnsupported();
      if (which == 2) icons.ThirdUnsupported();
    });
    CHECK(child.exited);
    CHECK(child.exit_code == 1);
  }
}
