#include "vusk/winm/ombrixmobile/ombrixmobileapplication.h"

#include "common/base/public/commandline.h"
#include "common/base/public/logging.h"
#include "common/base/public/parseutils.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/distributionchannel.h"
#include "vusk/common/inc/eventrecorder.h"
#include "vusk/common/inc/foregroundwatcherserviceimpl.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/inventoryproviders.h"
#include "vusk/common/inc/launchservice.h"
#include "vusk/common/inc/locationserviceimpl.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/specializedlogger.h"
#include "vusk/common/inc/suggestserviceimpl.h"
#include "vusk/winm/common/homelayervalues.h"
#include "vusk/winm/common/winmtools.h"

const char kAppMessageWindowClass[] = "AppMessageWindowClass";
const char kExitPhrase[] = "howtoexitomx";

Application::~Application() = default;
UiController::~UiController() = default;
AppActions::~AppActions() = default;

bool IsPassedThroughImeKey(UINT key) {
  return key == 0x5B || key == 0x70 || key == 0x71 || key == 0x73 || key == 0x82;
}

OmbrixMobileApplication::OmbrixMobileApplication(HINSTANCE instance, const GString& version)
    : router_(WinmMainEventHandler::Acquire()),
      instance_(instance),
      version_(version),
      window_classes_(GetResourceLoader()->GetModule()) {}

OmbrixMobileApplication::~OmbrixMobileApplication() {
  // Nothing may report to the application once the services go, so what
  // uses a service goes first; the container's outstanding requests still
  // need the environment and the runner when they are cancelled.
  // The watcher lives on with the container, so the sources' listener
  // leaves it before the sources go.
  if (services_ && location_sources_) {
    services_->GetForegroundWatcher()->RemoveListener(location_sources_->foreground_listener());
  }
  location_sources_.reset();
  message_window_.reset();
  // The UI and its members go here.
  app_state_.reset();
  url_builder_.reset();
  services_.reset();
  environment_.reset();
  runner_.reset();
  messenger_.reset();
  // The logger lets go of the file factory and the clock before they go.
  ShutdownLogger();
  version_ = GString();
  allocator_.reset();
  icons_.reset();
  files_.reset();
  tracking_.reset();
  router_->Release();
  // The terms countries, the UI state and the UI go here.
  alarms_.reset();
  clock_.reset();
  client_.reset();
}

bool OmbrixMobileApplication::Init(const GString& command_line) {
  CreatePlatformObjects();
  WriteHomeLayerValues(&registry_);
  UserEvent* start = new UserEvent(kUserEventStart);
  start->set_time(clock_->Now());
  messenger_.reset(new PluginMessenger(this));
  tracking_.reset(new TrackingState(version_));
  GVector<CommandLineSwitch> switches = ParseCommandLine(command_line);
  ReadCallbackSwitch(switches);
  window_classes_.Register(GString::FromUtf8(kAppMessageWindowClass));
  hide_ = HasCommandLineSwitch(switches, GString::FromUtf8("hide"));
  desktop_ = HasCommandLineSwitch(switches, GString::FromUtf8("desktop"));
  CreateServices();
  app_state_.reset(new AppState);
  RefreshHistoryFlag();
  // The terms countries and the UI come here.
  CreateMessageWindow();
  messenger_->Send(kPluginMsgResendBounds, 0, 0);
  services_->GetEventRecorder()->SetEnabled(true);
  services_->GetEventRecorder()->AddEvent(start);
  if (!desktop_ && !IsTermsAccepted()) RequestTermsAcceptance();
  RecordActivationOnce();
  return true;
}

