// The inventory of launchable applications: InventoryManager holds the list
// in use and answers for each application; it takes the list from a chain of
// providers (a refresh from the server when due, the stored file with its
// preinstalled icons, and an empty default).
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/ghashmap.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/scopedptr.h"
#include "common/keft/public/inventoryproto.h"
#include "common/keft/public/inventoryprotorequest.h"
#include "common/keft/public/kefthttprequest.h"
#include "common/keft/public/mobileservicemux.h"
#include "common/persistence/public/file.h"
#include "vusk/common/inc/appinstallstatechecker.h"
#include "vusk/common/inc/clientinfo.h"
#include "vusk/common/inc/iconstore.h"
#include "vusk/common/inc/inventory.h"
#include "vusk/common/inc/prefstore.h"

// What a provider answers to an offer.
enum InventoryOffer {
  kInventoryOfferNothing = 0,
  kInventoryOfferCurrentList = 1,
  kInventoryOfferBackgroundRefresh = 2,
};

class InventoryProvider {
 public:
  virtual ~InventoryProvider();
  // A request, not yet started, that puts a list into *slot and completes.
  // The provider keeps that list alive until a later fetch of its own
  // completes (or the provider goes), so that its items stay in use.
  virtual AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) = 0;
  // An InventoryOffer.
  virtual int Offer(const GString& key_a, const GString& key_b, bool force) = 0;
};

// Where a server answer is kept for the next refresh.
class InventoryResponseStore {
 public:
  virtual ~InventoryResponseStore();
  // False when the answer could not be stored; the list stored before is
  // then still there. An answer without items is not stored (true).
  virtual bool StoreResponse(const GString& key_a, const GString& key_b, const InventoryResponse& response) = 0;
};

class InventoryManager : public Inventory, private RequestListener {
 public:
  // install_kind: the kind of this client's installable programs ("cab").
  // Nothing is owned.
  InventoryManager(const GString& install_kind, Clock* clock, PrefStorage* prefs);
  InventoryManager(const InventoryManager&) = delete;
  InventoryManager& operator=(const InventoryManager&) = delete;
  // Cancels a running fetch of the list.
  ~InventoryManager() override;

  // Asked in the order they were added.
  void AddProvider(InventoryProvider* provider);
  // Without one, install states are 0 and installed paths empty.
  void SetInstallStateChecker(AppInstallStateChecker* checker);

  // "{{kelvo-domain}}", then "{{domain}}", replaced by domain.
  static GString ExpandDomainPlaceholders(const GString& text, const GString& domain);

  int Count() override;
  // Hosted-domain applications only with pref 34 on and pref 35 set;
  // one-day promotions only on their day, in local time.
  void GetVisibleIds(GVector<GString>* out) override;
  int32_t GetInstalledMask() override;
  GString GetPlatformId(const GString& id) override;
  // The id when the title is a placeholder "${...}".
  GString GetTitle(const GString& id) override;
  // Empty when the description is a placeholder "${...}".
  GString GetDescription(const GString& id) override;
  GString GetIconAddress(const GString& id, bool alternative) override;
  int32_t GetInstallState(const GString& id) override;
  int32_t GetKind(const GString& id) override;
  GString GetInstalledPath(const GString& id) override;
  GString GetVersion(const GString& id) override;
  int32_t Reserved() override;
  int32_t GetSize(const GString& id) override;
  GString GetWebAddress(const GString& id) override;
  GString GetDownloadAddress(const GString& id) override;
  int32_t GetWeight(const GString& id) override;
  GString GetField11(const GString& id) override;
  // Nothing while a fetch of the list runs. Otherwise the first provider
  // offering the current list fetches it, and the first offering a
  // background refresh runs one under a shutdown hook.
  void Refresh(const GString& key_a, const GString& key_b, bool force) override;
  // Not provided here: fatal.
  void AddListener(InventoryListener* listener) override;
  void RemoveListener(InventoryListener* listener) override;
  void MoveApplication(int from, int to) override;

