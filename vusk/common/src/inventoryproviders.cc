// The inventory manager and its providers: the refresh over the provider
// chain, the answers per application, the stored list and its preinstalled
// icons, and the due rule of server refreshes.
#include "vusk/common/inc/inventoryproviders.h"

#include <climits>

#include "common/base/public/datastream.h"
#include "common/base/public/gtime.h"
#include "common/base/public/logging.h"

namespace {

// Keys are expected to be 2 to 5 characters long, such as "en" or "en_US"; FileName checks this
// before it builds a name from them.
constexpr int kMinKeyLength = 2;
constexpr int kMaxKeyLength = 5;
constexpr uint32_t kIconMappingVersion = 1;
constexpr int64_t kMillisPerDay = 86400000;
// A further state that GetInstalledMask counts like installed and upgradable. GetIconAddress does
// not treat it that way.
constexpr int32_t kInstallStateCountedInMask = 8;
const char kIconMappingFile[] = "resource-mapping.dat";
// Icon answers from this HTTP status on are not icons.
constexpr int32_t kHttpStatusBadRequest = 400;

GString G(const char* text) { return GString::FromUtf8(text); }

// "${...}": a text the server left for the client to fill.
bool IsPlaceholder(const GString& text) {
  int length = text.Length();
  // The length test comes first, so the character reads stay inside the text. "${}" with three
  // characters is the shortest placeholder; "${" alone is ordinary text.
  return length > 2 && text.CharAt(0) == u'$' && text.CharAt(1) == u'{' && text.CharAt(length - 1) == u'}';
}

// Days from 1970-01-01 to the date; month and day are 1-based and valid.
int64_t DaysSinceEpoch(int year, int month, int day) {
  // Leap days are counted over the full years before this one. For 1970-01-01 that is 365 * 1970 +
  // 492 - 19 + 4 = 719527, so the result is 0; 2009-05-10 gives 733772 + 120 + 9 - 719527 = 14374.
  int64_t y = year - 1;
  return 365 * static_cast<int64_t>(year) + y / 4 - y / 100 + y / 400 + DaysBeforeMonth(month - 1, IsLeapYear(year)) +
         (day - 1) - 719527;
}

int DaysInMonth(int year, int month) {
  // DaysBeforeMonth takes a month index from 0, and December would need the index 12 as its end.
  // The other months are a difference of two sums: February of a leap year is 60 - 31 = 29.
  if (month == 12) return 31;
  bool leap = IsLeapYear(year);
  return DaysBeforeMonth(month, leap) - DaysBeforeMonth(month - 1, leap);
}

// The decimal digits text[start, start + count), or -1 when one is not a
// digit.
int ParseDigits(const GString& text, int start, int count) {
  // The caller makes sure that the range lies inside the text and is short enough for an int; the
  // longest one asked for here has four digits.
  int value = 0;
  for (int i = start; i < start + count; ++i) {
    WCHAR unit = text.CharAt(i);
    if (unit < u'0' || unit > u'9') return -1;
    value = value * 10 + (unit - u'0');
  }
  return value;
}

// The start of the day "yyyy-mm-dd" in milliseconds since 1970, false when
// the text is not such a date.
bool ParseDayStart(const GString& text, int64_t* millis) {
  // The fixed length is checked before any character is read, so the positions used below exist.
  // "2009-5-10" is refused because it has nine characters.
  if (text.Length() != 10 || text.CharAt(4) != u'-' || text.CharAt(7) != u'-') return false;
  int year = ParseDigits(text, 0, 4);
  int month = ParseDigits(text, 5, 2);
  int day = ParseDigits(text, 8, 2);
  // A -1 from ParseDigits fails the same tests as a zero. The month is checked before DaysInMonth
  // is called, which relies on a month from 1 to 12. "2009-02-29" is refused, as that February has
  // 28 days.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  *millis = DaysSinceEpoch(year, month, day) * kMillisPerDay;
  return true;
}

// Compares instead of subtracting, since the difference of two unsigned words can wrap and does
// not fit an int.
int CompareWords(uint32_t a, uint32_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

// A GTime kept in a 64-bit preference: its date word, then its time word.
uint64_t TimeToPref(const GTime& time) { return static_cast<uint64_t>(time.word1()) << 32 | time.word0(); }

// time against a time kept as TimeToPref.
int CompareWithPref(const GTime& time, uint64_t stored) {
  // The two halves cannot be compared as one number, because word0 ranks first but sits in the low
  // half. With word0 2 and word1 1 the time is later than with word0 1 and word1 9, although its
  // 64-bit value is smaller.
  int by_date = CompareWords(time.word0(), static_cast<uint32_t>(stored));
  return by_date != 0 ? by_date : CompareWords(time.word1(), static_cast<uint32_t>(stored >> 32));
}

// Returns false for a file that cannot be opened, measured or read. The callers take that as a
// file that is not there.
bool ReadWholeFile(FileFactory* files, const GString& name, GVector<uint8_t>* bytes) {
  ScopedPtr<File> file(files->Open(name, false));
  if (file.IsEmpty()) return false;
  uint64_t length = file->GetLength();
  // GetLength reports trouble through GetLastError, so its result means nothing until that is
  // checked. The upper limit keeps the cast to int below from overflowing.
  if (file->GetLastError() != kFileErrorNone || length > static_cast<uint64_t>(INT_MAX)) return false;
  return file->Read(bytes, static_cast<int>(length), false);
}

// Delivers a list, or fails, as soon as it is started.
class ImmediateFetch : public AsyncRequest {
 public:
  // list null: the fetch fails.
  ImmediateFetch(InventoryResponse** slot, InventoryResponse* list) : slot_(slot), list_(list) {}

  void Start(RequestListener* listener) override {
    *slot_ = list_;
    if (list_ != nullptr) {
      listener->OnComplete(this);
    } else {
      listener->OnFailed(this);
    }
    // The request is gone when Start returns, so the caller must have stored its pointer before
    // Start and must not use it after.
    delete this;
  }
  void Cancel() override { delete this; }

 private:
  InventoryResponse** slot_;
  InventoryResponse* list_;
};

}  // namespace

Inventory::~Inventory() = default;
InventoryListener::~InventoryListener() = default;
InventoryProvider::~InventoryProvider() = default;
InventoryResponseStore::~InventoryResponseStore() = default;

// ---- InventoryManager -------------------------------------------------------

InventoryManager::InventoryManager(const GString& install_kind, Clock* clock, PrefStorage* prefs)
    : install_kind_(install_kind), clock_(clock), prefs_(prefs) {}

InventoryManager::~InventoryManager() {
  // Just the main request is held by the manager. A background refresh was handed to its
  // ShutdownHook.
  if (main_request_ != nullptr) main_request_->Cancel();
}

// Providers are asked in the order they were added, and that order decides which current list
// wins. They are not owned: the destructor deletes none of them.
void InventoryManager::AddProvider(InventoryProvider* provider) { providers_.Append(provider); }

// May be left unset. Install states are then unknown and installed paths empty.
void InventoryManager::SetInstallStateChecker(AppInstallStateChecker* checker) { checker_ = checker; }

GString InventoryManager::ExpandDomainPlaceholders(const GString& text, const GString& domain) {
  GString expanded = GString::ReplaceAll(text, G("{{kelvo-domain}}"), domain);
  return GString::ReplaceAll(expanded, G("{{domain}}"), domain);
}

// One pass looks for two things, the list to use now and a refresh to run beside it, which may
// come from different providers. A call made while the main fetch still runs is dropped whole,
// even if its keys or force differ.
void InventoryManager::Refresh(const GString& key_a, const GString& key_b, bool force) {
  if (main_request_ != nullptr) return;
  bool main_found = false;
  bool background_found = false;
  for (InventoryProvider* provider : providers_) {
    if (main_found && background_found) break;
    int offer = provider->Offer(key_a, key_b, force);
    if (offer == kInventoryOfferCurrentList && !main_found) {
      main_found = true;
      // The fetch may end inside this call and the list be in use already. The loop goes on all
      // the same, as a later provider may offer a background refresh.
      StartMainFetch(provider, key_a, key_b);
    } else if (offer == kInventoryOfferBackgroundRefresh && !background_found) {
      background_found = true;
      StartBackgroundFetch(provider, key_a, key_b);
    }
  }
  // Holds as long as one provider offers a list for all keys, as DefaultInventoryProvider does.
  // Without an offer the list of the last refresh stays in use.
  KDEXPECT(main_found);
}

void InventoryManager::StartMainFetch(InventoryProvider* provider, const GString& key_a, const GString& key_b) {
  main_slot_ = nullptr;
  // Stored before Start because the request may finish and delete itself inside Start, with
  // OnComplete setting main_request_ back to null. Storing it later would leave a pointer to a
  // deleted request and block further refreshes.
  main_request_ = provider->Fetch(key_a, key_b, &main_slot_);
  main_request_->Start(this);
}

void InventoryManager::StartBackgroundFetch(InventoryProvider* provider, const GString& key_a,
                                            const GString& key_b) {
  background_slot_ = nullptr;
  // The manager does not read background_slot_ again. What a refresh brings is stored by its
  // provider and comes into use through a later Refresh that reads the stored file.
  AsyncRequest* request = provider->Fetch(key_a, key_b, &background_slot_);
  request->Start(new ShutdownHook(request));
}

void InventoryManager::OnComplete(AsyncRequest*) {
  // The request deletes itself once this returns. Resetting the pointer keeps the destructor from
  // cancelling it and lets Refresh work again.
  main_request_ = nullptr;
  InventoryResponse* list = main_slot_;
  main_slot_ = nullptr;
  UseList(list);
}

// A failed main fetch drops the list in use instead of keeping the old one, so Count is 0 and
// GetVisibleIds comes back empty until a refresh succeeds.
void InventoryManager::OnFailed(AsyncRequest*) {
  main_request_ = nullptr;
  main_slot_ = nullptr;
  UseList(nullptr);
}

void InventoryManager::UseList(InventoryResponse* list) {
  // The entries point at items of the old list, which its provider may delete soon after this
  // call, so the index is emptied before anything else.
  ids_.map().DeleteAll();
  list_ = list;
  loaded_ = list != nullptr;
  if (!loaded_) return;
  for (int i = 0; i < list->count(); ++i) {
    const InventoryItem* item = list->item(i);
    // A later item of the same id is the one answered for.
    IdEntry* entry = ids_.map().Find(item->id);
    // Two items with the id "vrt" share one entry, which ends up pointing at the second. Both
    // still count in Count, and GetVisibleIds judges and lists each of them.
    if (entry == nullptr) {
      entry = new IdEntry{item->id, item};
      ids_.map().Insert(entry);
    }
    entry->item = item;
  }
}

const InventoryItem& InventoryManager::ItemOf(const GString& id) const {
  // Callers must have a list loaded and pass an id from it, as got from GetVisibleIds. The
  // reference returned is good until the next list comes into use.
  KDASSERT(loaded_, "inventory asked without a list");
  const IdEntry* entry = ids_.map().Find(id);
  KDASSERT(entry != nullptr, "inventory asked for an id outside its list");
  return *entry->item;
}

// Counts all items of the list, hidden ones and repeated ids too, so it can exceed the number of
// visible ids.
int InventoryManager::Count() { return loaded_ ? list_->count() : 0; }

int32_t InventoryManager::KindOf(const InventoryItem& item) const {
  const GString& kind = item.kind;
  // The installable kind is set per manager, such as "cab", and is tested first, so it wins should
  // it equal one of the fixed names. An empty or unknown kind ends as none, which IsVisible still
  // shows.
  if (kind.Equals(install_kind_)) return kInventoryKindInstallable;
  if (kind.EqualsUtf8("webapp")) return kInventoryKindWebApp;
  if (kind.EqualsUtf8("midp")) return kInventoryKindMidp;
  if (kind.EqualsUtf8("kelvo")) return kInventoryKindHosted;
  if (kind.EqualsUtf8("onedaypromo")) return kInventoryKindOneDayPromo;
  return kInventoryKindNone;
}

int32_t InventoryManager::InstallStateOf(const InventoryItem& item) const {
  int32_t kind = KindOf(item);
  // The checker is asked just for the two kinds that are installed on the device. For the rest,
  // and without a checker, the state is unknown.
  if (checker_ == nullptr || (kind != kInventoryKindInstallable && kind != kInventoryKindMidp)) {
    return kInstallStateUnknown;
  }
  return checker_->GetInstallState(item, kind);
}

bool InventoryManager::IsVisible(const InventoryItem& item, bool hosted, int64_t local_millis) const {
  int32_t kind = KindOf(item);
  // Two kinds have a condition. Hosted items need the hosted domain, one-day promotions need their
  // date to be today; other items are shown without one.
  if (kind == kInventoryKindHosted) return hosted;
  if (kind != kInventoryKindOneDayPromo) return true;
  if (item.available_since.IsEmpty()) return false;
  int64_t day_start = 0;
  if (!ParseDayStart(item.available_since, &day_start)) {
    LogWarningIfEnabled("available_since for %S not in yyyy-mm-dd format: '%S'", &item.id, &item.available_since);
    return false;
  }
  // Both ends are exclusive. For 2009-05-10 day_start is 14374 * 86400000 = 1241913600000, so the
  // item shows from 1241913600001 to 1241999999998.
  return local_millis > day_start && local_millis < day_start + kMillisPerDay - 1;
}

void InventoryManager::GetVisibleIds(GVector<GString>* out) {
  out->Clear();
  if (!loaded_) return;
  PrefStore prefs(prefs_);
  bool hosted_on = false;
  GString domain;
  prefs.GetBoolOrDefault(kPrefUseHostedDomain, kDefaultUseHostedDomain, &hosted_on);
  prefs.GetStringOrDefault(kPrefHostedDomain, G(kDefaultHostedDomain), &domain);
  // The switch alone is not enough: without a domain there is nothing to address the hosted items
  // to.
  bool hosted = hosted_on && !domain.IsEmpty();
  // The dates in the list mean days on the device's own clock, so the offset is added to the UTC
  // time; 120 minutes add 7200000 ms. The offset is widened before the multiplication to keep it
  // clear of int overflow.
  int64_t local_millis = clock_->CurrentMillisSinceEpoch() + int64_t{clock_->TimeZoneOffsetMinutes()} * 60000;
  for (int i = 0; i < list_->count(); ++i) {
    const InventoryItem& item = *list_->item(i);
    if (IsVisible(item, hosted, local_millis)) out->Append(item.id);
  }
}

int32_t InventoryManager::GetInstalledMask() {
  // Goes by the visible ids, so an application whose item is hidden or not in the list does not
  // count, even when it is installed. Without a list the result is just the bit that is set in any
  // case.
  GVector<GString> ids;
  GetVisibleIds(&ids);
  int32_t mask = kInstalledMaskAlwaysSet;
  for (const GString& id : ids) {
    const InventoryItem& item = ItemOf(id);
    int32_t kind = KindOf(item);
    if (kind != kInventoryKindInstallable && kind != kInventoryKindMidp) continue;
    int32_t state = InstallStateOf(item);
    if (state != kInstallStateInstalled && state != kInstallStateUpgradable && state != kInstallStateCountedInMask) {
      continue;
    }
    if (id.EqualsUtf8("vrt")) mask |= kInstalledMaskVrt;
    // Both ids set the same bit, so the mask does not tell which of the two is installed.
    if (id.EqualsUtf8("vidra") || id.EqualsUtf8("minividra")) mask |= kInstalledMaskVidra;
    if (id.EqualsUtf8("quillo")) mask |= kInstalledMaskQuillo;
  }
  return mask;
}

GString InventoryManager::GetPlatformId(const GString& id) { return ItemOf(id).platform_id; }

GString InventoryManager::GetTitle(const GString& id) {
  const InventoryItem& item = ItemOf(id);
  // A title the server left unfilled, such as "${title}", is replaced by the id so that the entry
  // still has a name. GetDescription gives an empty text in that case.
  return IsPlaceholder(item.title) ? id : item.title;
}

GString InventoryManager::GetDescription(const GString& id) {
  const InventoryItem& item = ItemOf(id);
  return IsPlaceholder(item.description) ? GString() : item.description;
}

GString InventoryManager::GetIconAddress(const GString& id, bool alternative) {
  const InventoryItem& item = ItemOf(id);
  int32_t kind = KindOf(item);
  int32_t state = InstallStateOf(item);
  // Items that need no installing and those already installed use the plain icons. The rest, such
  // as an installable item not yet on the device or one of unknown state, use the state icons.
  bool shown_as_is = kind == kInventoryKindWebApp || kind == kInventoryKindHosted ||
                     kind == kInventoryKindOneDayPromo || state == kInstallStateInstalled ||
                     state == kInstallStateUpgradable;
  // An alternative icon is used just when the item has one; otherwise the ordinary icon of the
  // same pair stands in.
  if (shown_as_is) return alternative && item.has_alt_icon_address ? item.alt_icon_address : item.icon_address;
  return alternative && item.has_alt_state_icon_address ? item.alt_state_icon_address : item.state_icon_address;
}

int32_t InventoryManager::GetInstallState(const GString& id) { return InstallStateOf(ItemOf(id)); }

int32_t InventoryManager::GetKind(const GString& id) { return KindOf(ItemOf(id)); }

GString InventoryManager::GetInstalledPath(const GString& id) {
  const InventoryItem& item = ItemOf(id);
  int32_t kind = KindOf(item);
  // Applies the same test as InstallStateOf, so an item whose state is never asked for has no path
  // either.
  if (checker_ == nullptr || (kind != kInventoryKindInstallable && kind != kInventoryKindMidp)) return GString();
  return checker_->GetInstalledPath(item, kind);
}

GString InventoryManager::GetVersion(const GString& id) { return ItemOf(id).version; }

int32_t InventoryManager::Reserved() { return 0; }

int32_t InventoryManager::GetSize(const GString& id) { return ItemOf(id).size; }

GString InventoryManager::GetWebAddress(const GString& id) { return ItemOf(id).web_address; }

GString InventoryManager::GetDownloadAddress(const GString& id) { return ItemOf(id).download_address; }

int32_t InventoryManager::GetWeight(const GString& id) { return ItemOf(id).weight; }

GString InventoryManager::GetField11(const GString& id) { return ItemOf(id).field11; }

// Listeners and the user's order are kept by InventoryService, which wraps a manager behind the
// same interface. Calls for them must go there and stop here.
void InventoryManager::AddListener(InventoryListener*) { KDASSERT(false, "inventory listeners are not kept here"); }

void InventoryManager::RemoveListener(InventoryListener*) {
  KDASSERT(false, "inventory listeners are not kept here");
}

void InventoryManager::MoveApplication(int, int) { KDASSERT(false, "the inventory keeps no order of its own"); }

// ---- FileInventoryProvider --------------------------------------------------

// Hands the icon store the preinstalled icons it lacks, one at a time, then
// makes the list read for it the provider's list and delivers it.
class FileInventoryProvider::Fetching : public AsyncRequest, private RequestListener {
 public:
  // list: the list read for this fetch (owned; null when none was read).
  Fetching(FileInventoryProvider* provider, InventoryResponse** slot, InventoryResponse* list,
           const GVector<GString>& icon_addresses)
      : provider_(provider), slot_(slot), list_(list), icon_addresses_(icon_addresses) {}

