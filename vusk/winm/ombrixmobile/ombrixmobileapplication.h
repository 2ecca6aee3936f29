// OmbrixMobileApplication: the program object of the normal start. It
// creates every object of the running application in a fixed order, runs
// the UI thread's message loop, takes everything down when the loop ends,
// and carries the search flow for the UI and the plug-in.
//
// Create it inside a StartupScope on the UI thread, call Init, then Run;
// delete it on the UI thread before the scope goes. Shutdown takes down
// whatever still uses a service before the services container, and the
// container (whose outstanding requests use the HTTP factory, the timers and
// the runner when they are cancelled) before the environment and the runner.
#pragma once

#include <memory>

#include "common/base/public/asynccall.h"
#include "common/base/public/commandline.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/persistence/public/winmfile.h"
#include "common/platform/winm/public/windowclassset.h"
#include "common/platform/winm/public/winmmaineventhandler.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/trackingstate.h"
#include "vusk/winm/common/searchurlbuilder.h"
#include "vusk/winm/common/winmclientinfo.h"
#include "vusk/winm/common/winmlocationsources.h"
#include "vusk/winm/common/winmservicesenvironment.h"
#include "vusk/winm/common/winmservicesimpl.h"
#include "vusk/winm/ombrixmobile/application.h"
#include "vusk/winm/ombrixmobile/appactions.h"
#include "vusk/winm/ombrixmobile/uicontroller.h"
#include "vusk/winm/ombrixmobile/winmiconmanager.h"
#include "vusk/winm/ombrixmobile/appstate.h"
#include "vusk/winm/ombrixmobile/pluginmessenger.h"
#include "vusk/winm/ombrixmobile/winmmessagewindow.h"

// The message window's class; a second start finds the running one by it.
extern const char kAppMessageWindowClass[];
// The search text that ends the program.
extern const char kExitPhrase[];
// Keys an input method may report as VK_PROCESSKEY that the program needs
// to see as themselves.
bool IsPassedThroughImeKey(UINT key);

class OmbrixMobileApplication : public Application, public UiController, public AppActions {
 public:
  // How the UI is shown.
  enum UiMode { kUiOverBox = 0, kUiAsProgram = 1 };

  // Takes a reference on the window router; the window classes are
  // registered with the resource module, so a StartupScope must exist.
  OmbrixMobileApplication(HINSTANCE instance, const GString& version);
  ~OmbrixMobileApplication() override;
  OmbrixMobileApplication(const OmbrixMobileApplication&) = delete;
  OmbrixMobileApplication& operator=(const OmbrixMobileApplication&) = delete;

  // Application. Init has no failure answer: failures inside are fatal.
  bool Init(const GString& command_line) override;
  // Answers the wParam of WM_QUIT.
  int Run() override;
  // The maps application's business search, with a kind-64 history entry.
  virtual void SearchLocalBusiness(const GString& text);
  // Fatal unless the suggestion is a navigation one.
  virtual void OpenNavigation(const Suggestion& suggestion);

  // UiController.
  void MoveUi(const RECT& box) override;
  void HideUi() override;
  void ShowUiOverBox() override;
  void ShowUiAsProgram() override;
  void ActivateUi() override;
  void ResetFont(const FontRecord& font) override;
  bool HandleKeyChar(UINT key) override;
  void ReapplySkin() override;
  bool IsUpdateNotificationDue() override;

  // AppActions.
  void SearchCurrent() override;
  // Kinds 2, 4 and 64; any other kind does nothing.
  void OnSuggestionChosen(const Suggestion& suggestion) override;
  void DoSearch(const GString& text) override;
  void OpenHomePage() override;
  void OpenUpdatePage() override;
  GString GetCountryDomain() override;
  GString GetAppsDomain() override;
  void RefreshInventory(bool force) override;
  void ApplySettings(const GString& domain, bool use_hosted_domain, bool history_on, bool location_on) override;
  void ClearHistory() override;

  void OpenProductsPage();
  void OpenUrl(const GString& address);
  // "licence_accepted" is 1.
  static bool IsTermsAccepted();
  // Answers whether the terms are accepted now.
  bool RequestTermsAcceptance();

  // Whether the history service is on and holds an entry.
  bool history_available() const { return history_available_; }
  AppState* app_state() const { return app_state_.get(); }
  UiMode ui_mode() const { return ui_mode_; }
  bool started_hidden() const { return hide_; }
  bool started_from_desktop() const { return desktop_; }
  VuskServices* services() const { return services_.get(); }
  TrackingState* tracking() const { return tracking_.get(); }
  // Worker results reach the UI thread once the allocator has a window.
  WinmMessageAllocator* message_allocator() const { return allocator_.get(); }
  WinmClock* clock() const { return clock_.get(); }
  WinmLocationSources* location_sources() const { return location_sources_.get(); }
  PluginMessenger* messenger() const { return messenger_.get(); }
  WinmMessageWindow* message_window() const { return message_window_.get(); }

 private:
  // The WM_KEYUP of VK_PROCESSKEY carries the real key when it is one the
  // program needs.
  static void PassThroughImeKey(MSG* message);
  // Init's steps.
  void CreatePlatformObjects();
  void CreateServices();
  // The plug-in's window handed in with "callback", as a decimal number.
  void ReadCallbackSwitch(const GVector<CommandLineSwitch>& switches);
  void CreateMessageWindow();
  void ApplyHistoryPreference();
  void RecordActivationOnce();
  // The distribution channel gets the country of the serving cell.
  void UpdateDistributionCountry();
  void RecordEvent(int32_t type_id);
  void RefreshHistoryFlag();
  void AddHistoryEntry(const SuggestionData& entry);

  // Borrowed from the router; released at the end.
  WinmMainEventHandler* router_;
  HINSTANCE instance_;
  GString version_;
  WinmRegistryEditor registry_;
  std::unique_ptr<WinmClientInfo> client_;
  std::unique_ptr<WinmServicesEnvironment> environment_;
  std::unique_ptr<WinmClock> clock_;
  std::unique_ptr<AlarmList> alarms_;
  std::unique_ptr<WinmLocationSources> location_sources_;
  std::unique_ptr<TrackingState> tracking_;
  std::unique_ptr<WinmServicesImpl> services_;
  WindowClassSet window_classes_;
  std::unique_ptr<SearchUrlBuilder> url_builder_;
  // Made before the UI and deleted after it, so no component outlives it.
  std::unique_ptr<AppState> app_state_;
  std::unique_ptr<WinmMainThreadRunner> runner_;
  std::unique_ptr<WinmFileFactory> files_;
  std::unique_ptr<WinmIconManager> icons_;
  std::unique_ptr<WinmMessageAllocator> allocator_;
  std::unique_ptr<PluginMessenger> messenger_;
  std::unique_ptr<WinmMessageWindow> message_window_;
  bool hide_ = false;
  bool desktop_ = false;
  bool history_available_ = false;
  UiMode ui_mode_ = kUiOverBox;
};