 private:
  struct IdEntry {
    GString key;
    const InventoryItem* item;
  };
  typedef OwningHashMap<IdEntry, GStringKeys<IdEntry>> IdMap;

  // The fetch of the list.
  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;

  void StartMainFetch(InventoryProvider* provider, const GString& key_a, const GString& key_b);
  void StartBackgroundFetch(InventoryProvider* provider, const GString& key_a, const GString& key_b);
  void UseList(InventoryResponse* list);
  // Fatal without a loaded list or for an id outside it.
  const InventoryItem& ItemOf(const GString& id) const;
  int32_t KindOf(const InventoryItem& item) const;
  int32_t InstallStateOf(const InventoryItem& item) const;
  bool IsVisible(const InventoryItem& item, bool hosted, int64_t local_millis) const;

  GString install_kind_;
  Clock* clock_;
  GVector<InventoryProvider*> providers_;
  // The list in use (its provider's), and the slots that fetches fill.
  InventoryResponse* list_ = nullptr;
  InventoryResponse* main_slot_ = nullptr;
  InventoryResponse* background_slot_ = nullptr;
  AsyncRequest* main_request_ = nullptr;
  IdMap ids_;
  bool loaded_ = false;
  AppInstallStateChecker* checker_ = nullptr;
  PrefStorage* prefs_;
};

// The addresses of the preinstalled icons from the bytes of their mapping
// file, big-endian: version 1, a count, then that many strings; entry i names
// the icon of the file "<i>.res". Another version or a short file: none.
GVector<GString> ParseIconMapping(const GVector<uint8_t>& bytes);

// The list stored in the data folder, and the preinstalled icons beside it.
class FileInventoryProvider : public InventoryProvider, public InventoryResponseStore {
 public:
  // provider_name: empty on this client, else part of the file names;
  // folder: the folder of the data folder that holds the files.
  FileInventoryProvider(const GString& provider_name, const GString& folder, FileFactory* files, IconStore* icons);
  FileInventoryProvider(const FileInventoryProvider&) = delete;
  FileInventoryProvider& operator=(const FileInventoryProvider&) = delete;
  ~FileInventoryProvider() override;

  // Reads the file for (a, b), or for (b, b) when that is missing, and the
  // icon mapping; when started, hands the icon store every preinstalled
  // icon it lacks, then delivers the list. An unreadable file leaves the
  // list as it was (empty at first); a failed icon store fails the fetch.
  // A fetch made while another runs cancels that one.
  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override;
  // The current list while a file for (a, b) or (b, b) exists.
  int Offer(const GString& key_a, const GString& key_b, bool force) override;
  // Written beside the old file and put in its place only when whole.
  bool StoreResponse(const GString& key_a, const GString& key_b, const InventoryResponse& response) override;

  // The file name (in the folder) of the list for (a, b).
  GString FileName(const GString& key_a, const GString& key_b) const;

 private:
  class Fetching;
  friend class Fetching;

  GString PathInFolder(const GString& name) const;
  GString ExistingFileName(const GString& key_a, const GString& key_b);
  // The list of the file; null when it is missing or unreadable.
  InventoryResponse* ReadList(const GString& name);
  // The addresses of the preinstalled icons, by icon file number.
  GVector<GString> ReadIconMapping();
  bool WriteWhole(const GString& name, const GVector<uint8_t>& bytes);

  GString provider_name_;
  GString folder_;
  FileFactory* files_;
  IconStore* icons_;
  InventoryResponse* list_;  // owned; never null
  Fetching* fetching_ = nullptr;
};

// Asks the server again when the last successful fetch is older than pref
// 15 seconds (86400 by default) or was for other keys.
class RefreshingInventoryProvider : public InventoryProvider {
 public:
  // server: the provider that fetches from the server (not owned).
  RefreshingInventoryProvider(Clock* clock, PrefStorage* prefs, InventoryProvider* server);
  RefreshingInventoryProvider(const RefreshingInventoryProvider&) = delete;
  RefreshingInventoryProvider& operator=(const RefreshingInventoryProvider&) = delete;
  ~RefreshingInventoryProvider() override;

