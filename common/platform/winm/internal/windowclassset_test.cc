// WindowClassSet: classes on the default procedure, registered afresh by the
// latest set and unregistered when a set goes.
#include <doctest/doctest.h>

#include "common/platform/winm/public/windowclassset.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Follows window classes from registration through window creation to removal with their set.
// CreateOf makes a bare window by class name, so a null result shows that the class is gone. Each
// case sets up its TestDevice before the first platform call.
HWND CreateOf(LPCWSTR name) {
  return CreateWindowExW(0, name, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

TEST_CASE("a registered class makes windows on the default procedure and goes with its set") {
  TestDevice device;
  {
    WindowClassSet set(nullptr);
    CHECK(set.Register(GString::FromUtf8("PanelClass")) != 0);
    HWND window = CreateOf(u"PanelClass");
    REQUIRE(window != nullptr);
    CHECK(SendMessageW(window, WM_USER, 0, 0) == 0);
    // The default procedure destroys the window on WM_CLOSE; a live window would keep its class
    // from being unregistered.
    SendMessageW(window, WM_CLOSE, 0, 0);
    CHECK_FALSE(IsWindow(window));
  }
  CHECK(CreateOf(u"PanelClass") == nullptr);
  CHECK(GetLastError() == ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_CASE("the same class name through two sets is registered by the second and unregistered by either") {
  for (bool first_goes_first : {true, false}) {
    CAPTURE(first_goes_first);
    TestDevice device;
    auto* first = new WindowClassSet(nullptr);
    auto* second = new WindowClassSet(nullptr);
    ATOM a = first->Register(GString::FromUtf8("Shared"));
    ATOM b = second->Register(GString::FromUtf8("Shared"));
    CHECK(a != 0);
    CHECK(b != 0);
    // Register drops the name before registering it, so the second call gets a new atom instead of
    // failing as a duplicate.
    CHECK(b != a);
    delete (first_goes_first ? first : second);
    // Both sets recorded the name, so whichever goes first takes the class along.
    CHECK(UnregisterClassW(u"Shared", nullptr) == FALSE);
    CHECK(GetLastError() == ERROR_CLASS_DOES_NOT_EXIST);
    delete (first_goes_first ? second : first);
  }
}

TEST_CASE("a class the platform refuses answers 0") {
  TestDevice device;
  WindowClassSet set(nullptr);
  WinceFaultArm("RegisterClassW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(set.Register(GString::FromUtf8("Refused")) == 0);
  CHECK(set.Register(GString::FromUtf8("Refused")) != 0);
}
