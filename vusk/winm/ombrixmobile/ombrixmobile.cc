/*
 * Chooses one way to start from the command line: the update mode, the terms flow, the uninstall
 * questions or, with none of those switches, the normal start. A normal start passes the interlock
 * and then either hands over to the window of a running instance or builds, initialises and runs
 * the application itself. The installer flows show their dialogs through one process-wide pointer,
 * so SetInstallerDialogs has to be called before a flow begins. Their results are left as registry
 * values and preferences; the exit code is 0 however the user answers. The progress value is 2
 * while a flow runs and 1 once it has ended.
 */
#include "vusk/winm/ombrixmobile/ombrixmobile.h"

#include <memory>

#include "common/base/public/logging.h"
#include "common/base/public/parseutils.h"
#include "common/base/winm/public/winmlib.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/specializedlogger.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/common/winmtools.h"
#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"
#include "vusk/winm/ombrixmobile/startupscope.h"

InstallerDialogs::~InstallerDialogs() = default;

namespace {

constexpr char kBuildNumber[] = "1880";
// Each read that finds 1 is followed by one sleep, so a stuck flag costs 11 x 1000 ms = 11 s,
// after which the start goes ahead anyway.
constexpr int kInterlockAttempts = 11;
constexpr DWORD kInterlockSleepMs = 1000;
constexpr UINT kLocationQuestionText = 14052;
constexpr UINT kUninstallDoneText = 14182;
constexpr UINT kHomeScreenQuestionText = 14183;
constexpr UINT kUninstallQuestionText = 14181;
constexpr UINT kNoText = 14200;
constexpr UINT kKeepText = 14201;
constexpr UINT kRemoveText = 14202;
// A question whose loaded text equals this is not shown; each flow then takes a fixed path of its
// own.
constexpr char kNotTranslated[] = "<Not Translated>";

InstallerDialogs* ClosedDialogs() {
  static ClosedInstallerDialogs closed;
  return &closed;
}

// Hands out the pointer by reference so that SetInstallerDialogs can assign through it. It is
// never null, which is why the flows call through it unchecked.
InstallerDialogs*& CurrentDialogs() {
  static InstallerDialogs* dialogs = ClosedDialogs();
  return dialogs;
}

void WriteValue(const char* name, uint32_t value) { WinmRegistryEditor().WriteDword(GetSearchPluginValue(name), value); }

GString LoadText(UINT id) { return GetResourceLoader()->LoadString(id); }

// With a repeated switch the first entry wins. When the switch is absent, value keeps what it
// held.
bool SwitchValue(const GVector<CommandLineSwitch>& switches, const char* name, GString* value) {
  for (const CommandLineSwitch& entry : switches) {
    if (!entry.name.EqualsUtf8(name)) continue;
    *value = entry.value;
    return true;
  }
  return false;
}

}  // namespace

// The pointer is not owned: the object must live until another one, or null, is set.
void SetInstallerDialogs(InstallerDialogs* dialogs) { CurrentDialogs() = dialogs != nullptr ? dialogs : ClosedDialogs(); }

// Of several pieces the second counts, so "7.1881" gives "2.1.1881"; a single piece is used as it
// is. ParseInt only checks the piece, whose own text goes into the result.
GString FormatAppVersion(const GString& build) {
  GVector<GString> pieces = build.Split(u'.');
  GString piece = pieces.count() >= 2 ? pieces[1] : (pieces.count() == 1 ? pieces[0] : GString());
  bool error = false;
  ParseInt(piece, &error);
  if (error) piece = GString::FromUtf8("0");
  return GString::Format("%d.%d.%S", 2, 1, &piece);
}

GString GetAppVersionString() { return FormatAppVersion(GString::FromUtf8(kBuildNumber)); }

HWND GetDialogParent(const GVector<CommandLineSwitch>& switches) {
  GString value;
  if (!SwitchValue(switches, "dialogparent", &value) || value.IsEmpty()) return GetDesktopWindow();
  bool error = false;
  int32_t handle = ParseInt(value, &error);
  // The step through uint32_t stops sign extension where pointers are wider than 32 bits: a parsed
  // -1 becomes 0xFFFFFFFF, not a pointer with all upper bits set.
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
}

int WaitForStartInterlock(RegistryEditor* registry) {
  // No device-wide mutex: a start that died while initialising costs the
  // next one the full wait.
  int reads = 0;
  for (int remaining = kInterlockAttempts - 1; remaining >= 0; --remaining) {
    uint32_t initializing = 0;
    ++reads;
    // A value that cannot be read counts as free, like every value other than 1.
    if (!registry->ReadDword(GetSearchPluginValue(kApplicationInitializingValue), &initializing) ||
        initializing != 1) {
      break;
    }
    Sleep(kInterlockSleepMs);
  }
  return reads;
}