  // The server's fetch; its success sets prefs 24, 38 and 39, its failure
  // leaves them.
  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override;
  // Nothing while its own fetch runs or before a refresh is due; the
  // server's answer otherwise.
  int Offer(const GString& key_a, const GString& key_b, bool force) override;

  bool IsDue(const GString& key_a, const GString& key_b);

 private:
  class Refreshing;
  friend class Refreshing;

  void RecordSuccess();

  Clock* clock_;
  PrefStorage* prefs_;
  GString key_a_;
  GString key_b_;
  InventoryProvider* server_;
  Refreshing* running_ = nullptr;
};

// The last resort: an empty list, always on offer.
class DefaultInventoryProvider : public InventoryProvider {
 public:
  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override;
  int Offer(const GString& key_a, const GString& key_b, bool force) override;

 private:
  InventoryResponse list_;
};

class InventoryFetcher;

// One call of the fetcher's request; it deletes itself after reporting.
class InventoryRequestAdapter : public RequestAdapter {
 public:
  InventoryRequestAdapter(InventoryFetcher* fetcher, AsyncRequest* call);
  ~InventoryRequestAdapter() override;
  // Marks the fetcher busy.
  void Start(RequestListener* listener) override;

 private:
  // Moves the parsed list into the fetcher; none fails the adapter.
  void OnInnerComplete(AsyncRequest* inner) override;
  void OnInnerFailed(AsyncRequest* inner) override;
  void Forget();

  InventoryFetcher* fetcher_;
};

// Runs "g:inv/get" with the request parameters and keeps the parsed list.
class InventoryFetcher {
 public:
  // Takes params.
  explicit InventoryFetcher(InventoryRequestParams* params);
  // Cancels a running adapter.
  ~InventoryFetcher();
  InventoryFetcher(const InventoryFetcher&) = delete;
  InventoryFetcher& operator=(const InventoryFetcher&) = delete;

  // An adapter, not yet started, around a new call of the request; a list
  // parsed before is dropped.
  InventoryRequestAdapter* NewAdapter();

  bool busy() const { return busy_; }
  // The list of the last completed call; null before.
  InventoryResponse* response() const { return response_; }
  // The list, now the caller's.
  InventoryResponse* ReleaseResponse();

 private:
  friend class InventoryRequestAdapter;

  InventoryRequestParams* params_;  // owned
  InventoryProtoRequest request_;
  bool busy_ = false;
  InventoryResponse* response_ = nullptr;  // owned
  InventoryRequestAdapter* adapter_ = nullptr;
};

// Fetches the inventory from the server, downloads the icons of its answer
// that the icon store lacks, all in one POST, and stores the answer in the
// inventory file. Offers a background refresh when one is forced.
class ServerInventoryProvider : public InventoryProvider, private RequestListener {
 public:
  // Nothing is owned. Icons are downloaded only while mux is the process's
  // multiplexer (GetKeftServiceMux), so that a provider outliving it
  // withdraws nothing from a multiplexer that is gone.
  ServerInventoryProvider(MobileServiceMux* mux, ClientInfo* client, IconStore* icons, InventoryResponseStore* store);
  ServerInventoryProvider(const ServerInventoryProvider&) = delete;
  ServerInventoryProvider& operator=(const ServerInventoryProvider&) = delete;
  // Cancels a running fetch with its icon requests and stores.
  ~ServerInventoryProvider() override;

  // A fetch made while another runs cancels that one.
  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override;
  int Offer(const GString& key_a, const GString& key_b, bool force) override;

  // The request headers of a fetch for the search locale, in the server's
  // order.
  InventoryRequestParams* NewRequestParams(const GString& search_locale);
  // The address as requested: "{{resolution}}" expanded for the screen.
  GString IconRequestAddress(const GString& address);

  int icon_requests_outstanding() const { return icon_requests_.count(); }

