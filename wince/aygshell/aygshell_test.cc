// Tests of the shell helper, timer, phone, HTML control, COM and input-method
// modules as the system binds them.
#include "aygshell.h"

#include "doctest/doctest.h"
#include "htmlview.h"
#include "mmtimer.h"
#include "phone.h"
#include "testing/test_device.h"
#include "wince/coredll/module_test_support.h"
#include "wince_device.h"
#include "windows.h"

namespace {

LRESULT CALLBACK Plain(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Makes a zero-sized window without a parent, so it is top-level and also gets what is sent to
// top-level windows. The result of RegisterClassW is not looked at: a repeated call may find the
// class already there, and CreateWindowExW needs just the name.
HWND PlainWindow() {
  WNDCLASSW c{};
  c.lpfnWndProc = &Plain;
  c.lpszClassName = u"Plain";
  RegisterClassW(&c);
  return CreateWindowExW(0, u"Plain", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// Whether the module's export of that name is the function.
template <typename F>
bool Binds(const char16_t* module, const char16_t* name, F* function) {
  // The addresses are compared, not just the lookup, so an export entry that has the right name
  // but points at another function fails too.
  return reinterpret_cast<F*>(GetProcAddressW(LoadLibraryW(module), name)) == function;
}

}  // namespace

TEST_CASE("the bound modules are found by name unless the profile leaves them out") {
  // The profile line takes htmlview out. The other modules have no line and must be found without
  // one.
  TestDevice device("module.htmlview = 0\n");
  CHECK(Binds(u"aygshell", u"SHCreateMenuBar", &SHCreateMenuBar));
  // Upper case and the .DLL ending must lead to the same module as the bare lower-case name.
  CHECK(Binds(u"AYGSHELL.DLL", u"SHGetUIMetrics", &SHGetUIMetrics));
  CHECK(Binds(u"aygshell", u"SHSipPreference", &SHSipPreference));
  CHECK(Binds(u"aygshell", u"SHFindMenuBar", &SHFindMenuBar));
  CHECK(Binds(u"mmtimer", u"timeGetTime", &timeGetTime));
  CHECK(Binds(u"phone", u"PhoneMakeCall", &PhoneMakeCall));
  CHECK(LoadLibraryW(u"htmlview") == nullptr);
  // Read straight after the failed load, before another call can replace the last error.
  CHECK(GetLastError() == ERROR_MOD_NOT_FOUND);
}

TEST_CASE("SHCreateMenuBar makes a bar from a menu resource of the given module") {
  TestDevice device;
  std::u16string path = InstallLibrary(device, WINCE_TEST_MARKER_LIB, "Program Files/Ombrix/marker.dll");
  // Opened as a data file, since the test needs the library's menu resource and none of its code.
  HMODULE resources = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  REQUIRE(resources != nullptr);
  HWND parent = PlainWindow();
  SHMENUBARINFO info{};
  // The size of the structure on the device. The menu bar tests pass the host's sizeof instead,
  // and SHCreateMenuBar takes both.
  info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
  info.hwndParent = parent;
  info.dwFlags = SHCMBF_HMENU | SHCMBF_HIDESIPBUTTON;
  info.nToolBarId = 15000;
  info.hInstRes = resources;
  REQUIRE(SHCreateMenuBar(&info));
  CHECK(GetParent(info.hwndMB) == parent);
  // The lparam holds 3 in both halves: the mask of the flags to change is low and their new values
  // are high.
  CHECK(SendMessageW(info.hwndMB, SHCMBM_OVERRIDEKEY, VK_ESCAPE, 0x30003) == TRUE);

  // The library has no menu of this number. hwndMB is cleared so that the handle of the first bar
  // does not linger in the structure.
  info.nToolBarId = 15999;
  info.hwndMB = nullptr;
  CHECK_FALSE(SHCreateMenuBar(&info));
  CHECK(GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND);
  // The number is still 15999, so success here shows that an empty bar does not look for a menu
  // resource.
  info.dwFlags = SHCMBF_EMPTYBAR;
  CHECK(SHCreateMenuBar(&info));
  info.hwndParent = reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0});
  CHECK_FALSE(SHCreateMenuBar(&info));
  CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
  // The parent handle is still the bad one, yet the error is now the one for a bad parameter: the
  // size is checked before the window.
  info.cbSize = 35;
  CHECK_FALSE(SHCreateMenuBar(&info));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

// Each helper is called once with a good window or structure and then, for the first three, with
// something it must refuse: a null window or a size of 0.
TEST_CASE("dialog, activation, setting-change and gesture helpers check their window") {
  TestDevice device;
  HWND window = PlainWindow();
  SHINITDLGINFO dialog{SHIDIM_FLAGS, window, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN};
  CHECK(SHInitDialog(&dialog));
  dialog.hDlg = nullptr;
  CHECK_FALSE(SHInitDialog(&dialog));

  SHACTIVATEINFO activate{};
  activate.cbSize = SHACTIVATEINFO_DEVICE_SIZE;
  // Says the panel was up. Losing activation must copy this into fSipOnDeactivation, which is
  // checked below after WA_INACTIVE.
  activate.fSipUp = 1;
  CHECK(SHHandleWMActivate(window, WA_ACTIVE, 0, &activate, 0));
  // The flags are bit-fields, and CHECK takes its operand by reference, so they are cast to plain
  // values first.
  CHECK(static_cast<int>(activate.fActive) == 1);
  CHECK(SHHandleWMActivate(window, WA_INACTIVE, 0, &activate, 0));
  CHECK(static_cast<int>(activate.fActive) == 0);
  CHECK(static_cast<int>(activate.fSipOnDeactivation) == 1);
  CHECK(SHHandleWMSettingChange(window, 0, 0, &activate));
  CHECK_FALSE(SHHandleWMSettingChange(nullptr, 0, 0, &activate));
  // The window is still good, so the refusal comes from the size alone.
  activate.cbSize = 0;
  CHECK_FALSE(SHHandleWMActivate(window, WA_ACTIVE, 0, &activate, 0));

  SHRGINFO gesture{SHRGINFO_DEVICE_SIZE, window, {5, 5}, SHRG_RETURNCMD};
  // With no press in progress there is no gesture, and SHRG_RETURNCMD makes the result 0 instead
  // of a command.
  CHECK(SHRecognizeGesture(&gesture) == 0);
}

// The three metrics come from one font size. 12 points at 192 dots per inch are 12 * 192 / 72 = 32
// pixels, and 133 percent is 12 points measured against 9 (1200 / 9 = 133.3).
TEST_CASE("SHGetUIMetrics answers the profile's font size") {
  TestDevice device("ui.font_points = 12\nscreen.dpi = 192\n");
  DWORD value = 0;
  DWORD required = 0;
  CHECK(SHGetUIMetrics(SHUIM_FONTSIZE_POINT, &value, sizeof value, &required) == S_OK);
  CHECK(value == 12);
  CHECK(required == 4);
  CHECK(SHGetUIMetrics(SHUIM_FONTSIZE_PIXEL, &value, sizeof value, nullptr) == S_OK);
  CHECK(value == 32);
  CHECK(SHGetUIMetrics(SHUIM_FONTSIZE_PERCENTAGE, &value, sizeof value, nullptr) == S_OK);
  CHECK(value == 133);
  // Two bytes cannot hold the DWORD answer, so the call must fail instead of writing past the
  // given size.
  CHECK(FAILED(SHGetUIMetrics(SHUIM_FONTSIZE_POINT, &value, 2, &required)));
  CHECK(SHGetUIMetrics(SHUIM_INVALID, &value, sizeof value, nullptr) == E_INVALIDARG);
}

TEST_CASE("timeGetTime follows the device clock") {
  // With the clock frozen, time moves just by WinceClockAdvance. Otherwise the real time between
  // the two readings would be added and the exact comparison could fail.
  TestDevice device("clock.frozen = 1\n");
  DWORD before = timeGetTime();
  WinceClockAdvance(1500);
  // The subtraction is unsigned, so the difference is right even if the counter wraps between the
  // readings.
  CHECK(timeGetTime() - before == 1500);
}

TEST_CASE("PhoneMakeCall records the number and refuses a call without one") {
  TestDevice device;
  PHONEMAKECALLINFO call{};
  call.cbSize = PHONEMAKECALLINFO_DEVICE_SIZE;
  call.pszDestAddress = u"0800 123";
  call.pszCalledParty = u"Help line";
  CHECK(PhoneMakeCall(&call) == 0);
  call.pszDestAddress = u"";
  CHECK(PhoneMakeCall(&call) == ERROR_INVALID_PARAMETER);
  // One entry for two calls shows that the refused call left nothing in the journal. The fields of
  // an entry are separated by tabs.
  CHECK(WinceReadJournal("phone") == std::vector<std::string>{"call\t0800 123\tHelp line"});
}

TEST_CASE("COM initialisation is counted per thread") {
  TestDevice device;
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK);
  // S_FALSE still counts as a success and raises the count, so it needs its own CoUninitialize.
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_FALSE);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        // This thread starts from its own count, so its first call is expected to give S_OK
        // although the creating thread has already initialised twice.
        HRESULT first = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CoUninitialize();
        return first == S_OK ? 1 : 0;
      },
      nullptr, 0, nullptr);
  // The main thread's count stays at two while the other thread runs, so the two counts overlap in
  // time.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: nothing happens
  // S_OK shows that the count is back at zero, and that the extra CoUninitialize did not take it
  // below zero.
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK);
  CoUninitialize();
  // 2 is COINIT_APARTMENTTHREADED in the Windows headers, a threading model that is refused here.
  CHECK(CoInitializeEx(nullptr, 2) == E_INVALIDARG);
  // The armed error is a Win32 code, but it must come back as E_OUTOFMEMORY, not as the code
  // wrapped into an HRESULT.
  WinceFaultArm("CoInitializeEx", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == E_OUTOFMEMORY);
}