  ~Fetching() override {
    // Finish has set list_ to null if the list was handed on, so this frees just a list that was
    // not delivered.
    delete list_;
    if (store_ != nullptr) store_->Cancel();
    // Finish and OnFailed have cleared the pointer already. On a cancel it still points here and
    // would dangle.
    if (provider_->fetching_ == this) provider_->fetching_ = nullptr;
  }

  void Start(RequestListener* listener) override {
    listener_ = listener;
    StoreNextIcon();
  }

  void Cancel() override { delete this; }

 private:
  void StoreNextIcon() {
    IconStore* icons = provider_->icons_;
    while (next_icon_ < icon_addresses_.count()) {
      // Counted on before the store starts, because OnComplete may come back into this method from
      // inside Start and must find the next icon. Skipped icons count too, which keeps numbers and
      // file names in step: the second address belongs to "1.res" even if the first needed no
      // storing.
      int number = next_icon_++;
      const GString& address = icon_addresses_[number];
      if (icons->HasIcon(address)) continue;
      GVector<uint8_t> bytes;
      GString name = GString::Format("%d.res", number);
      // An icon the installer did not supply is left to the server.
      if (!ReadWholeFile(provider_->files_, provider_->PathInFolder(name), &bytes)) continue;
      // Kept before Start, so that the null set by OnComplete is not overwritten with a store that
      // has already deleted itself. After Start no member may be touched, as the whole fetch may
      // be gone.
      store_ = icons->StoreIcon(address, bytes);
      // The store may end inside Start, and this fetch with it.
      store_->Start(this);
      return;
    }
    Finish();
  }

