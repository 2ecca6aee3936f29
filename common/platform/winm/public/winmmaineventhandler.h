// Routing of window messages to objects: the process-wide router subclasses
// each registered window with one shared procedure and hands every message
// to the window's WindowHandler.
#pragma once

#include <cstdint>

#include "common/base/public/ghashmap.h"
#include "windows.h"

class WindowHandler {
 public:
  // Answers every message of its window; the router never calls the window's
  // previous procedure, so a handler calls DefWindowProcW or a saved
  // procedure where it wants default processing.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
  virtual ~WindowHandler();
};

struct WindowRegistration {
  HWND key;
  WindowHandler* handler;  // not owned
  LONG previous;           // procedure before subclassing
  LONG installed;          // read back right after subclassing
};

// UI thread only.
class WinmMainEventHandler {
 public:
  // Sent to a window to find out whether a foreign subclass still forwards
  // to the shared procedure, which then answers kProbeAnswer.
  static constexpr UINT kProbeMessage = 0x8081;
  static constexpr LRESULT kProbeAnswer = 535;

  // The router, created on first use or with one more reference.
  static WinmMainEventHandler* Acquire();
  // At the last reference the router goes; registrations still present are
  // not freed.
  void Release();

  // Subclasses the window and records handler for it; answers the previous
  // procedure, or 0 (changing nothing) when the window is registered.
  LONG RegisterWindowHandler(HWND window, WindowHandler* handler);
  // Restores the window's procedure; fatal when the window is not registered.
  void UnregisterWindowHandler(HWND window);

  // The shared procedure: the registered handler answers, otherwise
  // DefWindowProcW.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Windows registered now.
  int registered_count() const { return registrations_.count(); }

  virtual ~WinmMainEventHandler();

 private:
  WinmMainEventHandler();
  WinmMainEventHandler(const WinmMainEventHandler&) = delete;
  WinmMainEventHandler& operator=(const WinmMainEventHandler&) = delete;

  // The registration takes the window's place in the map, without touching
  // its procedure.
  void Insert(WindowRegistration* registration);

  GHashMap<WindowRegistration, WordKeys<WindowRegistration>> registrations_;
  int32_t references_ = 1;
};
