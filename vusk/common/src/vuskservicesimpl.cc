// The services container's portable part: the multiplexer, the client
// cookie, and the search services in the order they depend on each other.
#include "vusk/common/inc/vuskservicesimpl.h"

#include "common/base/public/logging.h"
#include "vusk/common/inc/prefstore.h"

namespace {

// Builds the application's services on top of a ServicesEnvironment and takes them down again.
// Init installs the process-wide multiplexer, gives it a client cookie and then creates the
// services, later ones receiving pointers to earlier ones. The container itself listens for the
// result of the cookie request and for the application going to the background. Shutdown, which
// the destructor also runs, cancels a pending request, detaches the listeners and deletes the
// services in an order of its own.
const char kCachedFolder[] = "cached";

// Clearing the field lets later null tests see that the object is gone. A null field needs no
// check, because delete ignores null.
template <typename T>
void DeleteAndClear(T** object) {
  delete *object;
  *object = nullptr;
}

}  // namespace

VuskServicesImpl::VuskServicesImpl(ServicesEnvironment* environment) : environment_(environment) {
  KDASSERT(environment_ != nullptr);
}

// After an explicit Shutdown this call returns at the shut_down_ flag. Otherwise Init must have
// run, since Shutdown asserts that the multiplexer exists.
VuskServicesImpl::~VuskServicesImpl() { Shutdown(); }

// The order follows the dependencies: the cookie and the server inventory need the multiplexer,
// CreateSuggest passes on history_ and location_, and CreateForegroundWatcher passes on location_.
// events_ must exist before the container becomes a foreground listener, because OnBackground uses
// it without a null test.
void VuskServicesImpl::Init() {
  CreateMux();
  InitCookie();
  CreateInventory();
  history_ = new HistoryServiceImpl(environment_->clock(), environment_->files());
  events_ = new EventRecorder(environment_->clock(), GetPrefStorage());
  CreateLocation();
  CreateSuggest();
  string_triples_ = new StringTripleList();
  CreateForegroundWatcher();
}

// Returns a new object on each call. CreateMux hands the same one to both the client info and the
// multiplexer.
KeftClientConfig* VuskServicesImpl::NewClientConfig() {
  ClientInfo* client = environment_->client();
  KeftClientConfig* config = new KeftClientConfig;
  config->strings[KeftClientConfig::kProductToken] = client->GetClientName();
  config->strings[KeftClientConfig::kApplicationVersion] = client->GetVersion();
  config->strings[KeftClientConfig::kUiLanguage] = client->GetUiLanguage();
  config->strings[KeftClientConfig::kDistributionChannel] = client->GetDistributionChannel();
  config->strings[KeftClientConfig::kEndpoint] = GetAppRequestUrl();
  config->strings[KeftClientConfig::kPlatformName] = client->GetPlatform();
  return config;
}

void VuskServicesImpl::CreateMux() {
  KeftClientConfig* config = NewClientConfig();
  // One multiplexer per process: a second container is a fault of its maker.
  KDASSERT(GetKeftServiceMux() == nullptr);
  SetKeftServiceMux(new MobileServiceMux(environment_->alarms(), environment_->http(), environment_->clock(),
                                         new KeftClientInfo(config), config));
  MobileServiceMux* mux = GetKeftServiceMux();
  KDASSERT(mux != nullptr);
  // Set before InitCookie and CreateInventory run, so both find the multiplexer already paused.
  mux->set_paused(true);
}

void VuskServicesImpl::InitCookie() {
  MobileServiceMux* mux = GetKeftServiceMux();
  KDASSERT(mux != nullptr);
  PrefStore prefs(GetPrefStorage());
  uint64_t cookie = 0;
  // With a stored cookie no request is made, and cookie_call_ is left unset.
  if (prefs.GetInt64(kPrefServerCookie, &cookie)) {
    mux->client_info()->SetCookie(cookie);
    return;
  }
  // Until the server's cookie comes, the tick count tells this run apart.
  mux->client_info()->SetCookie(environment_->clock()->Ticks());
  cookie_request_ = new KeftCookieRequest();
  // The field must be set before Start, because OnComplete and OnFailed recognise the call by
  // comparing it with cookie_call_.
  cookie_call_ = cookie_request_->NewCall();
  cookie_call_->Start(this);
}