  void Finish() {
    // Copied because the provider is still needed after the listener was told. The listener must
    // therefore leave the provider alive.
    FileInventoryProvider* provider = provider_;
    // The list it replaces stays in use until the listener has heard.
    InventoryResponse* replaced = nullptr;
    // When no list could be read, the provider's present list is delivered again, at first the
    // empty one from the constructor. A missing or broken file thus does not fail the fetch.
    if (list_ != nullptr) {
      replaced = provider->list_;
      provider->list_ = list_;
      list_ = nullptr;
    }
    *slot_ = provider->list_;
    // Cleared before the listener hears, so that a Fetch made from inside the listener does not
    // cancel and delete this object while it still runs.
    provider->fetching_ = nullptr;
    listener_->OnComplete(this);
    // By now the manager has built its index over the new list and no longer points into this one.
    // It is null when no list was replaced.
    delete replaced;
    provider->icons_->SaveIfDirty();
    delete this;
  }

  void OnComplete(AsyncRequest*) override {
    // The store deletes itself after this call, so a pointer left here would be cancelled a second
    // time by the destructor.
    store_ = nullptr;
    StoreNextIcon();
  }

  // A single icon that cannot be stored fails the whole fetch. The list read for it is deleted
  // along with it, and the provider keeps the list it had.
  void OnFailed(AsyncRequest*) override {
    store_ = nullptr;
    *slot_ = nullptr;
    provider_->fetching_ = nullptr;
    listener_->OnFailed(this);
    delete this;
  }

