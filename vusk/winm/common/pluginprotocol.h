// The messages between the application and the home-screen plug-in, which
// run in different processes and meet only through two hidden windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "windows.h"

// The application's message window and the plug-in's.
constexpr char16_t kAppMessageWindowClassName[] = u"AppMessageWindowClass";
constexpr char16_t kAppMessageWindowTitle[] = u"OmbrixMobileWindow";
constexpr char16_t kPluginMessageWindowClassName[] = u"PluginMessageWindowClass";

// Plug-in (and others) to the application.
constexpr UINT kAppMsgShowUi = 0x8010;
constexpr UINT kAppMsgHideUi = 0x8011;
// wParam: left | top << 16; lParam: width | height << 16.
constexpr UINT kAppMsgSetBounds = 0x8012;
// wParam: the plug-in's message window.
constexpr UINT kAppMsgRegisterPlugin = 0x8014;
constexpr UINT kAppMsgQuit = 0x8015;
constexpr UINT kAppMsgPluginGone = 0x8016;
constexpr UINT kAppMsgReconnectPlugin = 0x8017;
// The dwData of a WM_COPYDATA that carries a FontRecord.
constexpr ULONG_PTR kAppMsgFontData = 0x8019;
constexpr UINT kAppMsgActivate = 0x801A;
// wParam, lParam: x and y relative to the box.
constexpr UINT kAppMsgClick = 0x801B;
constexpr UINT kAppMsgRedrawBox = 0x801C;
// The application's answer to kAppMsgQuit.
constexpr LRESULT kAppQuitReply = 1;

// The application to the plug-in.
constexpr UINT kPluginMsgKey = 0x8100;
constexpr UINT kPluginMsgResendBounds = 0x8101;
constexpr UINT kPluginMsgScrollIntoView = 0x8102;
constexpr UINT kPluginMsgSettingChange = 0x8103;
constexpr UINT kPluginMsgSettingReset = 0x8104;
constexpr UINT kPluginMsgAppHidden = 0x8105;
constexpr UINT kPluginMsgFocusDesktop = 0x8106;
constexpr UINT kPluginMsgUiHidden = 0x8107;
constexpr UINT kPluginMsgUiShown = 0x8108;
// The dwData of a WM_COPYDATA with the box picture: height rows, top first,
// 4 bytes a pixel (blue, green, red, unused).
constexpr ULONG_PTR kPluginMsgImageData = 0x8109;
// wParam: width; lParam: height of the next picture.
constexpr UINT kPluginMsgImageSize = 0x810A;
constexpr UINT kPluginMsgImageStale = 0x810B;
// The plug-in's answer to every message.
constexpr LRESULT kPluginReplyOk = 200;

// The home screen's font, as the plug-in sends it.
struct FontRecord {
  static constexpr size_t kFaceUnits = 50;
  // NUL-terminated within the 50 units.
  char16_t face[kFaceUnits];
  // 400 normal, 700 bold.
  int32_t weight;
  // The absolute size; 0: the record holds no font.
  int32_t size;
};
static_assert(sizeof(FontRecord) == 108, "FontRecord is the plug-in's 108-byte block");
static_assert(offsetof(FontRecord, weight) == 100 && offsetof(FontRecord, size) == 104, "FontRecord layout");

// Reads a font block: only one of exactly 108 bytes whose face ends with a
// NUL within its 50 units.
inline bool ReadFontRecord(const COPYDATASTRUCT* block, FontRecord* font) {
  if (block == nullptr || block->cbData != sizeof(FontRecord) || block->lpData == nullptr) return false;
  FontRecord read;
  std::memcpy(&read, block->lpData, sizeof(FontRecord));
  bool terminated = false;
  for (char16_t unit : read.face) terminated = terminated || unit == 0;
  if (!terminated) return false;
  *font = read;
  return true;
}
