// Tests of windows across the processes of a device: lookup, sends with
// answers, copied blocks, nested sends, modal handlers, posts, broadcasts,
// and peers that die.
#include <chrono>
#include <thread>

#include "doctest/doctest.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"

TEST_CASE("a second process finds a window by class, gets its answer, its copied block and a nested send") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  CHECK(FindWindowW(u"peerwindow", nullptr) == peer.window());
  CHECK(FindWindowW(u"PeerWindow", u"Peer") == peer.window());
  CHECK(FindWindowW(u"PeerWindow", u"peer") == nullptr);
  CHECK(FindWindowW(nullptr, u"Peer UI") == peer.ui());
  CHECK(IsWindow(peer.window()));

  CHECK(SendMessageW(peer.window(), kPeerDouble, 21, 0) == 42);

  std::vector<unsigned char> block(300);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7);
  COPYDATASTRUCT copy{0x8019, static_cast<DWORD>(block.size()), block.data()};
  CHECK(SendMessageW(peer.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)) == 300);
  std::string hex;
  for (unsigned char b : block) {
    static const char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  CHECK(PeerJournalHas("copy 32793 " + hex));
  COPYDATASTRUCT empty{7, 0, nullptr};
  CHECK(SendMessageW(peer.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)) == 0);
  CHECK(PeerJournalHas("copy 7 "));

  // The peer's handler sends back to a window of this thread while this
  // thread waits for the peer's answer.
  HWND own = CreateRecordingWindow();
  CHECK(SendMessageW(peer.window(), kPeerSendBack, reinterpret_cast<WPARAM>(own), 5) == 6 + 1000);
  CHECK(MessagesOf(own) == std::vector<UINT>{WM_CREATE, WM_USER});

  CHECK(PostMessageW(peer.window(), WM_CLOSE, 0, 0));
  CHECK(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  CHECK(FindWindowW(u"PeerWindow", nullptr) == nullptr);
}

TEST_CASE("a send to a process killed while the send waits fails at once") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  std::thread killer([&peer] {
    if (WaitUntilInHostTime([] { return PeerJournalHas("hanging"); })) peer.Kill();
  });
  auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  CHECK(SendMessageW(peer.window(), kPeerHang, 0, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  killer.join();
  CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(10));
  // Its entries stay in the list until someone looks, and are ignored then.
  CHECK(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  CHECK(FindWindowW(u"PeerWindow", nullptr) == nullptr);
  CHECK_FALSE(IsWindow(peer.window()));
  SetLastError(0);
  CHECK(SendMessageW(peer.window(), kPeerDouble, 1, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  CHECK_FALSE(PostMessageW(peer.window(), kPeerRecord, 1, 0));
}

TEST_CASE("a send waits while the receiver's handler runs a modal loop") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  HWND target = peer.window();
  std::thread ender([target] {
    if (WaitUntilInHostTime([] { return PeerJournalHas("modal"); })) PostMessageW(target, kPeerEndModal, 0, 0);
  });
  CHECK(SendMessageW(target, kPeerModal, 0, 0) == 77);
  ender.join();
}

TEST_CASE("posts and broadcasts reach the windows of another process") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  CHECK(PostMessageW(peer.window(), kPeerRecord, 7, 0));
  CHECK(WaitUntilInHostTime([] { return PeerJournalHas("posted 7"); }));

  HWND own = CreateRecordingWindow();
  HWND child = CreateRecordingWindow(own);
  CHECK(PostMessageW(HWND_BROADCAST, kPeerRecord, 9, 0));
  CHECK(WaitUntilInHostTime([] {
    int count = 0;
    for (const std::string& line : WinceReadJournal("peer")) count += line == "posted 9" ? 1 : 0;
    return count == 2;
  }));
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.hwnd == own);
  CHECK(msg.message == kPeerRecord);
  CHECK_FALSE(PeekMessageW(&msg, child, 0, 0, PM_REMOVE));

  COPYDATASTRUCT copy{1, 0, nullptr};
  CHECK_FALSE(PostMessageW(peer.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
  CHECK(GetLastError() == ERROR_MESSAGE_SYNC_ONLY);
}

TEST_CASE("FindWindowW finds top-level windows of this process too, never child windows") {
  TestDevice device;
  HWND own = CreateRecordingWindow();
  HWND child = CreateRecordingWindow(own);
  REQUIRE(child != nullptr);
  CHECK(FindWindowW(u"Recorder", nullptr) == own);
  DestroyWindow(own);
  CHECK(FindWindowW(u"Recorder", nullptr) == nullptr);
  WinceFaultArm("FindWindowW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  HWND again = CreateRecordingWindow();
  CHECK(FindWindowW(u"Recorder", nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(FindWindowW(u"Recorder", nullptr) == again);
}
