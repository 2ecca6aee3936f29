// The program's entry: the start modes picked from the command line, the
// interlock between two starts, the hand-over to a running instance and the
// dialog flows run for the installer.
#pragma once

#include "common/base/public/commandline.h"
#include "common/base/public/gstring.h"
#include "windows.h"

class RegistryEditor;

// The dialogs of the installer flows. Answers are the chosen soft key's
// command id; 0 is a dialog closed because it lost activation.
class InstallerDialogs {
 public:
  // The terms dialog with "Accept" and "Reject"; a rejection writes
  // "licence_accepted" 0.
  virtual void RunTerms(HWND parent) = 0;
  virtual UINT AskQuestion(HWND parent, const GString& text, UINT menu, bool close_on_deactivation) = 0;
  virtual ~InstallerDialogs();
};

// Until the real dialogs exist every dialog closes as if it lost
// activation: the flows take their "no" paths.
class ClosedInstallerDialogs : public InstallerDialogs {
 public:
  void RunTerms(HWND) override {}
  UINT AskQuestion(HWND, const GString&, UINT, bool) override { return 0; }
};

// The dialogs the installer flows use; null restores the closed ones.
void SetInstallerDialogs(InstallerDialogs* dialogs);

// Menus and their soft keys.
constexpr UINT kYesNoMenu = 15180;
constexpr UINT kYesKey = 15181;
constexpr UINT kKeepRemoveMenu = 15220;
constexpr UINT kKeepKey = 15221;
constexpr UINT kOkMenu = 15100;

// "2.1." and the build number, or "2.1.0" when the piece is not a number.
GString GetAppVersionString();
GString FormatAppVersion(const GString& build);
// The value of "dialogparent", else the desktop window.
HWND GetDialogParent(const GVector<CommandLineSwitch>& switches);

// Reads "application_initializing" up to 11 times while it is 1, sleeping
// 1000 ms of device time after each such read; answers the reads.
int WaitForStartInterlock(RegistryEditor* registry);

int RunNormalStart(HINSTANCE instance, const GString& command_line);
int RunUpdateMode(const GString& command_line);
void RunTermsFlow(const GVector<CommandLineSwitch>& switches);
void RunUninstallQuestions(const GVector<CommandLineSwitch>& switches);
bool AskLocationConsent(HWND parent);
void AskInstallOntoHomeScreen(HWND parent);

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);
