// The program's entry: the version text, the dialog parent, the start
// interlock on the device clock, the hand-over to a running instance, the
// modes and the installer flows, and the program itself in processes of
// one device.
#include "vusk/winm/ombrixmobile/ombrixmobile.h"

#include <doctest/doctest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/child_facts.h"
#include "vusk/winm/common/pluginprotocol.h"
#include "vusk/winm/ombrixmobile/app_test_support.h"
#include "wince/coredll/peer_test_support.h"

namespace {

// Nothing empties this list. The hand-over case expects exactly one entry in each of its rounds,
// and each round has its own InChild call.
std::vector<UINT>& RunningMessages() {
  static std::vector<UINT> messages;
  return messages;
}

LRESULT CALLBACK RunningProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages below 0x8000 take the default handling, which includes those sent during creation;
  // without it CreateWindowExW could not succeed.
  if (message < 0x8000) return DefWindowProcW(window, message, wparam, lparam);
  RunningMessages().push_back(message);
  return message == kAppMsgQuit ? 1 : 0;
}

// A window standing in for a running instance's message window.
HWND CreateRunningInstanceWindow() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &RunningProc;
  window_class.lpszClassName = kAppMessageWindowClassName;
  RegisterClassW(&window_class);
  // WS_EX_NOACTIVATE keeps the creation itself from bringing the window forward, so a window in
  // the foreground later is the work of the start under test.
  return CreateWindowExW(WS_EX_NOACTIVATE, kAppMessageWindowClassName, kAppMessageWindowTitle, 0, 0, 0, 0, 0,
                         nullptr, nullptr, nullptr, nullptr);
}

// Answers the terms and the questions as a script says, noting each question.
struct ScriptedDialogs : InstallerDialogs {
  void RunTerms(HWND) override {
    NoteProgress();
    // The flow learns the outcome from the registry and not from a return value, so the script has
    // to store it as a dialog would.
    WinmRegistryEditor().WriteDword(GetSearchPluginValue(kLicenceAcceptedValue), accept ? 1 : 0);
  }
  UINT AskQuestion(HWND, const GString& text, UINT menu, bool) override {
    NoteProgress();
    // Menu id and text form one entry, such as "15180 " followed by the question, so that a single
    // comparison checks both.
    asked.push_back(std::to_string(menu) + " " + Utf8Text(text));
    return answer;
  }
  // "tos_flow_progress" while a dialog is up.
  void NoteProgress() {
    // The flows write only 1 and 2 here, so 99 cannot be mistaken for a real progress value.
    progress = 99;
    WinmRegistryEditor().ReadDword(GetSearchPluginValue(kTosFlowProgressValue), &progress);
  }
  bool accept = false;
  // Given to every question alike; the default 0 is a dialog that was closed without a choice.
  UINT answer = 0;
  std::vector<std::string> asked;
  // Each dialog overwrites it, so it holds the reading taken at the latest one.
  uint32_t progress = 0;
};

// Strings come from the resource loader, so every caller holds a StartupScope around this.
std::string Text(UINT id) { return Utf8Text(GetResourceLoader()->LoadString(id)); }

// Moves the frozen device clock to the end of each of the next count timed
// waits of this process as it begins, running at_each first; answers each
// wait's length in ms (fewer when no wait begins within the host-time limit).
std::vector<int64_t> StepThroughWaits(int count, const std::function<void()>& at_each = [] {}) {
  std::vector<int64_t> steps;
  for (int i = 0; i < count; ++i) {
    // The clock stands still between steps, so the distance from here to the wait's end is its
    // full length: an end 1000000 microseconds ahead is noted as 1000 ms.
    int64_t before = WinceClockTickMicros();
    // -1 means that no timed wait is pending. Giving up leaves a shorter list, which the caller's
    // comparison reports instead of hanging.
    if (!WaitUntilInHostTime([] { return WinceClockNextWaitMicros() != -1; })) break;
    steps.push_back((WinceClockNextWaitMicros() - before) / 1000);
    // Runs while the waiting thread is still held, so it sees the state during the wait and not
    // after it.
    at_each();
    WinceClockAdvanceToNextWait();
  }
  return steps;
}

}  // namespace

