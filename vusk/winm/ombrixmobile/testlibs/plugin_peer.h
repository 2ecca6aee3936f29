// What a test asks of the plug-in peer (plugin_peer_main.cc), a process that
// stands in for the home-screen plug-in's side of the link.
#pragma once

#include <cstdint>

#include "windows.h"

constexpr char16_t kPluginPeerControlClassName[] = u"PluginPeerControl";
// The journal in which the peer notes what its message window received.
constexpr char kPluginPeerJournal[] = "plugin";

// WM_COPYDATA to the control window with this dwData and a PluginPeerSend:
// the peer sends the message to the application's message window and
// answers the application's reply (-1 when it finds no such window).
constexpr ULONG_PTR kPluginPeerSend = 1;
// Destroys the peer's message window and makes a new one, as a reloaded
// plug-in does; answers the new window.
constexpr UINT kPluginPeerRenewWindow = WM_USER;
// Ends the peer.
constexpr UINT kPluginPeerQuit = WM_USER + 1;

struct PluginPeerSend {
  uint32_t message;
  // 1: wParam is the peer's message window instead of the value below.
  uint32_t own_window;
  uint64_t wparam;
  int64_t lparam;
};
static_assert(sizeof(PluginPeerSend) == 24, "PluginPeerSend crosses processes");