TEST_CASE("SipEnumIM lists the profile's input methods") {
  TestDevice device("sip.input_methods = Keyboard, Transcriber\n");
  // Static because the callback is a plain function pointer: a lambda that captured a local could
  // not be converted to one. It is cleared before each use, as it outlives the test run.
  static std::vector<std::u16string> names;
  names.clear();
  CHECK(SipEnumIM([](IMENUMINFO* info) {
    names.push_back(info->szName);
    // A nonzero result asks for the next input method. Zero would end the listing after the first.
    return 1;
  }));
  CHECK(names == std::vector<std::u16string>{u"Keyboard", u"Transcriber"});
  // The profile is changed while the device exists. Without a panel the call still succeeds but
  // does not call back.
  device.WriteProfile("platform.type = SmartPhone\n");
  names.clear();
  CHECK(SipEnumIM([](IMENUMINFO* info) {
    names.push_back(info->szName);
    return 1;
  }));
  CHECK(names.empty());
}

TEST_CASE("the soft input panel is shown and hidden for the whole device, where the device has one") {
  {
    TestDevice device;
    CHECK_FALSE(WinceInputPanelUp());
    CHECK(SHSipPreference(nullptr, SIP_UP));
    CHECK(WinceInputPanelUp());
    // Asked while the panel is up, so a call that lowered it or reset it to the start state would
    // be noticed.
    CHECK(SHSipPreference(nullptr, SIP_UNCHANGED));
    CHECK(WinceInputPanelUp());
    CHECK(SHSipPreference(PlainWindow(), SIP_FORCEDOWN));
    CHECK_FALSE(WinceInputPanelUp());
    // Raised again first, so that SIP_DOWN has something to lower and is tested apart from
    // SIP_FORCEDOWN.
    CHECK(SHSipPreference(nullptr, SIP_UP));
    CHECK(SHSipPreference(nullptr, SIP_DOWN));
    CHECK_FALSE(WinceInputPanelUp());

    // A null window is accepted above, but a handle that is not null must name an existing window.
    CHECK_FALSE(SHSipPreference(reinterpret_cast<HWND>(0x1234), SIP_UP));
    CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
    CHECK_FALSE(SHSipPreference(nullptr, static_cast<SIPSTATE>(9)));
    CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
    // The fault hits the next call. The panel was down before it, and the last check shows that
    // the failed call did not raise it.
    WinceFaultArm("SHSipPreference", 1, ERROR_NOT_ENOUGH_MEMORY, false);
    CHECK_FALSE(SHSipPreference(nullptr, SIP_UP));
    CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
    CHECK_FALSE(WinceInputPanelUp());
  }
  {
    TestDevice device("sip.up = 1\n");
    CHECK(WinceInputPanelUp());
    CHECK(SHSipPreference(nullptr, SIP_FORCEDOWN));
    CHECK_FALSE(WinceInputPanelUp());
  }
  {
    TestDevice device("platform.type = SmartPhone\n");
    // Without a panel even lowering it is an error, although it would change nothing.
    CHECK_FALSE(SHSipPreference(nullptr, SIP_FORCEDOWN));
    CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  }
}