TEST_CASE("the version text is 2.1 and the build number, 0 when that is not a number") {
  // One numeric piece, one that is not a number, two pieces of which the second counts, and no
  // text at all.
  const char* const cases[][2] = {{"1880", "2.1.1880"}, {"x", "2.1.0"}, {"7.1881", "2.1.1881"}, {"", "2.1.0"}};
  for (const auto& c : cases) {
    CAPTURE(c[0]);
    CHECK(Utf8Text(FormatAppVersion(GString::FromUtf8(c[0]))) == c[1]);
  }
  // Tied to kBuildNumber: a new build number has to be entered here as well.
  CHECK(Utf8Text(GetAppVersionString()) == "2.1.1880");
}

TEST_CASE("the dialog parent is the \"dialogparent\" value, else the desktop window") {
  TestDevice device;
  CHECK(GetDialogParent(ParseCommandLine(GString::FromUtf8("-showeula"))) == GetDesktopWindow());
  // A switch that is present with an empty value is treated like a missing one.
  CHECK(GetDialogParent(ParseCommandLine(GString::FromUtf8("-dialogparent \"\""))) == GetDesktopWindow());
  CHECK(GetDialogParent(ParseCommandLine(GString::FromUtf8("-dialogparent \"1234\""))) ==
        reinterpret_cast<HWND>(static_cast<uintptr_t>(1234)));
}

TEST_CASE("a start interlock stuck at 1 is read 11 times with 1000 ms device sleeps between, a free one once") {
  TestDevice device;
  // With the clock frozen a Sleep ends only when the case moves the clock, so the count does not
  // depend on the speed of the host.
  FreezeClockAt(kAppStartMillis);
  WinmRegistryEditor registry;
  RegistryLocation initializing = GetSearchPluginValue(kApplicationInitializingValue);
  // Three states are tried in turn: before this case has written the value, then 0, then 1. The
  // first two need a single read.
  CHECK(WaitForStartInterlock(&registry) == 1);
  registry.WriteDword(initializing, 0);
  CHECK(WaitForStartInterlock(&registry) == 1);
  registry.WriteDword(initializing, 1);
  int reads = 0;
  // The wait needs a thread of its own, since this one has to move the clock; on one thread the
  // first Sleep would never return.
  std::thread start([&reads, &registry] { reads = WaitForStartInterlock(&registry); });
  std::vector<int64_t> steps = StepThroughWaits(11);
  // The join has to come before reads is looked at, as the other thread writes it last.
  start.join();
  // No wait is left over, so the eleven steps were all the sleeps there were.
  CHECK(WinceClockNextWaitMicros() == -1);
  CHECK(reads == 11);
  CHECK(steps == std::vector<int64_t>(11, 1000));
}

TEST_CASE("a second start hands over to the running instance and exits 0 without a window of its own") {
  struct Case {
    const char* line;
    UINT sent;
  };
  // "-hide" does not change the message sent; it only keeps the running window from being brought
  // forward.
  const Case cases[] = {{"", kAppMsgActivate}, {"-desktop", kAppMsgShowUi}, {"-desktop -hide", kAppMsgShowUi}};
  for (const Case& c : cases) {
    CAPTURE(c.line);
    Facts facts = InChild([&c](Facts* f) {
      AppDevice d;
      HWND running = CreateRunningInstanceWindow();
      f->push_back("exit " + std::to_string(RunNormalStart(nullptr, GString::FromUtf8(c.line))));
      // Reads 0 unless exactly one message came, so a missing message and a surplus one both fail
      // the comparison.
      f->push_back("sent " + std::to_string(RunningMessages().size() == 1 ? RunningMessages()[0] : 0));
      f->push_back("initializing " + std::to_string(d.Dword(kApplicationInitializingValue)));
      f->push_back("windows " + std::to_string(FindWindowW(kAppMessageWindowClassName, nullptr) == running));
      f->push_back("foreground " + std::to_string(GetForegroundWindow() == running));
      DestroyWindow(running);
    });
    bool hide = std::string(c.line).find("-hide") != std::string::npos;
    CHECK(facts == Facts{"exit 0", "sent " + std::to_string(c.sent), "initializing 0", "windows 1",
                         std::string("foreground ") + (hide ? "0" : "1")});
  }
}