void OmbrixMobileApplication::CreatePlatformObjects() {
  allocator_.reset(new WinmMessageAllocator);
  runner_.reset(new WinmMainThreadRunner(allocator_.get()));
  clock_.reset(new WinmClock);
  alarms_.reset(new AlarmList);
  files_.reset(new WinmFileFactory(GString::FromUtf8("Ombrix Mobile")));
  // The log file opens in the data folder now (an empty one on the first
  // start).
  GetLogger()->SetFileSystem(files_.get());
  GetLogger()->SetClock(clock_.get());
  icons_.reset(new WinmIconManager(files_.get(), alarms_.get()));
  client_.reset(new WinmClientInfo(version_));
  location_sources_.reset(new WinmLocationSources(runner_.get(), alarms_.get(), clock_.get()));
  environment_.reset(new WinmServicesEnvironment(allocator_.get(), runner_.get(), client_.get(), clock_.get(),
                                                 alarms_.get(), files_.get(), icons_.get(),
                                                 location_sources_.get()));
}

void OmbrixMobileApplication::CreateServices() {
  // The container gives the client information its preference storage; a
  // second container in the process is fatal there.
  services_.reset(new WinmServicesImpl(environment_.get()));
  services_->GetForegroundWatcher()->AddListener(location_sources_->foreground_listener());
  ApplyHistoryPreference();
  url_builder_.reset(new SearchUrlBuilder(tracking_.get(), services_->GetCountries(), services_->GetLocationService(),
                                          services_->GetLocationKeyService(), services_->GetInventoryService(),
                                          &registry_, clock_.get()));
}

void OmbrixMobileApplication::ReadCallbackSwitch(const GVector<CommandLineSwitch>& switches) {
  for (const CommandLineSwitch& entry : switches) {
    if (!entry.name.EqualsUtf8("callback") || entry.value.IsEmpty()) continue;
    GVector<uint8_t> bytes;
    entry.value.ToUtf8(&bytes);
    int32_t value = 0;
    int32_t fraction = 0;
    bool error = false;
    ParseIntBytes(bytes, 0, &value, &fraction, &error);
    // Taken only when it is the plug-in's window; else it is looked up.
    messenger_->SetPluginWindow(error ? nullptr
                                      : reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(value))));
    return;
  }
}

void OmbrixMobileApplication::CreateMessageWindow() {
  message_window_.reset(new WinmMessageWindow(GetResourceLoader()->GetModule(), router_, this, messenger_.get(),
                                              nullptr));
  KDEXPECT(allocator_ != nullptr);
  KDEXPECT(message_window_->allocator() == nullptr);
  KDEXPECT(message_window_->window() != nullptr);
  message_window_->set_allocator(allocator_.get());
  allocator_->SetWindow(message_window_->window());
}

void OmbrixMobileApplication::ApplyHistoryPreference() {
  PrefStore prefs(services_->GetPrefStorage());
  bool history_on = true;
  if (!prefs.GetBool(kPrefHistoryEnabled, &history_on)) {
    history_on = true;
    prefs.SetBool(kPrefHistoryEnabled, true);
  }
  services_->GetHistoryService()->SetEnabled(history_on);
  RefreshHistoryFlag();
}

void OmbrixMobileApplication::RecordActivationOnce() {
  if (!IsTermsAccepted()) return;
  RegistryLocation sent = GetSearchPluginValue(kActivationSentValue);
  GString value;
  if (registry_.ReadString(sent, &value) && value.Equals(GString::FromUtf8("Y"))) return;
  RecordEvent(kUserEventTermsFirstAccepted);
  registry_.WriteString(sent, GString::FromUtf8("Y"));
}

int OmbrixMobileApplication::Run() {
  MSG message = {};
  // -1 (a failed retrieval) ends the loop as WM_QUIT does.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    PassThroughImeKey(&message);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void OmbrixMobileApplication::PassThroughImeKey(MSG* message) {
  if (message->message != WM_KEYUP || message->wParam != VK_PROCESSKEY) return;
  UINT key = ImmGetVirtualKey(message->hwnd);
  if (IsPassedThroughImeKey(key)) message->wParam = key;
}

