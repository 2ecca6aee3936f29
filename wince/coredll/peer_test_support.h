// Test support: the peer program (a second process on the test device) and
// bounded waits for what it does.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "windows.h"

// Its messages (see peer_program.cc).
constexpr UINT kPeerDouble = WM_USER;
constexpr UINT kPeerSendBack = WM_USER + 1;
constexpr UINT kPeerHang = WM_USER + 2;
constexpr UINT kPeerModal = WM_USER + 3;
constexpr UINT kPeerEndModal = WM_USER + 4;
constexpr UINT kPeerRecord = WM_USER + 5;
constexpr UINT kPeerShowPainted = WM_USER + 6;
constexpr UINT kPeerRepaint = WM_USER + 7;
constexpr UINT kPeerAddControls = WM_USER + 8;

constexpr const char16_t* kPeerPath = u"\\Program Files\\Peer\\peer.exe";

inline void InstallPeer(const TestDevice& device) {
  InstallLibrary(device, WINCE_TEST_PEER_PROGRAM, "Program Files/Peer/peer.exe");
}

// Tests cond every 10 ms of host time for at most 10 s (processes start slowly
// under the sanitizers); the device clock may stand frozen meanwhile.
template <typename Cond>
bool WaitUntilInHostTime(Cond cond) {
  for (int i = 0; i < 1000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return cond();
}

inline bool PeerJournalHas(const std::string& line) {
  for (const std::string& l : WinceReadJournal("peer")) {
    if (l == line) return true;
  }
  return false;
}

// A running peer with its windows; ended (killed when it does not quit) when
// the test is over.
class Peer {
 public:
  explicit Peer(const char16_t* parameters = u"-window") {
    std::u16string line = parameters;
    ok_ = CreateProcessW(kPeerPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info_) &&
          WaitUntilInHostTime([this] {
            window_ = FindWindowW(u"PeerWindow", nullptr);
            ui_ = FindWindowW(u"PeerUi", nullptr);
            return window_ != nullptr && ui_ != nullptr;
          });
  }
  ~Peer() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Kill();
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ok() const { return ok_; }
  HWND window() const { return window_; }
  HWND ui() const { return ui_; }
  HANDLE process() const { return info_.hProcess; }
  pid_t pid() const { return static_cast<pid_t>(info_.dwProcessId); }
  void Kill() const { kill(static_cast<pid_t>(info_.dwProcessId), SIGKILL); }

 private:
  PROCESS_INFORMATION info_{};
  HWND window_ = nullptr;
  HWND ui_ = nullptr;
  bool ok_ = false;
};