TEST_CASE("\"update\" exits 0 before any other mode and leaves the installer's progress alone") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    // None of the flows writes 3, so finding it afterwards shows that none of them touched the
    // value.
    d.registry.WriteDword(GetSearchPluginValue(kTosFlowProgressValue), 3);
    // WinMain takes a writable string, hence an array and not a literal. The second switch would
    // start the terms flow if "update" were not tested first.
    WCHAR line[] = u"-update -showeula";
    f->push_back("exit " + std::to_string(WinMain(nullptr, nullptr, line, SW_SHOW)));
    f->push_back("progress " + std::to_string(d.Dword(kTosFlowProgressValue)));
  });
  CHECK(facts == Facts{"exit 0", "progress 3"});
}

TEST_CASE("the terms flow: a rejection puts the box on the home screen unasked, an acceptance asks what is open") {
  Facts facts = InChild([](Facts* f) {
    // The default device would take the branch that writes 0 unasked, as the next case shows; this
    // platform gets as far as the home screen question.
    AppDevice d("platform.type = SmartPhone\n");
    ScriptedDialogs dialogs;
    SetInstallerDialogs(&dialogs);
    WCHAR line[] = u"-showeula";
    f->push_back("rejected exit " + std::to_string(WinMain(nullptr, nullptr, line, SW_SHOW)));
    f->push_back("progress during the flow " + std::to_string(dialogs.progress));
    f->push_back("licence " + std::to_string(d.Dword(kLicenceAcceptedValue)) + " home " +
                 std::to_string(d.Dword(kInstallOntoHomescreenValue)) + " asked " +
                 std::to_string(dialogs.asked.size()) + " progress " + std::to_string(d.Dword(kTosFlowProgressValue)));
    dialogs.accept = true;
    // With the location already allowed, the home screen question is the only one left, so exactly
    // one entry is expected.
    PrefStore(&d.prefs).SetBool(kPrefUseMyLocation, true);
    {
      // RunTermsFlow is called directly here, so the scope that WinMain would have made has to be
      // supplied. The text lookups below need it too.
      StartupScope scope;
      RunTermsFlow(ParseCommandLine(GString()));
      std::string question = Text(14183);
      // Repeats by hand the substitution made in AskInstallOntoHomeScreen, where {0} stands for
      // the label of the "No" key.
      size_t at = question.find("{0}");
      if (at != std::string::npos) question.replace(at, 3, Text(14200));
      f->push_back("asked " + std::to_string(dialogs.asked.size()) + " " +
                   (dialogs.asked.size() == 1 && dialogs.asked[0] == "15180 " + question ? "home question" : "other"));
    }
    // The rejection above left 1; the scripted answer 0 is not the yes key, so the value must now
    // be 0.
    f->push_back("home " + std::to_string(d.Dword(kInstallOntoHomescreenValue)));
    // The dialogs object is local, so the process-wide pointer has to let go of it before it is
    // destroyed.
    SetInstallerDialogs(nullptr);
  });
  CHECK(facts == Facts{"rejected exit 0", "progress during the flow 2", "licence 0 home 1 asked 0 progress 1",
                       "asked 1 home question", "home 0"});
}

TEST_CASE("the terms flow on a touch device without a Today item puts no box on the home screen, unasked") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    ScriptedDialogs dialogs;
    dialogs.accept = true;
    // Every question would be answered yes, so a 0 for the home screen can come only from the
    // branch that does not ask.
    dialogs.answer = kYesKey;
    SetInstallerDialogs(&dialogs);
    WCHAR line[] = u"-showeula";
    f->push_back("exit " + std::to_string(WinMain(nullptr, nullptr, line, SW_SHOW)));
    // Only the location question, answered yes.
    f->push_back("asked " + std::to_string(dialogs.asked.size()) + " location " + d.Pref(kPrefUseMyLocation));
    f->push_back("home " + std::to_string(d.Dword(kInstallOntoHomescreenValue)));
    SetInstallerDialogs(nullptr);
  });
  CHECK(facts == Facts{"exit 0", "asked 1 location 1", "home 0"});
}

