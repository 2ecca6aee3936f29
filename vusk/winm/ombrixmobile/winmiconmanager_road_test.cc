// Icons fetched with the inventory from the loopback server end to end: the
// server's PNG answers reach the icon manager, the save after the fetch puts
// them into "icon_store", and a second process of the device loads them as
// bitmaps.
#include <doctest/doctest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "common/base/winm/internal/message_pump_test_support.h"
#include "common/codec/winm/internal/png_fixture_test_support.h"
#include "common/keft/internal/loopback_mux_test_support.h"
#include "server/services/inventory_service.h"
#include "testing/child_process.h"
#include "vusk/common/src/inventory_test_support.h"
#include "vusk/common/src/location_test_support.h"
#include "vusk/winm/ombrixmobile/winmiconmanager.h"

using ombrix::server::InventoryAnswer;
using ombrix::server::InventoryAppFixture;
using ombrix::server::MuxWebPage;

namespace {

class RoadListener : public RequestListener {
 public:
  void OnComplete(AsyncRequest*) override { ++completed; }
  void OnFailed(AsyncRequest*) override { ++failed; }
  int completed = 0;
  int failed = 0;
};

MuxWebPage Png(const std::string& body) { return MuxWebPage{200, {{"Content-Type", "image/png"}}, body}; }

InventoryAppFixture App(const std::string& id, const std::string& icon_address) {
  InventoryAppFixture app;
  app.id = id;
  app.kind = "webapp";
  app.icon_address = icon_address;
  return app;
}

std::string Field(const std::string& bytes) {
  return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())} + bytes;
}

// Exit codes of the second process.
constexpr int kLoaded = 0;  // the body returned
constexpr int kMissing = 3;

// The second process: a manager of its own over the device's store.
void LoadInSecondProcess(const char* address, int side) {
  WinmFileFactory files(G("Ombrix Mobile"));
  AlarmList alarms;
  WinmIconManager icons(&files, &alarms);
  const IconRecord* icon = icons.GetIcon(G(address));
  BITMAP b;
  bool loaded = icon != nullptr && icon->width == side && icon->height == side &&
                GetObjectW(icon->bitmap, sizeof b, &b) == static_cast<int>(sizeof b) && b.bmWidth == side;
  if (!loaded) _exit(kMissing);
}

}  // namespace

TEST_CASE("icon road icons fetched with the inventory reach icon_store and load in a second process") {
  // A large screen: the "48" variant is fetched.
  LoopbackMuxDevice d("screen.width = 480\nscreen.height = 640\n");
  FreezeClockAt(kInventoryNoonMillis);
  const std::string large = png_fixture::Solid(48, 48, {10, 20, 30, 255});
  const std::string other = png_fixture::Solid(22, 22, {40, 50, 60, 255});
  d.net.endpoint.SetWebPage("http://icons.test/48/a.png", Png(large));
  d.net.endpoint.SetWebPage("http://icons.test/b.png", Png(other));
  InventoryAnswer answer;
  answer.apps = {App("first", "http://icons.test/{{resolution}}/a.png"), App("second", "http://icons.test/b.png")};
  d.net.inventory.SetAnswer(answer);

  WinmFileFactory files(G("Ombrix Mobile"));
  std::filesystem::create_directories(d.ui.device().HostPath("Application Data/Ombrix Mobile/cached"));
  WinmIconManager icons(&files, &d.alarms);
  FakeClientInfo client;
  FileInventoryProvider file(GString(), G("cached"), &files, &icons);
  ServerInventoryProvider server(d.mux.get(), &client, &icons, &file);
  InventoryResponse* slot = nullptr;
  RoadListener listener;
  server.Fetch(G("en_US"), G("de_DE"), &slot)->Start(&listener);
  for (int i = 0; i < 3; ++i) {
    AdvanceAndPump(AlarmTick::kTickMillis);
    REQUIRE(d.PumpUntilAnsweredInHostTime());
  }
  REQUIRE(listener.completed == 1);
  CHECK(icons.HasIcon(G("http://icons.test/48/a.png")));
  CHECK(icons.HasIcon(G("http://icons.test/b.png")));
  CHECK(icons.pending_count() == 0);

  std::ifstream in(d.ui.device().HostPath("Application Data/Ombrix Mobile/icon_store"), std::ios::binary);
  std::string store((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string first = Field("http://icons.test/48/a.png") + Field(large);
  std::string second = Field("http://icons.test/b.png") + Field(other);
  CHECK(store.size() == first.size() + second.size());
  CHECK(store.find(first) != std::string::npos);
  CHECK(store.find(second) != std::string::npos);

  // The second process is forked: no thread of this one may be busy then,
  // or the child could wait for ever on a lock it held. The server's
  // threads go; the HTTP factory's idle connection thread only waits.
  d.net.server.Stop();
  ChildResult loaded = RunInChild([] { LoadInSecondProcess("http://icons.test/{{resolution}}/a.png", 48); });
  INFO(loaded.stderr_text);
  CHECK(loaded.exited);
  CHECK(loaded.exit_code == kLoaded);
  ChildResult plain = RunInChild([] { LoadInSecondProcess("http://icons.test/b.png", 22); });
  CHECK(plain.exit_code == kLoaded);
  ChildResult none = RunInChild([] { LoadInSecondProcess("http://icons.test/none.png", 22); });
  CHECK(none.exit_code == kMissing);
}
