// Test support: the plug-in peer (testlibs/plugin_peer_main.cc), a process
// of the test device in the home-screen plug-in's place, and what its
// message window received.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/ombrixmobile/testlibs/plugin_peer.h"
#include "wince/coredll/module_test_support.h"
#include "wince/coredll/peer_test_support.h"

constexpr const char16_t* kPluginPeerPath = u"\\Program Files\\Plugin Peer\\pluginpeer.exe";

inline void InstallPluginPeer(const TestDevice& device) {
  InstallLibrary(device, OMBRIX_TEST_PLUGIN_PEER_PROGRAM, "Program Files/Plugin Peer/pluginpeer.exe");
}

inline std::string WindowNumber(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

// A running peer; ended (killed when it does not quit) when the test is over.
class PluginPeer {
 public:
  PluginPeer() {
    std::u16string line;
    ok_ = CreateProcessW(kPluginPeerPath, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                         &info_) &&
          WaitUntilInHostTime([this] {
            control_ = FindWindowW(kPluginPeerControlClassName, nullptr);
            window_ = FindWindowW(kPluginMessageWindowClassName, nullptr);
            return control_ != nullptr && window_ != nullptr;
          });
  }
  ~PluginPeer() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) Quit();
    if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0) {
      kill(static_cast<pid_t>(info_.dwProcessId), SIGKILL);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hProcess);
    CloseHandle(info_.hThread);
  }
  PluginPeer(const PluginPeer&) = delete;
  PluginPeer& operator=(const PluginPeer&) = delete;

  bool ok() const { return ok_; }
  // Its message window, of the class "PluginMessageWindowClass".
  HWND window() const { return window_; }
  HWND control() const { return control_; }

  // The peer sends the message to the application's message window and
  // answers its reply; own_window puts the peer's message window in wParam.
  LRESULT SendToApplication(UINT message, WPARAM wparam, LPARAM lparam, bool own_window = false) const {
    PluginPeerSend send{message, own_window ? 1u : 0u, static_cast<uint64_t>(wparam), static_cast<int64_t>(lparam)};
    COPYDATASTRUCT block{kPluginPeerSend, sizeof send, &send};
    return SendMessageW(control_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
  }
  // As a reloaded plug-in: the old message window goes, a new one comes.
  void RenewWindow() { window_ = reinterpret_cast<HWND>(SendMessageW(control_, kPluginPeerRenewWindow, 0, 0)); }
  // Ends the peer and waits for it.
  bool Quit() const {
    PostMessageW(control_, kPluginPeerQuit, 0, 0);
    return WaitForSingleObject(info_.hProcess, 10000) == WAIT_OBJECT_0;
  }

 private:
  PROCESS_INFORMATION info_{};
  HWND window_ = nullptr;
  HWND control_ = nullptr;
  bool ok_ = false;
};

// What the peers' message windows received since the last call, in order:
// "<window> <message id> <wParam> <lParam>", a block as "<window> copy
// <dwData> from <sender> <bytes in hex>".
class PluginJournal {
 public:
  std::vector<std::string> Next() {
    std::vector<std::string> lines = WinceReadJournal(kPluginPeerJournal);
    std::vector<std::string> out(lines.begin() + static_cast<long>(std::min(seen_, lines.size())), lines.end());
    seen_ = lines.size();
    return out;
  }

 private:
  size_t seen_ = 0;
};
