// Tests of windows across the processes of a device: lookup, sends with
// answers, copied blocks, nested sends, modal handlers, posts, broadcasts,
// peers that die, and requests no sender of ours writes.
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "doctest/doctest.h"
#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/window_ipc.h"
#include "wince/coredll/window_test_support.h"
#include "windows.h"

// Every case makes its own TestDevice, and the cases about other processes install and start a
// Peer on it before anything else. The tests then use the ordinary window calls on the peer's
// handles, so lookup goes through the window list and delivery through the socket transport. What
// the peer's handlers saw is checked through its journal, as they run in another process. Only the
// malformed-request case skips the normal sender and writes records itself.
TEST_CASE("a second process finds a window by class, gets its answer, its copied block and a nested send") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  // Class names match without regard to case, while titles must match exactly: "peerwindow" finds
  // the window, but the title "peer" does not find "Peer".
  CHECK(FindWindowW(u"peerwindow", nullptr) == peer.window());
  CHECK(FindWindowW(u"PeerWindow", u"Peer") == peer.window());
  CHECK(FindWindowW(u"PeerWindow", u"peer") == nullptr);
  CHECK(FindWindowW(nullptr, u"Peer UI") == peer.ui());
  CHECK(IsWindow(peer.window()));

  CHECK(SendMessageW(peer.window(), kPeerDouble, 21, 0) == 42);

  // As 7 is odd, the first 256 products modulo 256 take every byte value once. The block thus
  // holds zeros and line breaks, and shows that it travels by length and not as text.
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
  // The journal has the code in decimal: 0x8019 is 32793.
  CHECK(PeerJournalHas("copy 32793 " + hex));
  // A null pointer is valid when the size is 0. The send answers 0 here, as a failed send would,
  // so only the journal line proves that the handler ran.
  COPYDATASTRUCT empty{7, 0, nullptr};
  CHECK(SendMessageW(peer.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)) == 0);
  CHECK(PeerJournalHas("copy 7 "));

  // The peer's handler sends back to a window of this thread while this
  // thread waits for the peer's answer.
  HWND own = CreateRecordingWindow();
  // This finishes only because WinceRemoteSend runs messages sent to this thread's windows while a
  // helper thread reads the answer. With a plain blocking read, each side would wait for the
  // other.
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
  // The kill waits for the handler's journal line, so it falls while the answer is outstanding. An
  // earlier kill could make the connection fail instead, which is another path.
  std::thread killer([&peer] {
    if (WaitUntilInHostTime([] { return PeerJournalHas("hanging"); })) peer.Kill();
  });
  auto start = std::chrono::steady_clock::now();
  SetLastError(0);
  CHECK(SendMessageW(peer.window(), kPeerHang, 0, 0) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  killer.join();
  // The peer's death closes its end of the connection, which ends the read without a reply. The
  // bound tells that from a send that goes on waiting.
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
  // The end message must come from another thread, because this one is blocked in the send until
  // the modal loop returns.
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
  // One delivery is not enough: the broadcast must leave two lines in the peer's journal.
  CHECK(WaitUntilInHostTime([] {
    int count = 0;
    for (const std::string& line : WinceReadJournal("peer")) count += line == "posted 9" ? 1 : 0;
    return count == 2;
  }));
  MSG msg;
  REQUIRE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  CHECK(msg.hwnd == own);
  CHECK(msg.message == kPeerRecord);
  // A broadcast goes to top-level windows, so the child's queue must hold nothing.
  CHECK_FALSE(PeekMessageW(&msg, child, 0, 0, PM_REMOVE));

  COPYDATASTRUCT copy{1, 0, nullptr};
  // A post returns before the message is handled, when the caller's block may be gone, so
  // WM_COPYDATA can only be sent.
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
  // The armed error hits just the next lookup: that one fails although the window exists, and the
  // one after it finds the window.
  WinceFaultArm("FindWindowW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  HWND again = CreateRecordingWindow();
  CHECK(FindWindowW(u"Recorder", nullptr) == nullptr);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(FindWindowW(u"Recorder", nullptr) == again);
}

namespace {

// Writes one request straight to a process's socket, as a foreign or damaged
// sender could; false when no answer came back.
bool SendRaw(pid_t pid, const WinceIpcRequest& request, WinceIpcReply* reply) {
  int fd = WinceConnectToProcess(pid);
  if (fd < 0) return false;
  // Only the record is written, so copy_size must stay 0. With a larger size the listener would
  // wait for block bytes while this side waits for an answer.
  bool answered = write(fd, &request, sizeof request) == static_cast<ssize_t>(sizeof request) &&
                  read(fd, reply, sizeof *reply) == static_cast<ssize_t>(sizeof *reply);
  close(fd);
  return answered;
}

}  // namespace

TEST_CASE("a copy without its block, a block without a copy and an unknown kind reach no handler") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  pid_t pid = peer.pid();
  WinceIpcRequest request;
  request.window = reinterpret_cast<uintptr_t>(peer.window());

  // A raw WM_COPYDATA whose lParam, were it followed, points anywhere.
  request.kind = kWinceIpcSend;
  request.message = WM_COPYDATA;
  // has_copy is still 0, and the listener refuses that mismatch before it looks up the window or
  // uses the lParam.
  request.lparam = 0x1234;
  WinceIpcReply reply;
  REQUIRE(SendRaw(pid, request, &reply));
  CHECK(reply.ok == 0);
  CHECK(reply.error == ERROR_INVALID_PARAMETER);
  // The same, posted.
  request.kind = kWinceIpcPost;
  REQUIRE(SendRaw(pid, request, &reply));
  CHECK(reply.ok == 0);
  // An empty block with a message that is no copy.
  request.kind = kWinceIpcPost;
  request.message = kPeerRecord;
  request.wparam = 77;
  request.has_copy = 1;
  REQUIRE(SendRaw(pid, request, &reply));
  CHECK(reply.ok == 0);
  // A kind the listener does not know is not answered at all.
  request.has_copy = 0;
  // Serve closes the connection without a reply, so the read gets 0 bytes and SendRaw answers
  // false.
  request.kind = 7;
  CHECK_FALSE(SendRaw(pid, request, &reply));

  // A normal send still works afterwards, so the refused requests have not stopped the listener.
  CHECK(SendMessageW(peer.window(), kPeerDouble, 21, 0) == 42);
  for (const std::string& line : WinceReadJournal("peer")) {
    CHECK(line.rfind("copy", 0) != 0);
    CHECK(line != "posted 77");
  }
}

TEST_CASE("GetClassNameW names the class of a window of another process and of this one") {
  TestDevice device;
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  WCHAR name[32] = {};
  // The result leaves out the terminator: 10 for "PeerWindow". A buffer of 5 holds 4 characters
  // and the terminator, hence "Peer".
  CHECK(GetClassNameW(peer.window(), name, 32) == 10);
  CHECK(std::u16string(name) == u"PeerWindow");
  CHECK(GetClassNameW(peer.window(), name, 5) == 4);
  CHECK(std::u16string(name) == u"Peer");
  HWND own = CreateRecordingWindow();
  CHECK(GetClassNameW(own, name, 32) > 0);
  CHECK(FindWindowW(name, nullptr) == own);
  SetLastError(0);
  CHECK(GetClassNameW(peer.window(), nullptr, 32) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  peer.Kill();
  CHECK(WaitForSingleObject(peer.process(), 10000) == WAIT_OBJECT_0);
  SetLastError(0);
  CHECK(GetClassNameW(peer.window(), name, 32) == 0);
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
}