void VuskServicesImpl::CreateInventory() {
  ClientInfo* client = environment_->client();
  PrefStorage* prefs = GetPrefStorage();
  inventory_manager_ = new InventoryManager(client->GetInstallKind(), environment_->clock(), prefs);
  default_inventory_ = new DefaultInventoryProvider();
  file_inventory_ = new FileInventoryProvider(client->GetDownloadDomain(), GString::FromUtf8(kCachedFolder),
                                              environment_->files(), environment_->icons());
  server_inventory_ =
      new ServerInventoryProvider(GetKeftServiceMux(), client, environment_->icons(), file_inventory_);
  refreshing_inventory_ = new RefreshingInventoryProvider(environment_->clock(), prefs, server_inventory_);
  // server_inventory_ is not added itself, as the refreshing provider wraps it. The defaults are
  // added last, behind the refreshing and the file provider.
  inventory_manager_->AddProvider(refreshing_inventory_);
  inventory_manager_->AddProvider(file_inventory_);
  inventory_manager_->AddProvider(default_inventory_);
  inventory_manager_->SetInstallStateChecker(GetAppInstallState());
  inventory_ = new InventoryService(inventory_manager_, prefs);
  // Comes last, once the three providers and the install-state checker are in place.
  inventory_->Refresh(client->GetUiLanguage(), client->GetSearchLocale(), false);
}

void VuskServicesImpl::CreateLocation() {
  place_cache_ = new LocationPlaceCache();
  location_queries_ = new LocationQueryFactory();
  LocationKeyService* keys = GetLocationKeyService();
  location_ = new LocationServiceImpl(environment_->client(), GetPrefStorage(), environment_->location_sources(), keys,
                                      environment_->clock(), environment_->network(), place_cache_, location_queries_);
  // A missing key service is unexpected but tolerated: only the listener registration is skipped.
  KDEXPECT(keys != nullptr);
  if (keys != nullptr) keys->AddListener(location_->key_listener());
}

void VuskServicesImpl::CreateSuggest() {
  Clock* clock = environment_->clock();
  suggest_cache_ = new OmbrixSuggestCache(environment_->files());
  suggest_ = new SuggestServiceImpl(clock, suggest_cache_);
  history_provider_ = new HistorySuggestProvider(history_, suggest_, kDefaultSuggestLimit);
  suggest_->AddProvider(history_provider_);
  easter_eggs_ = new EasterEggSuggestProvider(suggest_, kDefaultSuggestLimit);
  suggest_->AddProvider(easter_eggs_);
  nuvro_ = new NuvroService(location_);
  throttle_ = new SuggestThrottle(environment_->timers());
  server_suggest_ = new ServerSuggestProvider(nuvro_, throttle_, suggest_cache_, clock, environment_->network());
  // The throttle and the server provider refer to each other, so one of the two links can be set
  // only after both exist.
  throttle_->set_target(server_suggest_);
  cached_suggest_ =
      new CachedSuggestProvider(suggest_cache_, server_suggest_, suggest_, GetPrefStorage(), kDefaultSuggestLimit);
  // Comes before cached_suggest_ is added to suggest_, so the clearing is done by the time
  // suggest_ knows that provider.
  ClearSuggestCacheIfOff(GetPrefStorage(), suggest_cache_);
  // This closes a second circle: cached_suggest_ received server_suggest_ in its constructor.
  server_suggest_->set_cached_provider(cached_suggest_);
  suggest_->AddProvider(cached_suggest_);
}