  FileInventoryProvider* provider_;
  InventoryResponse** slot_;
  InventoryResponse* list_;
  GVector<GString> icon_addresses_;
  int next_icon_ = 0;
  AsyncRequest* store_ = nullptr;
  RequestListener* listener_ = nullptr;
};

FileInventoryProvider::FileInventoryProvider(const GString& provider_name, const GString& folder,
                                             FileFactory* files, IconStore* icons)
    : provider_name_(provider_name), folder_(folder), files_(files), icons_(icons), list_(new InventoryResponse) {}

FileInventoryProvider::~FileInventoryProvider() {
  // The fetch reaches back into the provider in its destructor, so it has to go while the
  // provider's members still exist.
  if (fetching_ != nullptr) fetching_->Cancel();
  delete list_;
}

GString FileInventoryProvider::PathInFolder(const GString& name) const {
  GString path = folder_;
  path.AppendUtf8("\\");
  path.Append(name);
  return path;
}

GString FileInventoryProvider::FileName(const GString& key_a, const GString& key_b) const {
  KDEXPECT(key_a.Length() >= kMinKeyLength && key_a.Length() <= kMaxKeyLength);
  KDEXPECT(key_b.Length() >= kMinKeyLength && key_b.Length() <= kMaxKeyLength);
  GString name = G("inventory_");
  // Equal keys are written once. "en_US" and "de_DE" give "inventory_en_US_de_DE.pb", while
  // "de_DE" twice gives "inventory_de_DE.pb"; a provider name "x" would turn the latter into
  // "inventory_de_DE_x.pb".
  if (!key_a.Equals(key_b)) {
    name.Append(key_a);
    name.AppendUtf8("_");
  }
  name.Append(key_b);
  if (!provider_name_.IsEmpty()) {
    name.AppendUtf8("_");
    name.Append(provider_name_);
  }
  name.AppendUtf8(".pb");
  return name;
}

GString FileInventoryProvider::ExistingFileName(const GString& key_a, const GString& key_b) {
  GString name = FileName(key_a, key_b);
  if (files_->Exists(PathInFolder(name))) return name;
  // Without a file for the exact pair, the one for the second key alone will do. An empty name
  // tells the callers that neither exists.
  name = FileName(key_b, key_b);
  return files_->Exists(PathInFolder(name)) ? name : GString();
}

int FileInventoryProvider::Offer(const GString& key_a, const GString& key_b, bool) {
  // Offers on the existence of the file, without reading it, and pays no heed to force. A file
  // that turns out to be unreadable is dealt with in the fetch.
  return ExistingFileName(key_a, key_b).IsEmpty() ? kInventoryOfferNothing : kInventoryOfferCurrentList;
}

InventoryResponse* FileInventoryProvider::ReadList(const GString& name) {
  GVector<uint8_t> bytes;
  // An empty name has to be caught here, since PathInFolder would turn it into the path of the
  // folder itself.
  if (name.IsEmpty() || !ReadWholeFile(files_, PathInFolder(name), &bytes)) return nullptr;
  // Passes to the caller when it parses. A file that does not parse counts as none, and the
  // half-filled list is freed.
  InventoryResponse* list = new InventoryResponse;
  DataReader reader(&bytes);
  if (list->ParseFrom(&reader)) return list;
  delete list;
  return nullptr;
}

GVector<GString> ParseIconMapping(const GVector<uint8_t>& bytes) {
  GVector<GString> addresses;
  DataReader reader(&bytes);
  // The layout is a version word, a count and then that many texts. Another version gives no
  // addresses at all, because the rest could not be read reliably.
  if (reader.ReadUint32() != kIconMappingVersion) return addresses;
  uint32_t count = reader.ReadUint32();
  // The check for failure ends the loop at the end of the data, so a wrong, huge count does not
  // keep it running. A mapping that breaks off is then dropped as a whole.
  for (uint32_t i = 0; i < count && !reader.failed(); ++i) addresses.Append(reader.ReadUtf());
  if (reader.failed()) addresses.Clear();
  return addresses;
}

GVector<GString> FileInventoryProvider::ReadIconMapping() {
  GVector<uint8_t> bytes;
  // Without a mapping the fetch has no icons to store and delivers its list straight from Start.
  if (!ReadWholeFile(files_, PathInFolder(G(kIconMappingFile)), &bytes)) return GVector<GString>();
  return ParseIconMapping(bytes);
}

AsyncRequest* FileInventoryProvider::Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) {
  // One fetch at a time: the older one is deleted and its listener hears nothing. The list is read
  // here, but it replaces the provider's list just when the new fetch finishes.
  if (fetching_ != nullptr) fetching_->Cancel();
  InventoryResponse* list = ReadList(ExistingFileName(key_a, key_b));
  fetching_ = new Fetching(this, slot, list, ReadIconMapping());
  return fetching_;
}

