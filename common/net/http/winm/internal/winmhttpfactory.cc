// The HTTP factory: run-time binding of WinInet and the Connection Manager,
// the serialised set-up of the one data connection, and the handle table.
#include "common/net/http/winm/public/winmhttpfactory.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/base/public/logging.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/net/http/winm/internal/mutexlock.h"
#include "common/net/http/winm/public/winmhttprequest.h"

namespace {

constexpr int64_t kConnectBudgetMs = 60000;
constexpr int kConnectAttempts = 5;
constexpr DWORD kConnectRetryWaitMs = 2000;

template <typename F>
void Bind(HMODULE module, const char16_t* name, F* function) {
  *function = reinterpret_cast<F>(module == nullptr ? nullptr : GetProcAddressW(module, name));
}


}  // namespace

// A set-up can block for as long as the Connection Manager takes, so the
// factory does not wait for it: the thread and this state outlive the
// factory, and what the set-up got is released by the thread.
struct WinmHttpFactory::Connector {
  explicit Connector(WinmHttpFactory* owner)
      : factory(owner), wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), cellcore(LoadLibraryW(u"cellcore")),
        establish(owner->library_.conn_mgr_establish_connection_sync),
        release(owner->library_.conn_mgr_release_connection) {}
  ~Connector() {
    ::CloseHandle(wake);
    ::CloseHandle(stop);
    // Held so that the module stays loaded while an attempt is in progress.
    if (cellcore != nullptr) FreeLibrary(cellcore);
  }
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  std::mutex mutex;
  // Under mutex; null once the factory is gone.
  WinmHttpFactory* factory;
  // wake (auto reset) asks for a set-up, stop (manual) ends the thread.
  HANDLE wake;
  HANDLE stop;
  HMODULE cellcore;
  decltype(&ConnMgrEstablishConnectionSync) establish;
  decltype(&ConnMgrReleaseConnection) release;
};

WinmHttpLibrary::WinmHttpLibrary() : cellcore(LoadLibraryW(u"cellcore")), wininet(LoadLibraryW(u"wininet")) {
  Bind(cellcore, u"ConnMgrReleaseConnection", &conn_mgr_release_connection);
  Bind(cellcore, u"ConnMgrProviderMessage", &conn_mgr_provider_message);
  Bind(cellcore, u"ConnMgrEstablishConnectionSync", &conn_mgr_establish_connection_sync);
  Bind(cellcore, u"ConnMgrConnectionStatus", &conn_mgr_connection_status);
  Bind(cellcore, u"ConnMgrQueryDetailedStatus", &conn_mgr_query_detailed_status);
  Bind(cellcore, u"ConnMgrRegisterScheduledConnection", &conn_mgr_register_scheduled_connection);
  Bind(cellcore, u"ConnMgrUnregisterScheduledConnection", &conn_mgr_unregister_scheduled_connection);
  Bind(wininet, u"InternetCrackUrlW", &internet_crack_url);
  Bind(wininet, u"InternetSetStatusCallbackW", &internet_set_status_callback);
  Bind(wininet, u"InternetReadFile", &internet_read_file);
  Bind(wininet, u"HttpQueryInfoW", &http_query_info);
  Bind(wininet, u"InternetCloseHandle", &internet_close_handle);
  Bind(wininet, u"InternetOpenW", &internet_open);
  Bind(wininet, u"InternetConnectW", &internet_connect);
  Bind(wininet, u"HttpOpenRequestW", &http_open_request);
  Bind(wininet, u"HttpSendRequestW", &http_send_request);
  Bind(wininet, u"InternetOpenUrlW", &internet_open_url);
  Bind(wininet, u"InternetSetOptionW", &internet_set_option);
  // A module that lacks one of the calls the requests make counts as absent
  // as a whole, so a caller tests one pointer and never calls a null one.
  if (!conn_mgr_release_connection || !conn_mgr_provider_message || !conn_mgr_establish_connection_sync ||
      !conn_mgr_connection_status || !conn_mgr_query_detailed_status) {
    conn_mgr_release_connection = nullptr;
    conn_mgr_provider_message = nullptr;
    conn_mgr_establish_connection_sync = nullptr;
    conn_mgr_connection_status = nullptr;
    conn_mgr_query_detailed_status = nullptr;
  }
  if (!internet_crack_url || !internet_read_file || !http_query_info || !internet_close_handle ||
      !internet_open || !internet_connect || !http_open_request || !http_send_request || !internet_open_url ||
      !internet_set_option) {
    internet_crack_url = nullptr;
    internet_read_file = nullptr;
    http_query_info = nullptr;
    internet_close_handle = nullptr;
    internet_open = nullptr;
    internet_connect = nullptr;
    http_open_request = nullptr;
    http_send_request = nullptr;
    internet_open_url = nullptr;
    internet_set_option = nullptr;
  }
}