int RunNormalStart(HINSTANCE instance, const GString& command_line) {
  WinmRegistryEditor registry;
  WaitForStartInterlock(&registry);
  // Set before the window search, so that a further start waits until this one has handed over or
  // finished Init.
  WriteValue(kApplicationInitializingValue, 1);
  GVector<CommandLineSwitch> switches = ParseCommandLine(command_line);
  bool debug = HasCommandLineSwitch(switches, GString::FromUtf8("debug"));
  bool hide = HasCommandLineSwitch(switches, GString::FromUtf8("hide"));
  bool desktop = HasCommandLineSwitch(switches, GString::FromUtf8("desktop"));
  HWND running = FindWindowW(kAppMessageWindowClassName, nullptr);
  if (running != nullptr) {
    if (debug) {
      // SendMessageW returns only after the running instance has handled the message. This start
      // then goes on below to take its place, with the flag still 1.
      SendMessageW(running, kAppMsgQuit, 0, 0);
    } else {
      SendMessageW(running, desktop ? kAppMsgShowUi : kAppMsgActivate, 0, 0);
      // The lowest bit asks for the running application's foremost window.
      if (!hide) SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1));
      // Init is not reached on this path, so the flag has to be cleared here; left at 1 it would
      // cost the next start the full wait.
      WriteValue(kApplicationInitializingValue, 0);
      return 0;
    }
  }
  // Built first and released last: the application goes before the logger, and the logger before
  // the scope.
  std::unique_ptr<StartupScope> scope(new StartupScope);
  SetUpBuiltInLogger();
  std::unique_ptr<OmbrixMobileApplication> app(new OmbrixMobileApplication(instance, GetAppVersionString()));
  bool initialized = app->Init(command_line);
  // Cleared whether or not Init succeeded, and before Run, so that later starts can hand over
  // while this one is running.
  WriteValue(kApplicationInitializingValue, 0);
  int exit_code = initialized ? app->Run() : 0;
  app.reset();
  ShutdownLogger();
  scope.reset();
  return exit_code;
}

// The upgrade check's program object is not built yet.
int RunUpdateMode(const GString&) { return 0; }

bool AskLocationConsent(HWND parent) {
  // Anything but the yes key, a closed dialog's 0 included, is stored as false.
  bool allowed = CurrentDialogs()->AskQuestion(parent, LoadText(kLocationQuestionText), kYesNoMenu, false) == kYesKey;
  WinmPrefStorage storage(GetSearchPluginKey());
  PrefStore(&storage).SetBool(kPrefUseMyLocation, allowed);
  return allowed;
}

void AskInstallOntoHomeScreen(HWND parent) {
  GString text = LoadText(kHomeScreenQuestionText);
  WinmRegistryEditor registry;
  // With a soft input panel and neither Today item enabled, the answer is fixed at 0 and no
  // question is put.
  if (HasSoftInputPanel() && !HasEnabledStandardTodayItem(&registry) && !HasEnabledChomeTodayItem(&registry)) {
    WriteValue(kInstallOntoHomescreenValue, 0);
    return;
  }
  if (text.EqualsUtf8(kNotTranslated)) {
    WriteValue(kInstallOntoHomescreenValue, 1);
    return;
  }
  GVector<GString> values;
  values.Append(LoadText(kNoText));
  UINT answer = CurrentDialogs()->AskQuestion(parent, GString::Substitute(text, values), kYesNoMenu, false);
  WriteValue(kInstallOntoHomescreenValue, answer == kYesKey ? 1 : 0);
}

void RunTermsFlow(const GVector<CommandLineSwitch>& switches) {
  WriteValue(kTosFlowProgressValue, 2);
  HWND parent = GetDialogParent(switches);
  CurrentDialogs()->RunTerms(parent);
  // RunTerms returns nothing; the outcome is read back from what the dialog stored.
  if (OmbrixMobileApplication::IsTermsAccepted()) {
    WinmPrefStorage storage(GetSearchPluginKey());
    bool use_location = false;
    // Asked when the preference is missing or false; a stored true is not asked about again.
    if (!PrefStore(&storage).GetBool(kPrefUseMyLocation, &use_location) || !use_location) AskLocationConsent(parent);
    AskInstallOntoHomeScreen(parent);
  } else {
    // The search box still goes on the home screen.
    WriteValue(kInstallOntoHomescreenValue, 1);
  }
  WriteValue(kTosFlowProgressValue, 1);
}

void RunUninstallQuestions(const GVector<CommandLineSwitch>& switches) {
  // Makes its own scope, whereas RunTermsFlow relies on its caller for one.
  std::unique_ptr<StartupScope> scope(new StartupScope);
  HWND parent = GetDialogParent(switches);
  WriteValue(kTosFlowProgressValue, 2);
  GString text = LoadText(kUninstallQuestionText);
  if (!text.EqualsUtf8(kNotTranslated)) {
    GVector<GString> values;
    values.Append(LoadText(kKeepText));
    values.Append(LoadText(kRemoveText));
    UINT answer = CurrentDialogs()->AskQuestion(parent, GString::Substitute(text, values), kKeepRemoveMenu, true);
    // Only the keep key writes 1; the remove key and a closed dialog both write 0. The closing
    // message's answer is ignored.
    if (answer == kKeepKey) {
      CurrentDialogs()->AskQuestion(parent, LoadText(kUninstallDoneText), kOkMenu, true);
      WriteValue(kUninstallOnlyPluginValue, 1);
    } else {
      WriteValue(kUninstallOnlyPluginValue, 0);
    }
  }
  WriteValue(kTosFlowProgressValue, 1);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR command_line, int) {
  GString line = GString::FromWide(command_line != nullptr ? command_line : u"");
  GVector<CommandLineSwitch> switches = ParseCommandLine(line);
  // The order of these tests decides when several switches are given: "-update -showeula" runs the
  // update mode.
  if (HasCommandLineSwitch(switches, GString::FromUtf8("update"))) return RunUpdateMode(line);
  if (HasCommandLineSwitch(switches, GString::FromUtf8("showeula"))) {
    std::unique_ptr<StartupScope> scope(new StartupScope);
    RunTermsFlow(switches);
    return 0;
  }
  if (HasCommandLineSwitch(switches, GString::FromUtf8("uninstallquestions"))) {
    RunUninstallQuestions(switches);
    return 0;
  }
  return RunNormalStart(instance, line);
}