TEST_CASE("the uninstall question: \"Keep\" keeps the program, any other answer removes it") {
  // Only the first takes the keep branch; 15222 and the 0 of a closed dialog must both end with 0
  // stored.
  const UINT answers[] = {kKeepKey, 15222, 0};
  for (UINT answer : answers) {
    CAPTURE(answer);
    Facts facts = InChild([answer](Facts* f) {
      AppDevice d;
      ScriptedDialogs dialogs;
      dialogs.answer = answer;
      SetInstallerDialogs(&dialogs);
      WCHAR line[] = u"-uninstallquestions";
      f->push_back("exit " + std::to_string(WinMain(nullptr, nullptr, line, SW_SHOW)));
      f->push_back("only plug-in " + std::to_string(d.Dword(kUninstallOnlyPluginValue)));
      f->push_back("progress during " + std::to_string(dialogs.progress) + " after " +
                   std::to_string(d.Dword(kTosFlowProgressValue)));
      // Opened only now, because RunUninstallQuestions makes and releases a scope of its own
      // within WinMain.
      StartupScope scope;
      // The dialog's lines end with CR LF.
      GVector<GString> keys;
      // The order matters: the keep label fills the first placeholder and the remove label the
      // second, as in the flow itself.
      keys.Append(GetResourceLoader()->LoadString(14201));
      keys.Append(GetResourceLoader()->LoadString(14202));
      std::string question = Utf8Text(GString::Substitute(GetResourceLoader()->LoadString(14181), keys));
      f->push_back("keys named " + std::to_string(question.find("Choose \"Keep\"") != std::string::npos &&
                                                  question.find("Choose \"Remove\"") != std::string::npos));
      // The closing message is the second entry and appears only after the keep key, so the other
      // answers produce just the first.
      std::vector<std::string> texts{"15220 " + question, "15100 " + Text(14182)};
      for (size_t i = 0; i < dialogs.asked.size(); ++i) {
        // The index is checked before the comparison; an unexpected extra question is reported
        // with its full text instead of being read past the end of texts.
        bool as_expected = i < texts.size() && dialogs.asked[i] == texts[i];
        f->push_back("asked " + (as_expected ? std::string("as expected") : dialogs.asked[i]));
      }
      SetInstallerDialogs(nullptr);
    });
    Facts expected{"exit 0", std::string("only plug-in ") + (answer == kKeepKey ? "1" : "0"),
                   "progress during 2 after 1", "keys named 1", "asked as expected"};
    if (answer == kKeepKey) expected.push_back("asked as expected");
    CHECK(facts == expected);
  }
}