WinmHttpLibrary::~WinmHttpLibrary() {
  if (cellcore != nullptr) FreeLibrary(cellcore);
  if (wininet != nullptr) FreeLibrary(wininet);
}

WinmHttpFactory::WinmHttpFactory(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner)
    : allocator_(allocator), runner_(runner), user_agent_(GString::FromUtf8("winmapp")), mutex_(NewMutex()),
      destination_(IID_DestNetInternet), done_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  KDASSERT(runner != nullptr, "an HTTP factory needs the main-thread runner");
  connector_ = std::make_shared<Connector>(this);
  if (allocator_ != nullptr) message_id_ = allocator_->Allocate(this);
  handles_.Allocate(12);
}

WinmHttpFactory::~WinmHttpFactory() {
  {
    std::lock_guard<std::mutex> lock(connector_->mutex);
    connector_->factory = nullptr;
  }
  SetEvent(connector_->stop);
  bool setting_up;
  {
    MutexLock lock(mutex_);
    setting_up = setting_up_;
  }
  if (connector_thread_ != nullptr) {
    // An idle connection thread ends at once and is waited for, so nothing of
    // it outlives the factory; one inside a set-up (which the Connection
    // Manager may hold for a long time) is left to end on its own.
    if (!setting_up) WaitForSingleObject(connector_thread_, INFINITE);
    CloseHandle(connector_thread_);
  }
  connector_.reset();
  {
    MutexLock lock(mutex_);
    ReleaseConnectionLocked();
  }
  if (allocator_ != nullptr) allocator_->Release(this);
  handles_.Clear();
  delete mutex_;
  CloseHandle(done_);
}

void WinmHttpFactory::SetUserAgent(const GString& user_agent) { user_agent_ = user_agent; }

HttpRequest* WinmHttpFactory::CreateGet(const GString& url, GVector<uint8_t>* response, HttpResponseInfo* info) {
  return new WinmHttpRequest(this, url, nullptr, response, info, false);
}

HttpRequest* WinmHttpFactory::CreatePost(const GString& url, const GVector<uint8_t>* body,
                                         GVector<uint8_t>* response, HttpResponseInfo* info) {
  return new WinmHttpRequest(this, url, body, response, info, false);
}

HttpRequest* WinmHttpFactory::CreateGetStreaming(const GString& url, GVector<uint8_t>* response,
                                                 HttpResponseInfo* info) {
  return new WinmHttpRequest(this, url, nullptr, response, info, true);
}

bool WinmHttpFactory::AwaitConnection(HANDLE cancel) {
  {
    MutexLock lock(mutex_);
    if (connection_ != nullptr) {
      DWORD status = CONNMGR_STATUS_UNKNOWN;
      HRESULT result = library_.conn_mgr_connection_status(connection_, &status);
      if (FAILED(result) || status != CONNMGR_STATUS_CONNECTED) ReleaseConnectionLocked();
    }
    if (connection_ != nullptr) return true;
    if (!setting_up_) {
      if (connector_thread_ == nullptr) {
        auto* parameter = new std::shared_ptr<Connector>(connector_);
        HANDLE thread = CreateThread(nullptr, 0, &ConnectorMain, parameter, 0, nullptr);
        if (thread == nullptr) {
          DWORD error = GetLastError();
          delete parameter;
          SetLastError(error);
          return false;
        }
        connector_thread_ = thread;
      }
      setting_up_ = true;
      ResetEvent(done_);
      SetEvent(connector_->wake);
    }
  }
  // The set-up runs on the connection thread, so a request that is being
  // destroyed stops waiting at once instead of holding up its destructor.
  const HANDLE events[] = {cancel, done_};
  if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
  MutexLock lock(mutex_);
  return connection_ != nullptr;
}