void VuskServicesImpl::CreateForegroundWatcher() {
  foreground_ = new ForegroundWatcherServiceImpl(environment_->clock(), environment_->network());
  foreground_->AddListener(this);
  location_refresh_ = new LocationRefreshListener(environment_->timers(), location_);
  foreground_->AddListener(location_refresh_);
}

void VuskServicesImpl::OnForeground(const ForegroundInterval&) {}

void VuskServicesImpl::OnBackground() { events_->Flush(); }

void VuskServicesImpl::OnComplete(AsyncRequest* request) {
  KDASSERT(request != nullptr);
  // Anything but the pending cookie call is ignored, including a late report after cookie_call_
  // has been cleared.
  if (request != cookie_call_) {
    KDEXPECT(false);
    return;
  }
  // The value is read from the request object and not from the call, so cookie_request_ has to
  // live on after Start.
  uint64_t cookie = cookie_request_->GetCookie();
  GetKeftServiceMux()->client_info()->SetCookie(cookie);
  // Tells Shutdown that nothing is left to cancel.
  cookie_call_ = nullptr;
  // With the cookie stored, the next start takes the early return in InitCookie.
  PrefStore(GetPrefStorage()).SetInt64(kPrefServerCookie, cookie);
}

void VuskServicesImpl::OnFailed(AsyncRequest* request) {
  KDASSERT(request != nullptr);
  if (request != cookie_call_) {
    KDEXPECT(false);
    return;
  }
  // The provisional cookie stays for this run; the next start asks again.
  LogWarningIfEnabled("Cookie request failed!");
  cookie_call_ = nullptr;
}

// Deletes from the user down to the used: the service, its manager, the refreshing provider, the
// server provider it wraps, then the file provider the server one was given. Each object's
// pointers thus stay valid while it is destroyed.
void VuskServicesImpl::DeleteInventory() {
  DeleteAndClear(&inventory_);
  DeleteAndClear(&inventory_manager_);
  DeleteAndClear(&refreshing_inventory_);
  DeleteAndClear(&server_inventory_);
  DeleteAndClear(&file_inventory_);
  DeleteAndClear(&default_inventory_);
}

void VuskServicesImpl::Shutdown() {
  if (shut_down_) return;
  // Set before any teardown, so a nested call, for example from a shutdown hook, returns at once.
  shut_down_ = true;
  KDASSERT(GetKeftServiceMux() != nullptr);
  // Cancelled while the multiplexer and cookie_request_ still exist.
  if (cookie_call_ != nullptr) {
    cookie_call_->Cancel();
    cookie_call_ = nullptr;
  }
  if (foreground_ != nullptr) {
    foreground_->RemoveListener(this);
    foreground_->RemoveListener(location_refresh_);
  }
  // The hooks run before the first deletion and so still find the services and the multiplexer in
  // place.
  RunShutdownHooks();
  SetShutdownBegun();

  DeleteInventory();
  // location_ goes well before place_cache_ and location_queries_, which it was given.
  DeleteAndClear(&location_);
  DeleteAndClear(&history_);
  DeleteAndClear(&suggest_);
  DeleteAndClear(&easter_eggs_);
  DeleteAndClear(&nuvro_);
  DeleteAndClear(&history_provider_);
  DeleteAndClear(&cookie_request_);
  DeleteAndClear(&foreground_);
  MobileServiceMux* mux = GetKeftServiceMux();
  // The global pointer is cleared before the delete, so code that runs during the destructor finds
  // null and not a half-destroyed multiplexer.
  SetKeftServiceMux(nullptr);
  delete mux;

  DeleteAndClear(&location_refresh_);
  DeleteAndClear(&string_triples_);
  // The remaining suggestion objects go in reverse order of creation. suggest_cache_ is the last
  // of them, because both providers above hold it.
  DeleteAndClear(&cached_suggest_);
  DeleteAndClear(&server_suggest_);
  DeleteAndClear(&throttle_);
  DeleteAndClear(&suggest_cache_);
  DeleteAndClear(&location_queries_);
  DeleteAndClear(&place_cache_);
  DeleteAndClear(&events_);
}