namespace {

// RECT is a plain C structure without a comparison operator, so the four edges are compared one by
// one.
bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The panel's notices queued for the calling thread's windows so far.
int TakePanelNotices() {
  int notices = 0;
  MSG msg;
  // Both ends of the filter are the same message, so others stay queued. Removing what is read
  // makes each call count just the notices since the last one. A setting change for another reason
  // is removed too but not counted.
  while (PeekMessageW(&msg, nullptr, WM_SETTINGCHANGE, WM_SETTINGCHANGE, PM_REMOVE)) {
    if (msg.wParam == SPI_SETSIPINFO) ++notices;
  }
  return notices;
}

}  // namespace

TEST_CASE("SipGetInfo gives the panel's state and the visible desktop beside it") {
  struct Case {
    const char* profile;
    bool up;
    RECT visible;
    RECT panel;
  };
  // The visible desktop runs from under the taskbar to the bottom of the screen, or to the panel's
  // top edge while it is up. In the last case the panel starts at 640 - 160 = 480. The first case
  // shows that the panel's rectangle is given even while it is down.
  const Case cases[] = {
      {"", false, {0, 26, 240, 320}, {0, 240, 240, 320}},
      {"sip.up = 1\n", true, {0, 26, 240, 240}, {0, 240, 240, 320}},
      {"screen.width = 480\nscreen.height = 640\nsip.height = 160\nscreen.taskbar_height = 52\nsip.up = 1\n",
       true, {0, 52, 480, 480}, {0, 480, 480, 640}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    // Callers may pass the device's size or the host's sizeof, and both must give the same
    // answers.
    for (DWORD size : {DWORD{SIPINFO_DEVICE_SIZE}, DWORD{sizeof(SIPINFO)}}) {
      CAPTURE(size);
      SIPINFO info{};
      info.cbSize = size;
      REQUIRE(SipGetInfo(&info));
      CHECK(info.fdwFlags == (c.up ? SIPF_ON : SIPF_OFF));
      CHECK(SameRect(info.rcVisibleDesktop, c.visible));
      CHECK(SameRect(info.rcSipRect, c.panel));
      CHECK(info.dwImDataSize == 0);
    }
  }
}

TEST_CASE("SipGetInfo refuses a wrong size, a device without a panel and an armed fault") {
  {
    TestDevice device;
    SIPINFO info{};
    // Four bytes short of the device's 48, so it matches neither accepted size.
    info.cbSize = 44;
    CHECK_FALSE(SipGetInfo(&info));
    CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
    CHECK_FALSE(SipGetInfo(nullptr));
    CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
    info.cbSize = SIPINFO_DEVICE_SIZE;
    WinceFaultArm("SipGetInfo", 1, ERROR_NOT_ENOUGH_MEMORY, false);
    CHECK_FALSE(SipGetInfo(&info));
    CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
    // The fault was armed for one call, so the same request now succeeds.
    CHECK(SipGetInfo(&info));
  }
  {
    TestDevice device("platform.type = SmartPhone\n");
    SIPINFO info{};
    info.cbSize = SIPINFO_DEVICE_SIZE;
    CHECK_FALSE(SipGetInfo(&info));
    CHECK(GetLastError() == ERROR_NOT_SUPPORTED);
  }
}

TEST_CASE("a device-sized SIPINFO is filled only within its 48 bytes") {
  TestDevice device;
  SIPINFO info{};
  info.cbSize = SIPINFO_DEVICE_SIZE;
  int marker = 0;
  // With 8-byte pointers this field starts at offset 48: 44 bytes of sizes, flags and rectangles,
  // then padding. It lies just past the device's size, so a write beyond the 48 bytes would change
  // it.
  info.pvImData = &marker;
  REQUIRE(SipGetInfo(&info));
  CHECK(info.pvImData == &marker);
  info.cbSize = sizeof info;
  REQUIRE(SipGetInfo(&info));
  // With the host's full size the field belongs to the structure and is set to null.
  CHECK(info.pvImData == nullptr);
}

TEST_CASE("raising or lowering the panel tells the top-level windows once per change") {
  {
    TestDevice device;
    // The notices go to top-level windows, so without this one there would be none to count.
    HWND window = PlainWindow();
    REQUIRE(window != nullptr);
    CHECK(WinceSetInputPanel(true));
    CHECK(WinceInputPanelUp());
    CHECK(TakePanelNotices() == 1);
    // The panel is already up. Both ways of raising it still report success, but no window is
    // told, as nothing changed.
    CHECK(WinceSetInputPanel(true));
    CHECK(SHSipPreference(nullptr, SIP_UP));
    CHECK(TakePanelNotices() == 0);
    CHECK(SHSipPreference(nullptr, SIP_FORCEDOWN));
    CHECK_FALSE(WinceInputPanelUp());
    CHECK(TakePanelNotices() == 1);
    CHECK(WinceSetInputPanel(false));
    CHECK(TakePanelNotices() == 0);
    DestroyWindow(window);
  }
  {
    TestDevice device("platform.type = SmartPhone\nsip.up = 1\n");
    // The profile starts the panel up, so the refused call can be seen to leave the state alone.
    CHECK_FALSE(WinceSetInputPanel(false));
    CHECK(WinceInputPanelUp());
  }
}

TEST_CASE("SHFindMenuBar finds a window's bar and the desktop's, which by default has none") {
  {
    TestDevice device;
    CHECK(SHFindMenuBar(GetDesktopWindow()) == nullptr);
    HWND parent = PlainWindow();
    CHECK(SHFindMenuBar(parent) == nullptr);
    SHMENUBARINFO info{};
    info.cbSize = SHMENUBARINFO_DEVICE_SIZE;
    info.hwndParent = parent;
    info.dwFlags = SHCMBF_EMPTYBAR;
    REQUIRE(SHCreateMenuBar(&info));
    CHECK(SHFindMenuBar(parent) == info.hwndMB);
    // Destroying the bar must also end its tie to the parent, or the next lookup would return a
    // dead handle.
    DestroyWindow(info.hwndMB);
    CHECK(SHFindMenuBar(parent) == nullptr);
    CHECK(SHFindMenuBar(reinterpret_cast<HWND>(uintptr_t{0x7FFFFFF0})) == nullptr);
    CHECK(GetLastError() == ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(parent);
  }
  {
    TestDevice device("desktop.menu_bar_height = 26\n");
    HWND bar = SHFindMenuBar(GetDesktopWindow());
    REQUIRE(bar != nullptr);
    CHECK(IsWindow(bar));
    RECT rect{};
    REQUIRE(GetWindowRect(bar, &rect));
    // The bar sits at the bottom of the default 240 by 320 screen, so its top is 320 - 26 = 294.
    CHECK(SameRect(rect, RECT{0, 294, 240, 320}));
  }
}