TEST_CASE("a locale library without the questions: a key-only device gets the box unasked, the uninstall writes only the progress") {
  Facts facts = InChild([](Facts* f) {
    // A Smartphone takes its UI language from the UI language, not the locale.
    AppDevice d("platform.type = SmartPhone\nui.language = 0x0407\n");
    // 0x0407 is the language id of German, which the library's file name matches.
    InstallLibrary(d.device, OMBRIX_TEST_LOCALE_UNTRANSLATED_LIB, "Program Files/Ombrix Search/locale_de.dll");
    {
      // The scope ends with this block, before WinMain makes another for the terms flow.
      StartupScope scope;
      f->push_back("texts " + Text(14183) + " " + Text(14181));
    }
    ScriptedDialogs dialogs;
    dialogs.accept = true;
    // The yes is never used: the expected count of questions stays 0, so the 1 for the home screen
    // comes from the untranslated branch.
    dialogs.answer = kYesKey;
    SetInstallerDialogs(&dialogs);
    // Keeps the location question away, which would otherwise be asked whatever its text and add
    // an entry.
    PrefStore(&d.prefs).SetBool(kPrefUseMyLocation, true);
    WCHAR terms[] = u"-showeula";
    f->push_back("terms exit " + std::to_string(WinMain(nullptr, nullptr, terms, SW_SHOW)));
    f->push_back("home " + std::to_string(d.Dword(kInstallOntoHomescreenValue)) + " asked " +
                 std::to_string(dialogs.asked.size()));
    // Starts from a value that the flow does not write, so the 1 found afterwards must come from
    // the uninstall run.
    d.registry.WriteDword(GetSearchPluginValue(kTosFlowProgressValue), 3);
    WCHAR uninstall[] = u"-uninstallquestions";
    f->push_back("uninstall exit " + std::to_string(WinMain(nullptr, nullptr, uninstall, SW_SHOW)));
    // The home screen value is still the 1 of the terms flow, and the question count has not moved
    // since.
    f->push_back("progress " + std::to_string(d.Dword(kTosFlowProgressValue)) + " only plug-in " +
                 std::to_string(d.Dword(kUninstallOnlyPluginValue)) + " home " +
                 std::to_string(d.Dword(kInstallOntoHomescreenValue)) + " asked " +
                 std::to_string(dialogs.asked.size()));
    SetInstallerDialogs(nullptr);
  });
  // 99: never written.
  CHECK(facts == Facts{"texts <Not Translated> <Not Translated>", "terms exit 0", "home 1 asked 0",
                       "uninstall exit 0", "progress 1 only plug-in 99 home 1 asked 0"});
}

TEST_CASE("a start after one that died initialising waits 11 device seconds, then starts and clears the interlock after Init") {
  Facts facts = InChild([](Facts* f) {
    AppDevice d;
    // Leaves the flag as a start would that ended between setting it and clearing it.
    d.registry.WriteDword(GetSearchPluginValue(kApplicationInitializingValue), 1);
    int exit_code = -1;
    // RunNormalStart returns only after the application has quit, so it needs its own thread while
    // this one steps the clock and later ends it.
    std::thread start([&exit_code] { exit_code = RunNormalStart(nullptr, GString::FromUtf8("-desktop -hide")); });
    // Checked in each of the eleven waits: no message window may exist before the interlock has
    // been passed.
    std::vector<int64_t> steps = StepThroughWaits(11, [f] {
      bool window = FindWindowW(kAppMessageWindowClassName, nullptr) != nullptr;
      f->push_back("window while waiting " + std::to_string(window));
    });
    // The number of waits and their lengths are noted apart. The comparison list takes its size
    // from steps, so a missing wait changes only the count.
    f->push_back("waits " + std::to_string(steps.size()) + " of 1000 ms " +
                 std::to_string(steps == std::vector<int64_t>(steps.size(), 1000)));
    HWND window = nullptr;
    // Both conditions are needed. The flag is cleared after Init has returned, so the window alone
    // would not show that initialising is over.
    bool started = WaitUntilInHostTime([&window, &d] {
      window = FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle);
      return window != nullptr && d.Dword(kApplicationInitializingValue) == 0;
    });
    f->push_back("started, interlock 0: " + std::to_string(started));
    if (!started) {
      // The child fails rather than waiting for ever.
      start.detach();
      return;
    }
    // Posted rather than sent, so this thread does not block on the reply; the join then waits for
    // the application to end.
    PostMessageW(window, kAppMsgQuit, 0, 0);
    start.join();
    f->push_back("exit " + std::to_string(exit_code));
  });
  // One equal entry for each of the eleven waits, followed by the three closing facts.
  Facts expected(11, "window while waiting 0");
  expected.insert(expected.end(), {"waits 11 of 1000 ms 1", "started, interlock 0: 1", "exit 0"});
  CHECK(facts == expected);
}

