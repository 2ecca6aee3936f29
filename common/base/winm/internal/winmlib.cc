// The run-time bound table of optional platform functions and its scopes.
#include "common/base/winm/public/winmlib.h"

#include <atomic>
#include <mutex>

#include "common/base/public/logging.h"

namespace {

// Guards the use count and the creation and deletion of the table; the
// pointer itself is atomic so that a thread holding a scope reads it without
// the lock.
std::mutex g_mutex;
// Live scopes over all threads; the table exists exactly while this is above 0, as seen under the
// lock.
int g_use_count = 0;
std::atomic<WinmLib*> g_lib{nullptr};

// F is deduced from the table's field, so the cast follows the signature declared there. A library
// that did not load and a name it lacks both end as null, so optional functions need a null test
// before the call.
template <typename F>
void Bind(HMODULE module, const char16_t* name, F** function) {
  *function = module == nullptr ? nullptr : reinterpret_cast<F*>(GetProcAddressW(module, name));
}

void Free(HMODULE module) {
  if (module != nullptr) FreeLibrary(module);
}

// Written only while HasSoftInputPanel computes its answer, once.
bool g_input_method_found = false;

int NoteInputMethod(IMENUMINFO*) {
  g_input_method_found = true;
  return 0;  // one is enough
}

// The enumeration calls NoteInputMethod before it returns; with no input method the callback never
// runs and the flag stays false.
bool AskHasSoftInputPanel() {
  SipEnumIM(&NoteInputMethod);
  return g_input_method_found;
}

}  // namespace

WinmLib::WinmLib()
    : aygshell(LoadLibraryW(u"aygshell")),
      mmtimer(LoadLibraryW(u"mmtimer")),
      phone(LoadLibraryW(u"phone")),
      htmlview(LoadLibraryW(u"htmlview")) {
  KDASSERT(aygshell != nullptr, "aygshell missing");
  KDASSERT(mmtimer != nullptr, "mmtimer missing");
  KDASSERT(htmlview != nullptr, "htmlview missing");
  Bind(aygshell, u"SHInitExtraControls", &sh_init_extra_controls);
  Bind(aygshell, u"SHCreateMenuBar", &sh_create_menu_bar);
  Bind(aygshell, u"SHHandleWMActivate", &sh_handle_wm_activate);
  Bind(aygshell, u"SHHandleWMSettingChange", &sh_handle_wm_setting_change);
  Bind(aygshell, u"SHInitDialog", &sh_init_dialog);
  Bind(aygshell, u"SHRecognizeGesture", &sh_recognize_gesture);
  Bind(aygshell, u"SHGetUIMetrics", &sh_get_ui_metrics);
  Bind(mmtimer, u"timeGetTime", &time_get_time);
  Bind(phone, u"PhoneMakeCall", &phone_make_call);
  Bind(htmlview, u"InitHTMLControl", &init_html_control);
}

WinmLib::~WinmLib() {
  Free(aygshell);
  Free(mmtimer);
  Free(phone);
  Free(htmlview);
}

// The acquire pairs with the release store in WinmLibScope, so a thread that sees the pointer also
// sees the bound functions behind it.
WinmLib* WinmLib::Get() { return g_lib.load(std::memory_order_acquire); }

WinmLibScope::WinmLibScope(HMODULE resource_module) : com_initialised_(false) {
  HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (result == S_OK) {
    com_initialised_ = true;
  } else if (result == S_FALSE) {
    // S_FALSE is a success too and needs its own CoUninitialize. After a failure the flag stays
    // false, so the destructor does not undo an initialisation this scope never made.
    com_initialised_ = true;
    LogInfoIfEnabled("COM was already initialised");
    LogInfoIfEnabled("Consider making only one call from main loop / thread loop");
  } else {
    LogError("COM initialize error - this should be investigated");
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_use_count++ == 0) {
    auto* lib = new WinmLib();
    // Runs before the table is published, so whoever gets the table from Get finds the HTML
    // control's initialisation already attempted.
    if (lib->init_html_control != nullptr) lib->init_html_control(resource_module);
    g_lib.store(lib, std::memory_order_release);
  }
}

WinmLibScope::~WinmLibScope() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Deleting under the lock makes a scope that starts at the same moment wait; it then finds the
    // count at 0 and builds a new table.
    if (--g_use_count == 0) {
      delete g_lib.load(std::memory_order_relaxed);
      g_lib.store(nullptr, std::memory_order_release);
    }
  }
  // COM goes last, after the libraries of the table may have been unloaded, in the reverse of the
  // constructor's order.
  if (com_initialised_) CoUninitialize();
}

bool HasSoftInputPanel() {
  // The language runs this initialiser once even when several threads arrive together, so the flag
  // behind it has a single writer.
  static const bool has = AskHasSoftInputPanel();
  return has;
}