void WinmHttpFactory::DropConnection() {
  MutexLock lock(mutex_);
  ReleaseConnectionLocked();
}

GString WinmHttpFactory::proxy() {
  MutexLock lock(mutex_);
  return proxy_;
}

DWORD WINAPI WinmHttpFactory::ConnectorMain(LPVOID parameter) {
  auto* handed = static_cast<std::shared_ptr<Connector>*>(parameter);
  std::shared_ptr<Connector> connector = std::move(*handed);
  delete handed;
  const HANDLE events[] = {connector->stop, connector->wake};
  while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    CONNMGR_CONNECTIONINFO info = {};
    bool prepared = false;
    {
      std::lock_guard<std::mutex> lock(connector->mutex);
      if (connector->factory == nullptr) break;
      prepared = connector->factory->PrepareConnect(&info);
    }
    // Only the connector and locals from here until the lock is taken again.
    HANDLE connection = nullptr;
    bool connected = prepared && Establish(connector->establish, &info, connector->stop, &connection);
    std::lock_guard<std::mutex> lock(connector->mutex);
    WinmHttpFactory* factory = connector->factory;
    if (factory == nullptr) {
      if (connected) connector->release(connection, 0);
      break;
    }
    if (connected) factory->Connected(connection);
    MutexLock factory_lock(factory->mutex_);
    factory->setting_up_ = false;
    SetEvent(factory->done_);
  }
  return 0;
}

bool WinmHttpFactory::Connect(HANDLE cancel) {
  CONNMGR_CONNECTIONINFO info = {};
  if (!PrepareConnect(&info)) return false;
  HANDLE connection = nullptr;
  if (!Establish(library_.conn_mgr_establish_connection_sync, &info, cancel, &connection)) return false;
  Connected(connection);
  return true;
}

bool WinmHttpFactory::PrepareConnect(CONNMGR_CONNECTIONINFO* info) {
  // Without the Connection Manager there is no data connection to set up.
  if (library_.conn_mgr_establish_connection_sync == nullptr) return false;
  info->cbSize = sizeof *info;
  info->dwParams = CONNMGR_PARAM_GUIDDESTNET;
  info->dwFlags = CONNMGR_FLAG_PROXY_HTTP;
  info->dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
  info->bExclusive = FALSE;
  info->bDisabled = FALSE;
  info->guidDestNet = destination_;
  if (allocator_ != nullptr) {
    info->hWnd = allocator_->window();
    info->uMsg = message_id_;
    info->lParam = reinterpret_cast<LPARAM>(this);
    // Posted, not sent: the UI thread may be waiting for a request thread
    // that waits for this set-up.
    allocator_->Post(message_id_);
  }
  return true;
}

bool WinmHttpFactory::Establish(decltype(&ConnMgrEstablishConnectionSync) establish, CONNMGR_CONNECTIONINFO* info,
                                HANDLE cancel, HANDLE* connection) {
  WinmClock clock;
  int64_t budget = kConnectBudgetMs;
  bool connected = false;
  for (int attempt = 1; attempt <= kConnectAttempts && !connected; ++attempt) {
    if (attempt > 1) {
      budget -= kConnectRetryWaitMs;
      if (budget < 0) break;
      if (WaitForSingleObject(cancel, kConnectRetryWaitMs) == WAIT_OBJECT_0) break;
    }
    DWORD status = CONNMGR_STATUS_UNKNOWN;
    uint64_t start = clock.Ticks();
    HRESULT result = establish(info, connection, static_cast<DWORD>(budget), &status);
    connected = result == S_OK && status == CONNMGR_STATUS_CONNECTED;
    if (!connected) budget -= static_cast<int64_t>((clock.Ticks() - start) / 1000);
  }
  return connected;
}

void WinmHttpFactory::Connected(HANDLE connection) {
  PROXY_CONFIG proxy = {};
  HRESULT result = library_.conn_mgr_provider_message(connection, &IID_ConnPrv_IProxyExtension, nullptr, 0, 0,
                                                      reinterpret_cast<BYTE*>(&proxy), sizeof proxy);
  MutexLock lock(mutex_);
  connection_ = connection;
  proxy_ = SUCCEEDED(result) ? GString::FromWide(proxy.szProxyServer) : GString();
  ever_connected_ = true;
  DetermineKind();
}

