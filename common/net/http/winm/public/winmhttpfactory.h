// The HTTP factory over WinInet and the Connection Manager, both bound at run
// time: it creates the requests and owns what they share (the one data
// connection, its proxy and kind, the user agent, the table of WinInet
// handles held by request threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/base/public/gstring.h"
#include "common/base/public/hashkeys.h"
#include "common/base/public/hashmap.h"
#include "common/net/http/winm/public/httpfactory.h"
#include "common/platform/winm/public/winmmessageallocator.h"
#include "connmgr.h"
#include "wininet.h"
#include "windows.h"

class Mutex;
class WinmMainThreadRunner;

// The functions of "cellcore" and "wininet"; a missing module or entry stays
// null.
struct WinmHttpLibrary {
  WinmHttpLibrary();
  ~WinmHttpLibrary();
  WinmHttpLibrary(const WinmHttpLibrary&) = delete;
  WinmHttpLibrary& operator=(const WinmHttpLibrary&) = delete;

  HMODULE cellcore = nullptr;
  HMODULE wininet = nullptr;

  decltype(&ConnMgrReleaseConnection) conn_mgr_release_connection = nullptr;
  decltype(&ConnMgrProviderMessage) conn_mgr_provider_message = nullptr;
  decltype(&ConnMgrEstablishConnectionSync) conn_mgr_establish_connection_sync = nullptr;
  decltype(&ConnMgrConnectionStatus) conn_mgr_connection_status = nullptr;
  decltype(&ConnMgrQueryDetailedStatus) conn_mgr_query_detailed_status = nullptr;
  FARPROC conn_mgr_register_scheduled_connection = nullptr;
  FARPROC conn_mgr_unregister_scheduled_connection = nullptr;

  decltype(&InternetCrackUrlW) internet_crack_url = nullptr;
  FARPROC internet_set_status_callback = nullptr;
  decltype(&InternetReadFile) internet_read_file = nullptr;
  decltype(&HttpQueryInfoW) http_query_info = nullptr;
  decltype(&InternetCloseHandle) internet_close_handle = nullptr;
  decltype(&InternetOpenW) internet_open = nullptr;
  decltype(&InternetConnectW) internet_connect = nullptr;
  decltype(&HttpOpenRequestW) http_open_request = nullptr;
  decltype(&HttpSendRequestW) http_send_request = nullptr;
  decltype(&InternetOpenUrlW) internet_open_url = nullptr;
  decltype(&InternetSetOptionW) internet_set_option = nullptr;
};

class WinmHttpFactory : public HttpFactory, public MessageHandler {
 public:
  // allocator may be null (no status notifications); runner is required.
  WinmHttpFactory(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner);
  WinmHttpFactory(const WinmHttpFactory&) = delete;
  WinmHttpFactory& operator=(const WinmHttpFactory&) = delete;
  // Does not wait for a connection set-up in progress: the connection thread
  // finishes its current attempt on its own, then releases what it got.
  // Releases a held connection.
  ~WinmHttpFactory() override;

  int32_t GetConnectionState() const override { return connection_state_.load(); }
  int32_t GetConnectionKind() const override { return connection_kind_.load(); }
  // UI thread; requests started afterwards send it.
  void SetUserAgent(const GString& user_agent) override;
  const GString& user_agent() const { return user_agent_; }
  HttpRequest* CreateGet(const GString& url, GVector<uint8_t>* response, HttpResponseInfo* info) override;
  HttpRequest* CreatePost(const GString& url, const GVector<uint8_t>* body, GVector<uint8_t>* response,
                          HttpResponseInfo* info) override;
  HttpRequest* CreateGetStreaming(const GString& url, GVector<uint8_t>* response, HttpResponseInfo* info) override;

  // Request threads. A held connection that is no longer connected is
  // dropped; without one, the factory's own connection thread sets one up
  // (one set-up at a time; the others wait for it). Waiting ends early when
  // cancel is signalled. True when a connection is held.
  bool AwaitConnection(HANDLE cancel);
  // Request threads: forget the connection after a request could not reach
  // its server, so that the next request connects again.
  void DropConnection();
  bool ever_connected() const { return ever_connected_.load(); }
  // The proxy of the connection ("" for a direct connection).
  GString proxy();

  // At most 5 attempts within 60000 ms, ended early when cancel is signalled;
  // true when a connection is established. The connection thread makes the
  // same attempts.
  bool Connect(HANDLE cancel);

  // Request threads: every WinInet handle they open and close. Register is
  // false for a null handle or one already registered; Unregister of a handle
  // not registered by the calling thread is fatal.
  bool RegisterHandle(HINTERNET handle);
  void UnregisterHandle(HINTERNET handle);

  // The Connection Manager's status notifications (UI thread).
  LONG HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  // The same: 0 gives "requested", waiting gives "waiting", anything else
  // "none".
  LONG OnConnMgrMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  WinmHttpLibrary* library() { return &library_; }
  WinmMainThreadRunner* runner() const { return runner_; }
  int32_t rejected_registrations() const { return rejected_registrations_.load(); }
  // The handles registered now.
  int registered_handles();

 private:
  struct HandleEntry {
    HINTERNET key;
    DWORD thread;
  };

  // What the connection thread shares with the factory; it outlives the
  // factory while a set-up is still in progress.
  struct Connector;
  // The connection thread: one set-up per wake.
  static DWORD WINAPI ConnectorMain(LPVOID parameter);
  // False without the Connection Manager; else fills info and announces the
  // set-up.
  bool PrepareConnect(CONNMGR_CONNECTIONINFO* info);
  // The attempts, on nothing but their arguments.
  static bool Establish(decltype(&ConnMgrEstablishConnectionSync) establish, CONNMGR_CONNECTIONINFO* info,
                        HANDLE cancel, HANDLE* connection);
  // Takes the established connection, its proxy and kind.
  void Connected(HANDLE connection);
  // With mutex_ held.
  void ReleaseConnectionLocked();
  void DetermineKind();

  WinmMessageAllocator* allocator_;
  UINT message_id_ = 0;
  WinmMainThreadRunner* runner_;
  WinmHttpLibrary library_;
  HANDLE connection_ = nullptr;
  std::atomic<bool> ever_connected_{false};
  std::atomic<int32_t> connection_state_{kConnectionNone};
  std::atomic<int32_t> connection_kind_{kConnectionKindUnknown};
  GString proxy_;
  GString user_agent_;
  Mutex* mutex_;
  GUID destination_;
  HashMap<HandleEntry, WordKeys<HandleEntry>> handles_;
  std::atomic<int32_t> rejected_registrations_{0};

  // The connection thread (its wake and stop events are the connector's) and
  // done_ (manual), set while no set-up is running.
  std::shared_ptr<Connector> connector_;
  // The connection thread, null until the first set-up starts it.
  HANDLE connector_thread_ = nullptr;
  bool setting_up_ = false;
  HANDLE done_;
};