bool FileInventoryProvider::WriteWhole(const GString& name, const GVector<uint8_t>& bytes) {
  ScopedPtr<File> file(files_->Open(name, true));
  if (file.IsEmpty()) return false;
  // Cutting the file to zero first keeps the tail of a longer earlier content from staying behind
  // the new bytes. Each step runs only if the one before it worked.
  return file->SetLength(0) && file->Write(bytes) && file->Flush();
}

bool FileInventoryProvider::StoreResponse(const GString& key_a, const GString& key_b,
                                          const InventoryResponse& response) {
  // An empty answer counts as handled but is not written, so the stored list of earlier stays
  // usable. Because the result is true, the fetch does not fail over it.
  if (response.count() == 0) {
    LogError("Empty Inventory for %S %S", &key_a, &key_b);
    return true;
  }
  OwningDataWriter writer;
  SerializeInventoryItems(response, &writer);
  GString name = PathInFolder(FileName(key_a, key_b));
  // The bytes go to a file ending in ".new", which takes the real name once it is complete. A
  // write that breaks off therefore leaves the old list untouched, and the partial file is
  // deleted.
  GString written = name;
  written.AppendUtf8(".new");
  if (WriteWhole(written, writer.bytes_written()) && files_->Rename(written, name, true)) return true;
  LogWarningIfEnabled("WriteFully failed.");
  files_->Delete(written);
  return false;
}

// ---- RefreshingInventoryProvider --------------------------------------------

class RefreshingInventoryProvider::Refreshing : public RequestAdapter {
 public:
  Refreshing(RefreshingInventoryProvider* provider, AsyncRequest* server_fetch)
      : RequestAdapter("RefreshingInventoryRequest", server_fetch), provider_(provider) {}
  // Covers a refresh that is cancelled before it ends. Otherwise running_ would dangle and Offer
  // would refuse further refreshes.
  ~Refreshing() override { Forget(); }

 private:
  void OnInnerComplete(AsyncRequest*) override {
    // A success moves the due time on, while a failure just releases the provider, so the refresh
    // stays due and the next offer may try again.
    Forget();
    provider_->RecordSuccess();
  }
  void OnInnerFailed(AsyncRequest*) override { Forget(); }

  void Forget() {
    if (provider_->running_ == this) provider_->running_ = nullptr;
  }

  RefreshingInventoryProvider* provider_;
};

RefreshingInventoryProvider::RefreshingInventoryProvider(Clock* clock, PrefStorage* prefs, InventoryProvider* server)
    : clock_(clock), prefs_(prefs), server_(server) {}

// A refresh still running is the shutdown hooks' to cancel, which run first.
RefreshingInventoryProvider::~RefreshingInventoryProvider() = default;

bool RefreshingInventoryProvider::IsDue(const GString& key_a, const GString& key_b) {
  PrefStore prefs(prefs_);
  GString ui_language;
  GString search_locale;
  uint64_t next = 0;
  // A first run, or a change of either key since the last success, makes a refresh due at once,
  // whatever time was stored.
  if (!prefs.GetString(kPrefInventoryUiLanguage, &ui_language) || !ui_language.Equals(key_a)) return true;
  if (!prefs.GetString(kPrefInventorySearchLocale, &search_locale) || !search_locale.Equals(key_b)) return true;
  if (!prefs.GetInt64(kPrefNextInventoryRefresh, &next)) return true;
  // The stored moment itself already counts as due.
  return CompareWithPref(clock_->Now(), next) >= 0;
}

int RefreshingInventoryProvider::Offer(const GString& key_a, const GString& key_b, bool force) {
  // Force does not get round the due rule; it is just passed on. With a server provider that
  // offers on force alone, a refresh needs both: it must be due and forced.
  if (running_ != nullptr || !IsDue(key_a, key_b)) return kInventoryOfferNothing;
  return server_->Offer(key_a, key_b, force);
}

AsyncRequest* RefreshingInventoryProvider::Fetch(const GString& key_a, const GString& key_b,
                                                 InventoryResponse** slot) {
  // Kept for RecordSuccess, which runs when the server has answered. Offer gives nothing while a
  // refresh runs, so callers that ask it first do not overwrite the keys of a running one.
  key_a_ = key_a;
  key_b_ = key_b;
  running_ = new Refreshing(this, server_->Fetch(key_a, key_b, slot));
  return running_;
}

void RefreshingInventoryProvider::RecordSuccess() {
  PrefStore prefs(prefs_);
  int32_t seconds = kDefaultInventoryRefreshSeconds;
  prefs.GetIntOrDefault(kPrefInventoryRefreshSeconds, kDefaultInventoryRefreshSeconds, &seconds);
  // Counted from the moment of success, not from the time that was due before. The keys are stored
  // with it because IsDue trusts the time just for the same pair.
  prefs.SetInt64(kPrefNextInventoryRefresh, TimeToPref(clock_->Now().Add(seconds, kTimeUnitSeconds)));
  prefs.SetString(kPrefInventoryUiLanguage, key_a_);
  prefs.SetString(kPrefInventorySearchLocale, key_b_);
}

// ---- InventoryFetcher ---------------------------------------------------------

InventoryRequestAdapter::InventoryRequestAdapter(InventoryFetcher* fetcher, AsyncRequest* call)
    : RequestAdapter("InventoryRequestAdapter", call), fetcher_(fetcher) {}

InventoryRequestAdapter::~InventoryRequestAdapter() { Forget(); }

void InventoryRequestAdapter::Start(RequestListener* listener) {
  // Set before the call starts, as the call may end inside Start. NewAdapter resets it for the
  // next request.
  fetcher_->busy_ = true;
  RequestAdapter::Start(listener);
}

void InventoryRequestAdapter::OnInnerComplete(AsyncRequest*) {
  // The response moves from the request to the fetcher, which frees the one it had. A call that
  // completed without a usable response is turned into a failure for the listener.
  InventoryResponse* response = fetcher_->request_.ReleaseResponse();
  if (response == nullptr) {
    set_success(false);
  } else {
    delete fetcher_->response_;
    fetcher_->response_ = response;
  }
  Forget();
}

void InventoryRequestAdapter::OnInnerFailed(AsyncRequest*) { Forget(); }

void InventoryRequestAdapter::Forget() {
  // A newer adapter may already stand in the fetcher and must stay. Once fetcher_ is null, the
  // second call from the destructor does nothing.
  if (fetcher_ != nullptr && fetcher_->adapter_ == this) fetcher_->adapter_ = nullptr;
  fetcher_ = nullptr;
}