void WinmHttpFactory::DetermineKind() {
  if (library_.conn_mgr_query_detailed_status == nullptr) return;
  DWORD size = 0;
  if (library_.conn_mgr_query_detailed_status(nullptr, &size) != CONNMGR_E_INSUFFICIENT_BUFFER) return;
  GVector<uint64_t> buffer(static_cast<int>((size + 7) / 8));
  const DWORD capacity = static_cast<DWORD>(buffer.count()) * sizeof(uint64_t);
  auto* first = reinterpret_cast<CONNMGR_CONNECTION_DETAILED_STATUS*>(buffer.data());
  if (first == nullptr || FAILED(library_.conn_mgr_query_detailed_status(first, &size))) return;
  // Only the entries the answer says it wrote are read, and a link is
  // followed only to one of them: anything else is memory never written.
  const uintptr_t count = std::min(size, capacity) / sizeof *first;
  const uintptr_t base = reinterpret_cast<uintptr_t>(first);
  auto written = [&](const CONNMGR_CONNECTION_DETAILED_STATUS* e) {
    uintptr_t at = reinterpret_cast<uintptr_t>(e);
    return at >= base && (at - base) % sizeof *first == 0 && (at - base) / sizeof *first < count;
  };
  int32_t kind = kConnectionKindUnknown;
  // At most count steps, so that links in a circle end too.
  uintptr_t steps = 0;
  for (const CONNMGR_CONNECTION_DETAILED_STATUS* e = first; e != nullptr && written(e) && steps < count;
       e = e->pNext, ++steps) {
    if (e->dwConnectionStatus != CONNMGR_STATUS_CONNECTED) continue;
    if (e->dwType == CM_CONNTYPE_NIC && e->dwSubtype == CM_CONNSUBTYPE_NIC_WIFI) {
      kind = kConnectionKindWifi;
    } else if (e->dwType == CM_CONNTYPE_PC && e->dwSubtype == CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH) {
      kind = kConnectionKindDesktop;
      break;
    } else if (e->dwType == CM_CONNTYPE_CELLULAR && kind == kConnectionKindUnknown) {
      kind = kConnectionKindCellular;
    }
  }
  connection_kind_ = kind;
}

void WinmHttpFactory::ReleaseConnectionLocked() {
  if (connection_ == nullptr) return;
  library_.conn_mgr_release_connection(connection_, 0);
  connection_ = nullptr;
}

bool WinmHttpFactory::RegisterHandle(HINTERNET handle) {
  DWORD error = GetLastError();
  if (handle == nullptr) {
    LogWarningIfEnabled("Thread %x tried to register a NULL handle (last err = %d)", GetCurrentThreadId(), error);
    return false;
  }
  bool added = false;
  {
    MutexLock lock(mutex_);
    if (HandleEntry* entry = handles_.Find(handle)) {
      LogWarningIfEnabled("Thread %x tried to register in-use handle %x (in use by thread %x)", GetCurrentThreadId(),
                          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)), entry->thread);
      ++rejected_registrations_;
    } else {
      handles_.Add(new HandleEntry{handle, GetCurrentThreadId()});
      added = true;
    }
  }
  // The caller reads the error of the call that opened the handle next.
  SetLastError(error);
  return added;
}

void WinmHttpFactory::UnregisterHandle(HINTERNET handle) {
  MutexLock lock(mutex_);
  HandleEntry* entry = handles_.Find(handle);
  KDASSERT(entry != nullptr && entry->thread == GetCurrentThreadId(), "handle not registered by this thread");
  delete handles_.Remove(handle);
}

int WinmHttpFactory::registered_handles() {
  MutexLock lock(mutex_);
  return handles_.count();
}

LONG WinmHttpFactory::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return OnConnMgrMessage(window, message, wparam, lparam);
}

LONG WinmHttpFactory::OnConnMgrMessage(HWND, UINT message, WPARAM wparam, LPARAM) {
  if (message != message_id_) return 0;
  if (wparam == 0) {
    connection_state_ = kConnectionRequested;
  } else if (wparam == CONNMGR_STATUS_WAITINGCONNECTION) {
    connection_state_ = kConnectionWaiting;
  } else {
    connection_state_ = kConnectionNone;
  }
  return 1;
}
