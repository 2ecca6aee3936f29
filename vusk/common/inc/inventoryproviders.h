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
#include "common/persistence/public/file.h"
#include "vusk/common/inc/appinstallstatechecker.h"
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

// Offers a background refresh when one is forced.
class ServerInventoryProvider : public InventoryProvider {
 public:
  // This client cannot fetch from the server yet: the fetch fails.
  AsyncRequest* Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) override;
  int Offer(const GString& key_a, const GString& key_b, bool force) override;
};