InventoryFetcher::InventoryFetcher(InventoryRequestParams* params) : params_(params), request_(params) {}

InventoryFetcher::~InventoryFetcher() {
  // The adapter and the request are stopped first and the parameters freed last, since the request
  // was built on them. The fetcher owns params from its constructor on.
  if (adapter_ != nullptr) adapter_->Cancel();
  request_.Cancel();
  delete response_;
  delete params_;
}

InventoryRequestAdapter* InventoryFetcher::NewAdapter() {
  // Starting over drops what came before: the old adapter is cancelled and its response freed, so
  // response() is null until the new call brings one.
  if (adapter_ != nullptr) adapter_->Cancel();
  adapter_ = new InventoryRequestAdapter(this, request_.NewCall());
  busy_ = false;
  delete response_;
  response_ = nullptr;
  return adapter_;
}

InventoryResponse* InventoryFetcher::ReleaseResponse() {
  // Ownership passes to the caller and the fetcher forgets the response, so its destructor does
  // not free it as well.
  InventoryResponse* response = response_;
  response_ = nullptr;
  return response;
}

// ---- DefaultInventoryProvider and ServerInventoryProvider --------------------

AsyncRequest* DefaultInventoryProvider::Fetch(const GString&, const GString&, InventoryResponse** slot) {
  // The list is a member of the provider, so the receiver must not delete it nor use it after the
  // provider is gone.
  return new ImmediateFetch(slot, &list_);
}

int DefaultInventoryProvider::Offer(const GString&, const GString&, bool) { return kInventoryOfferCurrentList; }

// The handle of one server fetch; the provider holds its state.
class ServerInventoryProvider::Fetching : public AsyncRequest {
 public:
  Fetching(ServerInventoryProvider* provider, InventoryResponse** slot) : provider_(provider), slot_(slot) {}
  ~Fetching() override {
    // Dropping the handle of the current fetch stops the provider's work for it. After End or
    // Detach provider_ is null, and the destructor leaves the provider alone.
    if (provider_ != nullptr && provider_->fetching_ == this) provider_->CancelFetch();
  }

  // A fetch that a newer one replaced before it started fails at once.
  void Start(RequestListener* listener) override {
    listener_ = listener;
    if (provider_ != nullptr) {
      provider_->Start(this, listener);
      return;
    }
    *slot_ = nullptr;
    listener->OnFailed(this);
    delete this;
  }
  void Cancel() override { delete this; }

  // Cut off from the provider: nothing reaches this fetch any more.
  void Detach() { provider_ = nullptr; }
  // Tells the listener and deletes the fetch; list null: a failure.
  void End(InventoryResponse* list) {
    // Cut off first, so that neither the listener nor the destructor below reaches a provider that
    // may have been deleted meanwhile.
    provider_ = nullptr;
    *slot_ = list;
    if (list != nullptr) {
      listener_->OnComplete(this);
    } else {
      listener_->OnFailed(this);
    }
    delete this;
  }

 private:
  ServerInventoryProvider* provider_;
  InventoryResponse** slot_;
  RequestListener* listener_ = nullptr;
};

// The listener of one icon request, owned by its record.
class ServerInventoryProvider::IconAnswer : public KeftResponseListener {
 public:
  explicit IconAnswer(ServerInventoryProvider* provider) : provider_(provider) {}
  // The record is deleted on the way; so is this listener, last.
  void HandleResponse(KeftRequest* request, KeftResponse* response, bool* ok) override {
    // OnIconAnswer deletes the request, which owns its listener. Taking the listener out
    // beforehand keeps this object alive until its own delete below.
    request->SetListener(nullptr);
    provider_->OnIconAnswer(request, response, ok);
    delete this;
  }

 private:
  ServerInventoryProvider* provider_;
};

ServerInventoryProvider::ServerInventoryProvider(MobileServiceMux* mux, ClientInfo* client, IconStore* icons,
                                                 InventoryResponseStore* store)
    : mux_(mux), client_(client), icons_(icons), store_(store) {}

ServerInventoryProvider::~ServerInventoryProvider() {
  CancelFetch();
  delete finished_;
}

AsyncRequest* ServerInventoryProvider::Fetch(const GString& key_a, const GString& key_b, InventoryResponse** slot) {
  // An older fetch is cut off but not deleted: its handle belongs to whoever asked for it and
  // fails if it is started now.
  CancelFetch();
  key_a_ = key_a;
  key_b_ = key_b;
  fetching_ = new Fetching(this, slot);
  return fetching_;
}

int ServerInventoryProvider::Offer(const GString&, const GString&, bool force) {
  return force ? kInventoryOfferBackgroundRefresh : kInventoryOfferNothing;
}

// The caller gets ownership of the parameters. The language comes from the client and not from the
// first key of the fetch; just the search locale is passed in.
InventoryRequestParams* ServerInventoryProvider::NewRequestParams(const GString& search_locale) {
  InventoryRequestParams* params = new InventoryRequestParams;
  auto add = [params](const char* name, const GString& value) {
    InventoryHeader* header = params->AddHeader();
    header->name = G(name);
    header->has_name = true;
    header->value = value;
    header->has_value = true;
  };
  add("X-PlatformId", client_->GetPlatform());
  add("Accept-Language", client_->GetUiLanguage());
  add("X-Locale", search_locale);
  add("X-DistributionChannel", client_->GetDistributionChannel());
  add("X-Pack-Version", client_->GetVersion());
  add("X-Supported-Architectures", client_->GetCapabilities());
  GString domain = client_->GetDownloadDomain();
  if (!domain.IsEmpty()) add("X-Download-Domain", domain);
  return params;
}

GString ServerInventoryProvider::IconRequestAddress(const GString& address) {
  // "icon{{resolution}}.png" becomes "icon48.png" on a large screen and "icon.png" elsewhere.
  return GString::ReplaceAll(address, G("{{resolution}}"), icons_->IsLargeScreen() ? G("48") : GString());
}

void ServerInventoryProvider::Start(Fetching*, RequestListener*) {
  // The fetcher of the last fetch may still be here, since neither Finish nor Fail deletes it.
  delete fetcher_;
  fetcher_ = new InventoryFetcher(NewRequestParams(key_b_));
  adapter_ = fetcher_->NewAdapter();
  adapter_->Start(this);
}

void ServerInventoryProvider::OnComplete(AsyncRequest*) {
  adapter_ = nullptr;
  // The steps after this one read the response without asking again, so a missing one has to end
  // the fetch here.
  if (fetcher_->response() == nullptr) {
    Fail();
    return;
  }
  RequestIcons(*fetcher_->response());
}

void ServerInventoryProvider::OnFailed(AsyncRequest*) {
  adapter_ = nullptr;
  Fail();
}

