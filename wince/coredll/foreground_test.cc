// Tests of the device's foreground window: WM_ACTIVATE between processes, the
// low-bit handle, BringWindowToTop, the desktop window.
#include "doctest/doctest.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"

namespace {

// The WM_ACTIVATE messages a window of this process received: wParam, lParam.
std::vector<std::pair<WPARAM, LPARAM>> ActivationsOf(HWND window) {
  std::lock_guard<std::mutex> lock(RecordedMutex());
  std::vector<std::pair<WPARAM, LPARAM>> out;
  for (const RecordedMessage& m : RecordedMessages()) {
    if (m.window == window && m.message == WM_ACTIVATE) out.emplace_back(m.wparam, m.lparam);
  }
  return out;
}

std::string Decimal(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

}  // namespace

TEST_CASE("the foreground is device-wide and its changes send WM_ACTIVATE across processes") {
  TestDevice device;
  InstallPeer(device);
  HWND own = CreateRecordingWindow();
  CHECK(GetForegroundWindow() == nullptr);
  REQUIRE(SetForegroundWindow(own));
  CHECK(GetForegroundWindow() == own);
  CHECK(ActivationsOf(own) == std::vector<std::pair<WPARAM, LPARAM>>{{WA_ACTIVE, 0}});

  Peer peer;
  REQUIRE(peer.ok());
  REQUIRE(SetForegroundWindow(peer.ui()));
  CHECK(GetForegroundWindow() == peer.ui());
  CHECK(ActivationsOf(own).back() == std::make_pair(WPARAM{WA_INACTIVE}, reinterpret_cast<LPARAM>(peer.ui())));
  CHECK(PeerJournalHas("activate " + Decimal(peer.ui()) + " 1 " + Decimal(own)));

  // Setting the same window again changes nothing and sends nothing.
  size_t before = ActivationsOf(own).size();
  REQUIRE(SetForegroundWindow(peer.ui()));
  CHECK(ActivationsOf(own).size() == before);

  REQUIRE(SetForegroundWindow(own));
  CHECK(PeerJournalHas("activate " + Decimal(peer.ui()) + " 0 " + Decimal(own)));
  CHECK(ActivationsOf(own).back() == std::make_pair(WPARAM{WA_ACTIVE}, reinterpret_cast<LPARAM>(peer.ui())));

  // When the foreground window's process ends, the window before it is the
  // foreground again.
  REQUIRE(SetForegroundWindow(peer.ui()));
  peer.Kill();
  CHECK(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  CHECK(GetForegroundWindow() == own);
}

TEST_CASE("a handle with its low bit set brings the owning process's foremost window forward") {
  TestDevice device;
  InstallPeer(device);
  HWND own = CreateRecordingWindow();
  Peer peer;
  REQUIRE(peer.ok());
  auto low_bit = [](HWND window) { return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1); };
  // The peer's message window takes no activation: its newest other window
  // comes forward.
  REQUIRE(SetForegroundWindow(low_bit(peer.window())));
  CHECK(GetForegroundWindow() == peer.ui());
  REQUIRE(SetForegroundWindow(peer.window()));
  REQUIRE(SetForegroundWindow(own));
  // Now the window of the peer that was in the foreground last.
  REQUIRE(SetForegroundWindow(low_bit(peer.ui())));
  CHECK(GetForegroundWindow() == peer.window());
  CHECK_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0})));
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}

TEST_CASE("BringWindowToTop activates top-level windows and the desktop, and leaves child windows") {
  TestDevice device;
  HWND desktop = GetDesktopWindow();
  CHECK(IsWindow(desktop));
  CHECK(FindWindowW(nullptr, nullptr) == nullptr);
  HWND first = CreateRecordingWindow();
  HWND second = CreateRecordingWindow();
  HWND child = CreateRecordingWindow(second);
  REQUIRE(BringWindowToTop(first));
  CHECK(GetForegroundWindow() == first);
  REQUIRE(BringWindowToTop(child));
  CHECK(GetForegroundWindow() == first);
  REQUIRE(SetForegroundWindow(child));
  CHECK(GetForegroundWindow() == second);
  REQUIRE(BringWindowToTop(desktop));
  CHECK(GetForegroundWindow() == desktop);
  CHECK(ActivationsOf(second).back() == std::make_pair(WPARAM{WA_INACTIVE}, reinterpret_cast<LPARAM>(desktop)));
  DestroyWindow(first);
  DestroyWindow(second);
  CHECK(GetForegroundWindow() == desktop);

  // A window the desktop owns is a top-level window.
  HWND owned = CreateWindowExW(0, u"Recorder", u"owned", 0, 0, 0, 0, 0, desktop, nullptr, nullptr, nullptr);
  REQUIRE(owned != nullptr);
  CHECK(FindWindowW(u"Recorder", u"owned") == owned);
  CHECK(SendMessageW(desktop, WM_USER, 1, 0) == 0);
}