void OmbrixMobileApplication::SearchLocalBusiness(const GString& text) {
  services_->GetLaunchService()->SearchBusiness(text);
  AddHistoryEntry(TextSuggestionData(kSuggestionZorap, text));
}

void OmbrixMobileApplication::OpenNavigation(const Suggestion& suggestion) {
  KDASSERT(suggestion.data() != nullptr && suggestion.data()->kind() == kSuggestionNav, "not a navigation");
  const NavSuggestionData* navigation = static_cast<const NavSuggestionData*>(suggestion.data());
  GString address = navigation->address();
  if (!address.StartsWith(GString::FromUtf8("http"))) address = GString::Format("http://%S", &address);
  AddHistoryEntry(NavSuggestionData(address, navigation->title()));
  OpenUrl(address);
  RefreshInventory(true);
}

// The UI's own part comes with the UI; the tracking origin and the mode are
// the application's.
void OmbrixMobileApplication::MoveUi(const RECT&) {}

void OmbrixMobileApplication::HideUi() {}

void OmbrixMobileApplication::ShowUiOverBox() {
  ActivateUi();
  tracking_->origin = 2;
  ui_mode_ = kUiOverBox;
}

void OmbrixMobileApplication::ShowUiAsProgram() {
  ui_mode_ = kUiAsProgram;
  ActivateUi();
  // After the activation, which resets the tracking state, so that a start
  // as a program is not reported as one from the box.
  tracking_->origin = 1;
}

void OmbrixMobileApplication::ActivateUi() {}

void OmbrixMobileApplication::ResetFont(const FontRecord&) {}

bool OmbrixMobileApplication::HandleKeyChar(UINT key) {
  if (key != VK_UP && key != VK_DOWN) return false;
  messenger_->Send(kPluginMsgKey, key, 0);
  HideUi();
  return true;
}

void OmbrixMobileApplication::ReapplySkin() {}

bool OmbrixMobileApplication::IsUpdateNotificationDue() { return false; }

void OmbrixMobileApplication::SearchCurrent() {
  if (app_state_->HasSelectedSuggestion()) {
    OnSuggestionChosen(*app_state_->GetSelectedSuggestion());
  } else {
    DoSearch(app_state_->GetQuery());
  }
}

void OmbrixMobileApplication::OnSuggestionChosen(const Suggestion& suggestion) {
  int32_t kind = suggestion.data() == nullptr ? 0 : suggestion.data()->kind();
  switch (kind) {
    case kSuggestionQuery:
      DoSearch(suggestion.GetText());
      break;
    case kSuggestionNav:
      OpenNavigation(suggestion);
      break;
    case kSuggestionZorap:
      SearchLocalBusiness(suggestion.GetText());
      break;
    default:
      KDEXPECT(false);
      break;
  }
}

void OmbrixMobileApplication::DoSearch(const GString& text) {
  if (text.Equals(GString::FromUtf8(kExitPhrase))) {
    PostQuitMessage(0);
    return;
  }
  if (!IsTermsAccepted() && !RequestTermsAcceptance()) return;
  UpdateDistributionCountry();
  RecordEvent(kUserEventSearch);
  if (text.Trim().IsEmpty()) {
    OpenHomePage();
    return;
  }
  tracking_->search_time = static_cast<uint64_t>(clock_->CurrentMillisSinceEpoch());
  GString address = url_builder_->BuildSearchUrl(text);
  AddHistoryEntry(TextSuggestionData(kSuggestionQuery, text));
  OpenUrl(address);
  RefreshInventory(true);
}

void OmbrixMobileApplication::OpenHomePage() {
  if (!IsTermsAccepted() && !RequestTermsAcceptance()) return;
  OpenUrl(url_builder_->BuildHomePageUrl());
}