void ServerInventoryProvider::RequestIcons(const InventoryResponse& response) {
  DropIconWork();
  for (int i = 0; i < response.count(); ++i) {
    const InventoryItem& item = *response.item(i);
    const GString* addresses[] = {&item.icon_address, &item.alt_icon_address, &item.state_icon_address,
                                  &item.alt_state_icon_address};
    // The address is filled in before it is checked, so the icon store is asked for the very text
    // that is requested.
    for (const GString* address : addresses) AddIconRequest(IconRequestAddress(*address));
  }
  // With no live mux AddIconRequest adds nothing, so this return also guards the use of the mux
  // below.
  if (icon_requests_.IsEmpty()) {
    Finish();
    return;
  }
  // Only the last one sends, so that all leave in one POST.
  KeftSendScheduler* scheduler = LiveMux()->scheduler();
  int last = icon_requests_.count() - 1;
  // Of three requests the first two are added with false and the third with true.
  for (int i = 0; i <= last; ++i) scheduler->Add(icon_requests_[i], i == last);
}

void ServerInventoryProvider::AddIconRequest(const GString& address) {
  if (LiveMux() == nullptr || address.IsEmpty() || !address.StartsWith(G("http://")) || icons_->HasIcon(address)) return;
  KeftHttpRequest* request = new KeftHttpRequest(address);
  request->SetListener(new IconAnswer(this));
  icon_requests_.Append(request);
}

void ServerInventoryProvider::OnIconAnswer(KeftRequest* request, KeftResponse* response, bool* ok) {
  // Taken out of the list before it is deleted below, so that DropIconWork cannot free it a second
  // time.
  for (KeftHttpRequest*& entry : icon_requests_) {
    if (entry == request) {
      icon_requests_.Erase(&entry, 1);
      break;
    }
  }
  KeftHttpRequest* fetch = static_cast<KeftHttpRequest*>(request);
  // An error or a status of 400 and above costs just that one icon. The answer still counts
  // towards the end of the round.
  if (!response->IsError() && response->Status() < kHttpStatusBadRequest) {
    KeftHttpResponse reply;
    if (reply.Parse(static_cast<KeftServiceResponse*>(response))) {
      // The store is created now but started when the last answer is in, so that stores run one
      // after another.
      pending_stores_.Append(icons_->StoreIcon(fetch->service_name(), reply.body()));
    } else {
      *ok = false;
    }
  }
  delete fetch;
  // Has to be the last step: it may run the fetch to its end, and the listener may then delete
  // this provider.
  if (icon_requests_.IsEmpty()) StoreNextIcon();
}

void ServerInventoryProvider::StoreNextIcon() {
  if (pending_stores_.IsEmpty()) {
    Finish();
    return;
  }
  running_store_ = pending_stores_[0];
  // Moved from the waiting list to running_store_ before it starts, so that DropIconWork finds
  // each store in one place and cancels it once.
  pending_stores_.Erase(pending_stores_.begin(), 1);
  // The store may end inside Start.
  running_store_->Start(&store_listener_);
}

void ServerInventoryProvider::OnStoreEnded() {
  // The ended store must not be cancelled later. No outcome is passed in, so the next store
  // follows whatever became of this one.
  running_store_ = nullptr;
  StoreNextIcon();
}

void ServerInventoryProvider::Finish() {
  // Copied because ending the fetch, in success or failure, may delete this provider, while the
  // icon store still has to be saved after that.
  IconStore* icons = icons_;
  // A list that cannot be kept would be lost at the next refresh: the fetch
  // fails, so that the next forced refresh asks again.
  if (!store_->StoreResponse(key_a_, key_b_, *fetcher_->response())) {
    Fail();
    icons->SaveIfDirty();
    return;
  }
  InventoryResponse* replaced = finished_;
  // The list changes owner from the fetcher to the provider, which keeps it until a later fetch
  // succeeds or the provider goes.
  finished_ = fetcher_->ReleaseResponse();
  Fetching* fetching = fetching_;
  // Cleared before End, so that a new Fetch made by the listener, or the deletion of the provider,
  // does not detach the fetch that is just ending.
  fetching_ = nullptr;
  // The list it replaces stays alive until the listener has heard; the
  // listener may delete this provider.
  fetching->End(finished_);
  delete replaced;
  icons->SaveIfDirty();
}

void ServerInventoryProvider::Fail() {
  // Clears the icon work first, since the listener told below may start a new fetch or delete the
  // provider. A current fetch must exist, as fetching is used without a check.
  DropIconWork();
  Fetching* fetching = fetching_;
  fetching_ = nullptr;
  fetching->End(nullptr);
}

MobileServiceMux* ServerInventoryProvider::LiveMux() const {
  // The mux may have gone before this provider. Comparing the pointer with the current global one
  // shows that without touching the object behind it.
  return mux_ != nullptr && GetKeftServiceMux() == mux_ ? mux_ : nullptr;
}

void ServerInventoryProvider::DropIconWork() {
  MobileServiceMux* mux = LiveMux();
  for (KeftHttpRequest* request : icon_requests_) {
    // The mux may still hold the request, so it is withdrawn before it is deleted. When the mux is
    // gone, just the request is left to free.
    if (mux != nullptr) mux->RemoveRequest(request);
    delete request;
  }
  icon_requests_.Resize(0);
  for (AsyncRequest* store : pending_stores_) store->Cancel();
  pending_stores_.Resize(0);
  if (running_store_ != nullptr) {
    AsyncRequest* store = running_store_;
    // Cleared before Cancel, so that the member does not point at a store being deleted.
    running_store_ = nullptr;
    store->Cancel();
  }
}

void ServerInventoryProvider::CancelFetch() {
  // Icon work and the call are stopped before the handle is cut off, so nothing is left that could
  // call back for a fetch that no longer exists. Does no harm when nothing runs.
  DropIconWork();
  // Cancels the adapter and withdraws its request.
  delete fetcher_;
  fetcher_ = nullptr;
  adapter_ = nullptr;
  if (fetching_ != nullptr) {
    fetching_->Detach();
    fetching_ = nullptr;
  }
}

// ---- InventoryService -----------------------------------------------------------

namespace {

void RemoveIdAt(GVector<GString>* ids, int index) {
  // The ids behind the index move down one place and the doubled last one is cut off: removing 1
  // from a, b, c leaves a, c. The index must lie inside the list.
  for (int i = index; i + 1 < ids->count(); ++i) (*ids)[i] = (*ids)[i + 1];
  ids->Resize(ids->count() - 1);
}

void InsertIdAt(GVector<GString>* ids, int index, const GString& id) {
  // Append makes room at the end, then the ids from the index on move up. An index equal to the
  // old count just appends. The id must not refer into the list itself, as the growing and
  // shifting may change it.
  ids->Append(id);
  for (int i = ids->count() - 1; i > index; --i) (*ids)[i] = (*ids)[i - 1];
  (*ids)[index] = id;
}

}  // namespace

