// WinmMainEventHandler: subclassing, dispatch, and unsubclassing that copes
// with a foreign subclass put on top of the shared procedure.
#include "common/platform/winm/public/winmmaineventhandler.h"

#include "common/base/public/logging.h"

namespace {

WinmMainEventHandler* g_router = nullptr;

constexpr int kInitialEntries = 23;

// Stands in for a departing registration while the router finds out whether
// a foreign subclass still forwards to the shared procedure.
class ProbeWindowHandler : public WindowHandler {
 public:
  LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
    return message == WinmMainEventHandler::kProbeMessage ? WinmMainEventHandler::kProbeAnswer : 1;
  }
};

}  // namespace

WindowHandler::~WindowHandler() = default;

WinmMainEventHandler::WinmMainEventHandler() : registrations_(kInitialEntries) {}

WinmMainEventHandler::~WinmMainEventHandler() = default;

WinmMainEventHandler* WinmMainEventHandler::Acquire() {
  if (g_router == nullptr) {
    g_router = new WinmMainEventHandler();
  } else {
    ++g_router->references_;
  }
  return g_router;
}

void WinmMainEventHandler::Release() {
  if (--references_ > 0) return;
  if (g_router == this) g_router = nullptr;
  delete this;
}

void WinmMainEventHandler::Insert(WindowRegistration* registration) {
  int limit = GHashMapEntryLimit(registrations_.size());
  if (10 * registrations_.count() >= 9 * limit) registrations_.Rehash(2 * limit + 1);
  registrations_.Insert(registration);
}

LONG WinmMainEventHandler::RegisterWindowHandler(HWND window, WindowHandler* handler) {
  if (registrations_.Find(window) != nullptr) return 0;
  LONG previous = SetWindowLongW(window, GWL_WNDPROC, &WinmMainEventHandler::WindowProc);
  LONG installed = GetWindowLongW(window, GWL_WNDPROC);
  Insert(new WindowRegistration{window, handler, previous, installed});
  return previous;
}

void WinmMainEventHandler::UnregisterWindowHandler(HWND window) {
  KDASSERT(registrations_.Find(window) != nullptr, "UnregisterWindowHandler of a window that is not registered");
  WindowRegistration* registration = registrations_.Erase(window);
  LONG replaced = SetWindowLongW(window, GWL_WNDPROC, registration->previous);
  if (replaced != registration->installed) {
    // Someone subclassed the window after us: theirs goes back at once.
    SetWindowLongW(window, GWL_WNDPROC, replaced);
    LogWarningIfEnabled("Callback ");
    ProbeWindowHandler probe;
    Insert(new WindowRegistration{window, &probe, 0, 0});
    if (SendMessageW(window, kProbeMessage, 0, 0) == kProbeAnswer) {
      // It forwards to us and would reach nobody now: drop it.
      SetWindowLongW(window, GWL_WNDPROC, registration->previous);
      SendMessageW(window, kProbeMessage, 0, 0);
    }
    delete registrations_.Erase(window);
  }
  delete registration;
}

LRESULT CALLBACK WinmMainEventHandler::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_router == nullptr) {
    LogWarningIfEnabled("Message Sent to WinmMainEventHandler which didn't exist.");
  } else if (WindowRegistration* registration = g_router->registrations_.Find(window)) {
    return registration->handler->HandleMessage(window, message, wparam, lparam);
  } else {
    LogWarningIfEnabled("No event handler set.  Use RegisterWindowHandler.");
  }
  return DefWindowProcW(window, message, wparam, lparam);
}