 private:
  class Fetching;
  class IconAnswer;
  friend class Fetching;
  friend class IconAnswer;

  void Start(Fetching* fetching, RequestListener* listener);
  // The adapter's end.
  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;
  void RequestIcons(const InventoryResponse& response);
  void AddIconRequest(const GString& address);
  void OnIconAnswer(KeftRequest* request, KeftResponse* response, bool* ok);
  // Runs the queued icon stores one after another, then finishes.
  void StoreNextIcon();
  void OnStoreEnded();
  void Finish();
  void Fail();
  // mux while it is the process's multiplexer, else null.
  MobileServiceMux* LiveMux() const;
  // Withdraws the icon requests and cancels the icon stores.
  void DropIconWork();
  // Ends the fetch's state without telling anybody.
  void CancelFetch();

  // Listens to one icon store.
  class StoreListener : public RequestListener {
   public:
    explicit StoreListener(ServerInventoryProvider* provider) : provider_(provider) {}
    void OnComplete(AsyncRequest*) override { provider_->OnStoreEnded(); }
    void OnFailed(AsyncRequest*) override { provider_->OnStoreEnded(); }

   private:
    ServerInventoryProvider* provider_;
  };

  MobileServiceMux* mux_;
  ClientInfo* client_;
  IconStore* icons_;
  InventoryResponseStore* store_;
  GString key_a_;
  GString key_b_;
  Fetching* fetching_ = nullptr;
  InventoryFetcher* fetcher_ = nullptr;  // owned
  InventoryRequestAdapter* adapter_ = nullptr;
  GVector<KeftHttpRequest*> icon_requests_;
  // The list delivered last; it stays in use until the next one.
  InventoryResponse* finished_ = nullptr;  // owned
  GVector<AsyncRequest*> pending_stores_;
  AsyncRequest* running_store_ = nullptr;
  StoreListener store_listener_{this};
};

// The inventory the services hand out: the manager's, with the applications
// in launch-bar order, a user order kept in pref 36, and change listeners.
class InventoryService : public Inventory {
 public:
  // Nothing is owned. Reads the user order.
  InventoryService(Inventory* manager, PrefStorage* prefs);
  InventoryService(const InventoryService&) = delete;
  InventoryService& operator=(const InventoryService&) = delete;
  ~InventoryService() override;

  // The promotions (kind 5), then the ids of the user order, then the
  // others; promotions and others by weight descending, then by id.
  void GetOrderedIds(GVector<GString>* out);

  int Count() override;
  void GetVisibleIds(GVector<GString>* out) override;
  int32_t GetInstalledMask() override;
  GString GetPlatformId(const GString& id) override;
  GString GetTitle(const GString& id) override;
  GString GetDescription(const GString& id) override;
  GString GetIconAddress(const GString& id, bool alternative) override;
  int32_t GetInstallState(const GString& id) override;
  int32_t GetKind(const GString& id) override;
  GString GetInstalledPath(const GString& id) override;
  GString GetVersion(const GString& id) override;
  int32_t Reserved() override;
  int32_t GetSize(const GString& id) override;
  GString GetWebAddress(const GString& id) override;
  GString GetDownloadAddress(const GString& id) override;
  int32_t GetWeight(const GString& id) override;
  GString GetField11(const GString& id) override;
  // The manager's refresh, then every listener is told.
  void Refresh(const GString& key_a, const GString& key_b, bool force) override;
  // A listener already there is added again.
  void AddListener(InventoryListener* listener) override;
  // The first equal entry.
  void RemoveListener(InventoryListener* listener) override;
  // The current order becomes the user order with the application at from
  // moved to to; positions outside the order change nothing.
  void MoveApplication(int from, int to) override;

 private:
  // Sorted by weight descending, then by id.
  void SortByWeight(GVector<GString>* ids);
  void TellListeners();

  Inventory* manager_;
  GVector<GString> order_;
  GVector<InventoryListener*> listeners_;
  PrefStorage* prefs_;
};