InventoryService::InventoryService(Inventory* manager, PrefStorage* prefs) : manager_(manager), prefs_(prefs) {
  GString order;
  // Read once here; afterwards MoveApplication is what changes order_. Without the preference it
  // is empty and the order comes from the weights.
  if (PrefStore(prefs_).GetString(kPrefAppOrder, &order)) order_ = order.Split(u',');
}

InventoryService::~InventoryService() = default;

void InventoryService::GetOrderedIds(GVector<GString>* out) {
  GVector<GString> remaining;
  manager_->GetVisibleIds(&remaining);
  GVector<GString> ordered;
  // With the saved order b, a, x and the visible ids a, b, c and a promotion p, the result is p,
  // b, a, c. The id x is skipped for now but keeps its place in order_.
  for (const GString& id : order_) {
    int index = 0;
    if (!remaining.Find(id, &index)) continue;
    ordered.Append(id);
    RemoveIdAt(&remaining, index);
  }
  GVector<GString> promotions;
  GVector<GString> others;
  // Whatever the saved order did not take is split up here. A promotion that is in the saved order
  // keeps that place instead of coming first.
  for (const GString& id : remaining) {
    (manager_->GetKind(id) == kInventoryKindOneDayPromo ? promotions : others).Append(id);
  }
  SortByWeight(&promotions);
  SortByWeight(&others);
  out->Clear();
  const GVector<GString>* parts[] = {&promotions, &ordered, &others};
  for (const GVector<GString>* part : parts) {
    for (const GString& id : *part) out->Append(id);
  }
}

void InventoryService::SortByWeight(GVector<GString>* ids) {
  // Insertion sort: lists are a few dozen ids, and equal keys keep no order
  // of their own.
  GVector<int32_t> weights;
  // The weights are asked for once and then moved along with the ids, so both lists must be
  // swapped together to keep matching.
  for (const GString& id : *ids) weights.Append(manager_->GetWeight(id));
  for (int i = 1; i < ids->count(); ++i) {
    for (int j = i; j > 0; --j) {
      int32_t before = weights[j - 1];
      int32_t after = weights[j];
      // Heavier ids come first and equal weights go by id, ignoring case. With a at 10, B at 30
      // and c at 30 the result is B, c, a.
      bool in_order = before > after || (before == after && (*ids)[j - 1].CompareIgnoreCaseLocale((*ids)[j]) <= 0);
      if (in_order) break;
      GString id = (*ids)[j - 1];
      (*ids)[j - 1] = (*ids)[j];
      (*ids)[j] = id;
      weights[j - 1] = after;
      weights[j] = before;
    }
  }
}

int InventoryService::Count() { return manager_->Count(); }
void InventoryService::GetVisibleIds(GVector<GString>* out) { manager_->GetVisibleIds(out); }
int32_t InventoryService::GetInstalledMask() { return manager_->GetInstalledMask(); }
// The calls by id are passed on unchanged, so the manager's rule holds here too: a list must be
// loaded and contain the id.
GString InventoryService::GetPlatformId(const GString& id) { return manager_->GetPlatformId(id); }
GString InventoryService::GetTitle(const GString& id) { return manager_->GetTitle(id); }
GString InventoryService::GetDescription(const GString& id) { return manager_->GetDescription(id); }
GString InventoryService::GetIconAddress(const GString& id, bool alternative) {
  return manager_->GetIconAddress(id, alternative);
}
int32_t InventoryService::GetInstallState(const GString& id) { return manager_->GetInstallState(id); }
int32_t InventoryService::GetKind(const GString& id) { return manager_->GetKind(id); }
GString InventoryService::GetInstalledPath(const GString& id) { return manager_->GetInstalledPath(id); }
GString InventoryService::GetVersion(const GString& id) { return manager_->GetVersion(id); }
int32_t InventoryService::Reserved() { return manager_->Reserved(); }
int32_t InventoryService::GetSize(const GString& id) { return manager_->GetSize(id); }
GString InventoryService::GetWebAddress(const GString& id) { return manager_->GetWebAddress(id); }
GString InventoryService::GetDownloadAddress(const GString& id) { return manager_->GetDownloadAddress(id); }
int32_t InventoryService::GetWeight(const GString& id) { return manager_->GetWeight(id); }
GString InventoryService::GetField11(const GString& id) { return manager_->GetField11(id); }

void InventoryService::Refresh(const GString& key_a, const GString& key_b, bool force) {
  // The listeners are told when this returns, whatever came of it, so they should read the
  // inventory anew rather than assume a new list.
  manager_->Refresh(key_a, key_b, force);
  TellListeners();
}

void InventoryService::AddListener(InventoryListener* listener) {
  bool present = false;
  for (InventoryListener* entry : listeners_) present = present || entry == listener;
  // A listener is expected once. One added twice would be told twice, and RemoveListener takes out
  // just the first entry.
  KDEXPECT(!present);
  listeners_.Append(listener);
}

void InventoryService::RemoveListener(InventoryListener* listener) {
  for (int i = 0; i < listeners_.count(); ++i) {
    if (listeners_[i] == listener) {
      listeners_.Erase(&listeners_[i], 1);
      return;
    }
  }
}

void InventoryService::MoveApplication(int from, int to) {
  GVector<GString> ids;
  GetOrderedIds(&ids);
  // Both positions refer to the list GetOrderedIds gives. When one is outside it, for instance
  // because the list has shrunk, nothing changes and nobody is told.
  if (from < 0 || from >= ids.count() || to < 0 || to >= ids.count()) return;
  GString moved = ids[from];
  RemoveIdAt(&ids, from);
  // The target counts in the list after the removal: moving 0 to 2 in a, b, c, d gives b, c, a, d.
  // The largest target puts the id at the end.
  InsertIdAt(&ids, to, moved);
  // The whole shown order is saved, not just the moved id. Saved ids that are not visible at this
  // moment drop out of it, and promotions now shown become part of it.
  order_ = ids;
  GString joined;
  for (int i = 0; i < order_.count(); ++i) {
    // The constructor splits the text at the commas again, so an id must not contain one.
    if (i > 0) joined.AppendUtf8(",");
    joined.Append(order_[i]);
  }
  PrefStore(prefs_).SetString(kPrefAppOrder, joined);
  TellListeners();
}

void InventoryService::TellListeners() {
  // A listener may remove itself while it is told.
  GVector<InventoryListener*> listeners = listeners_;
  // The copy keeps the loop valid when the list changes. A listener removed during the round is
  // still told in it, so it must not be deleted before the round ends.
  for (InventoryListener* listener : listeners) listener->OnInventoryChanged();
}