TEST_CASE("the program on a device: a second start hands over, \"-debug\" replaces the first, 0x8015 ends it with exit code 0") {
  LoopbackServer net;
  TestDevice device(LoopbackHostProfile(net.port()));
  InstallLibrary(device, OMBRIX_PROGRAM, "Program Files/Ombrix Search/ombrixmobile.exe");
  InstallLibrary(device, OMBRIX_PLUGIN_LIB, "Program Files/Ombrix Search/ombrixhomescreenplugin.dll");
  const char16_t* program = u"\\Program Files\\Ombrix Search\\ombrixmobile.exe";
  auto start = [program](const char16_t* parameters, PROCESS_INFORMATION* info) {
    // CreateProcessW may write into the command line it is given, so each start gets a copy of its
    // own.
    std::u16string line = parameters;
    return CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, info) != 0;
  };
  PROCESS_INFORMATION first{};
  REQUIRE(start(u"-desktop -hide", &first));
  HWND window = nullptr;
  REQUIRE(WaitUntilInHostTime([&window] {
    window = FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle);
    return window != nullptr;
  }));
  REQUIRE(WaitUntilInHostTime([] {
    // Starts at 1 so that a value not yet written does not pass for a finished start.
    uint32_t initializing = 1;
    WinmRegistryEditor().ReadDword(GetSearchPluginValue(kApplicationInitializingValue), &initializing);
    return initializing == 0;
  }));
  // Started only now that the flag is 0; before that, the second start would sit in the interlock
  // instead of handing over.
  PROCESS_INFORMATION second{};
  REQUIRE(start(u"-desktop -hide", &second));
  CHECK(WaitForSingleObject(second.hProcess, 10000) == WAIT_OBJECT_0);
  // Preset to a code that the program is not expected to return, so a failed query cannot look
  // like an exit with 0.
  DWORD code = 99;
  CHECK(GetExitCodeProcess(second.hProcess, &code));
  CHECK(code == 0);
  // The same handle as before: the first instance is still there and the second has not taken its
  // place.
  CHECK(FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle) == window);
  CHECK(GetForegroundWindow() != window);
  // Without "-hide" the running instance comes forward.
  PROCESS_INFORMATION forward{};
  REQUIRE(start(u"", &forward));
  CHECK(WaitForSingleObject(forward.hProcess, 10000) == WAIT_OBJECT_0);
  code = 99;
  CHECK(GetExitCodeProcess(forward.hProcess, &code));
  CHECK(code == 0);
  CHECK(GetForegroundWindow() == window);
  std::error_code error;
  // The overload with an error code does not throw for a missing file. A size of 0 together with
  // no error means that the log exists and is empty.
  CHECK(std::filesystem::file_size(device.HostPath("Application Data/Ombrix Mobile/logfile.txt"), error) == 0);
  CHECK_FALSE(error);
  // "-debug" ends the running instance and starts in its place.
  PROCESS_INFORMATION replacement{};
  REQUIRE(start(u"-debug -hide", &replacement));
  CHECK(WaitForSingleObject(first.hProcess, 10000) == WAIT_OBJECT_0);
  code = 99;
  CHECK(GetExitCodeProcess(first.hProcess, &code));
  CHECK(code == 0);
  HWND replaced = nullptr;
  // The old window may still be found for a moment, so the wait goes on until the search gives a
  // different handle.
  REQUIRE(WaitUntilInHostTime([&replaced, window] {
    replaced = FindWindowW(kAppMessageWindowClassName, kAppMessageWindowTitle);
    return replaced != nullptr && replaced != window;
  }));
  // The application answers its quit message with 1, as RunningProc does in the cases above.
  CHECK(SendMessageW(replaced, kAppMsgQuit, 0, 0) == 1);
  CHECK(WaitForSingleObject(replacement.hProcess, 10000) == WAIT_OBJECT_0);
  code = 99;
  CHECK(GetExitCodeProcess(replacement.hProcess, &code));
  CHECK(code == 0);
  // Every successful CreateProcessW hands over a process and a thread handle, and both have to be
  // closed by the caller.
  for (PROCESS_INFORMATION* info : {&first, &second, &forward, &replacement}) {
    CloseHandle(info->hProcess);
    CloseHandle(info->hThread);
  }
}