void OmbrixMobileApplication::OpenUpdatePage() {
  GString address;
  if (registry_.ReadString(GetSearchPluginValue(kResponseUrlValue), &address) && IsTrustedResponseUrl(address)) {
    OpenUrl(address);
    return;
  }
  registry_.WriteDword(GetSearchPluginValue(kUpdateNotificationValue), 0);
  OpenProductsPage();
}

void OmbrixMobileApplication::OpenProductsPage() {
  if (!IsTermsAccepted() && !RequestTermsAcceptance()) return;
  // Building the address resets the tracking times.
  OpenUrl(url_builder_->BuildProductsPageUrl());
}

void OmbrixMobileApplication::OpenUrl(const GString& address) {
  HideUi();
  // The browser launch hides the input panel on a touch device.
  LaunchBrowser(address);
  // The upgrade check's decision comes here.
}

GString OmbrixMobileApplication::GetCountryDomain() { return url_builder_->GetCountryDomain(); }

GString OmbrixMobileApplication::GetAppsDomain() {
  PrefStore prefs(services_->GetPrefStorage());
  bool use_hosted = false;
  GString domain;
  if (!prefs.GetBool(kPrefUseHostedDomain, &use_hosted) || !use_hosted) return GString();
  prefs.GetString(kPrefHostedDomain, &domain);
  return domain;
}

void OmbrixMobileApplication::RefreshInventory(bool force) {
  services_->GetInventoryService()->Refresh(client_->GetUiLanguage(), client_->GetSearchLocale(), force);
  // The launch bar's reload (0x8052) goes to the UI window once it exists.
}

void OmbrixMobileApplication::ApplySettings(const GString& domain, bool use_hosted_domain, bool history_on,
                                            bool location_on) {
  PrefStore prefs(services_->GetPrefStorage());
  prefs.SetBool(kPrefUseHostedDomain, use_hosted_domain);
  prefs.SetString(kPrefHostedDomain, domain);
  prefs.SetBool(kPrefHistoryEnabled, history_on);
  services_->GetLocationService()->SetEnabled(location_on);
  services_->GetHistoryService()->SetEnabled(history_on);
  RefreshHistoryFlag();
  // The launch bar's reload (0x8052) goes to the UI window once it exists.
}

void OmbrixMobileApplication::ClearHistory() {
  services_->GetHistoryService()->RemoveAll();
  services_->GetSuggestService()->ClearCache();
  RefreshHistoryFlag();
  KDEXPECT(!history_available_);
  RecordEvent(kUserEventHistoryCleared);
}

bool OmbrixMobileApplication::IsTermsAccepted() {
  uint32_t accepted = 0;
  WinmRegistryEditor registry;
  return registry.ReadDword(GetSearchPluginValue(kLicenceAcceptedValue), &accepted) && accepted == 1;
}

// The terms dialog comes with the UI; until then the answer is the stored
// one.
bool OmbrixMobileApplication::RequestTermsAcceptance() { return IsTermsAccepted(); }

void OmbrixMobileApplication::UpdateDistributionCountry() {
  Countries* countries = services_->GetCountries();
  int row = countries->FindByMcc(location_sources_->GetMobileCountryCode());
  if (row >= 0) SetDistributionChannelCountry(&registry_, countries->GetCode(row));
}

void OmbrixMobileApplication::RecordEvent(int32_t type_id) {
  services_->GetEventRecorder()->AddEvent(new UserEvent(type_id));
}

void OmbrixMobileApplication::RefreshHistoryFlag() {
  HistoryServiceImpl* history = services_->GetHistoryService();
  history_available_ = history->IsEnabled() && history->Count() > 0;
  // The state tells its listeners only when the flag changes; it is made
  // after the services, which set the flag first.
  if (app_state_) app_state_->SetHistoryAvailable(history_available_);
}

void OmbrixMobileApplication::AddHistoryEntry(const SuggestionData& entry) {
  services_->GetHistoryService()->Add(entry);
  RefreshHistoryFlag();
}
