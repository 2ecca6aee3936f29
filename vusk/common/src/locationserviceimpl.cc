// The location service's cycle (sources, position query, place query,
// finish), its failure rules, the place cache and the foreground poll.
#include "vusk/common/inc/locationserviceimpl.h"

#include <cmath>
#include <initializer_list>

#include "common/base/public/logging.h"

namespace {

// Finds the device's position and place names in cycles. A poll tick starts one, which reads the
// cell and wifi sources, asks for a position, asks for the names there and tells the listeners; a
// cell already in the cache skips both queries. The pending alarms and queries are the state of
// the cycle, and all of them null means idle. Results gather in new_ and are published by copying
// them to current_. Listeners are told in mid-cycle and may switch the service off, so steps after
// a notification check their state again.
constexpr double kMilesPerDegree = 69.172;
// Of the kind-5 areas, the one nearest this size names the place.
constexpr double kPreferredAreaSquareMiles = 10.0;
// Starting distance for the best area: one whose size is this far or farther from the preferred
// size never gives the name.
constexpr double kAreaDistanceBound = 1000000.0;

// The place query asks for areas and localities only; a region is still taken if the reply holds
// one.
constexpr int kFeatureArea = 5;
constexpr int kFeatureLocality = 10;
constexpr int kFeatureRegion = 2;

constexpr int32_t kLookupOption1 = 10;
// Put in the cell record before each reading, so numbers the source leaves unfilled do not pass
// for a real cell.
constexpr int32_t kCellNumberUnknown = -1;

bool HasBothCorners(const LocLatLngRectProto& extent) {
  return extent.south_west.has() && extent.north_east.has();
}

// Picks the names from one candidate: a feature or one of its labels.
class PlaceNamePicker {
 public:
  explicit PlaceNamePicker(Location* location) : location_(location) {}

  // For localities and regions the last text seen wins. For areas the size closest to 10 square
  // miles wins, and a tie keeps the earlier one: sizes 4 and 12 are 6 and 2 away, so the second
  // gives place_name1.
  void Consider(int kind, const GString& text, const LocLatLngRectProto* extent) {
    if (kind == kFeatureLocality) {
      location_->place_name2 = text;
    } else if (kind == kFeatureRegion) {
      location_->place_name3 = text;
    } else if (kind == kFeatureArea) {
      // Without a usable extent the size counts as 0, a distance of 10. Such an area still gives a
      // name when nothing better comes, but loses to one of 15 square miles, which is 5 away.
      double area = extent != nullptr ? PlaceAreaSquareMiles(*extent) : 0.0;
      double distance = std::fabs(area - kPreferredAreaSquareMiles);
      if (distance < best_distance_) {
        best_distance_ = distance;
        location_->place_name1 = text;
      }
    }
  }

 private:
  Location* location_;
  double best_distance_ = kAreaDistanceBound;
};

}  // namespace

LocationListener::~LocationListener() = default;

LocationService::~LocationService() = default;

// Both corners must be present; ReadPlaceNames checks that with HasBothCorners before an extent
// gets here.
double PlaceAreaSquareMiles(const LocLatLngRectProto& extent) {
  const LocLatLngProto& south_west = extent.south_west.value();
  const LocLatLngProto& north_east = extent.north_east.value();
  double west = LocE7ToDegrees(south_west.longitude_e7.value());
  double east = LocE7ToDegrees(north_east.longitude_e7.value());
  double width = east - west;
  // Across the antimeridian the east edge lies west of the west edge.
  if (east < 0 && west > 0) width += 360.0;
  // From west 179 to east -179 the raw width is -358, and adding 360 makes it 2 degrees. A box of
  // 0.05 by 0.05 degrees comes to about 3.46 by 3.46 miles, or 12 square miles.
  double height = LocE7ToDegrees(north_east.latitude_e7.value()) - LocE7ToDegrees(south_west.latitude_e7.value());
  return std::fabs(width * kMilesPerDegree * height * kMilesPerDegree);
}

// One picker serves the whole position, so features and their labels compete for the same area
// name. Names of kinds that do not occur keep their old value in location, which is why the
// service clears them between cycles.
void ReadPlaceNames(const LocPositionProto& position, Location* location) {
  PlaceNamePicker picker(location);
  for (int i = 0; i < position.features.count(); ++i) {
    const LocFeatureProto& feature = position.features[i];
    const LocLatLngRectProto& extent = feature.extent.value();
    picker.Consider(feature.kind.value(), feature.name.value(),
                    feature.extent.has() && HasBothCorners(extent) ? &extent : nullptr);
    const LocLabelListProto& labels = feature.label_list.value();
    for (int j = 0; j < labels.labels.count(); ++j) {
      // Labels carry no extent, so an area label always counts as size 0.
      picker.Consider(labels.labels[j].kind.value(), labels.labels[j].text.value(), nullptr);
    }
  }
}

// ---- Place cache ------------------------------------------------------------

LocationPlaceCache::~LocationPlaceCache() { Clear(); }

// Area code in the high half, cell id in the low half: 310 and 4711 give 1331439866471. The casts
// to uint32_t keep a negative cell id from spreading its sign bits over the area code.
uint64_t LocationPlaceCache::Key(int32_t location_area_code, int32_t cell_id) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(location_area_code)) << 32) | static_cast<uint32_t>(cell_id);
}

// The index found in keys_ is also the place of the entry in locations_, as the two lists run in
// parallel.
int LocationPlaceCache::IndexOf(uint64_t key) const {
  for (const uint64_t* at = keys_.begin(); at != keys_.end(); ++at) {
    if (*at == key) return static_cast<int>(at - keys_.begin());
  }
  return -1;
}

bool LocationPlaceCache::Contains(uint64_t key) const { return IndexOf(key) >= 0; }

// Gives a copy, so the caller may change it without touching the cache. On a miss out is left as
// it was.
bool LocationPlaceCache::Get(uint64_t key, Location* out) const {
  int index = IndexOf(key);
  if (index < 0) return false;
  *out = *locations_[index];
  return true;
}

void LocationPlaceCache::Put(uint64_t key, const Location& location) {
  KDASSERT(keys_.count() == locations_.count(), "LocationPlaceCache out of step");
  int index = IndexOf(key);
  // A known key has its location overwritten in place, which keeps keys unique and the two lists
  // the same length.
  if (index >= 0) {
    *locations_[index] = location;
    return;
  }
  keys_.Append(key);
  // The cache owns this copy; Clear deletes it.
  locations_.Append(new Location(location));
}

void LocationPlaceCache::Clear() {
  for (Location* location : locations_) delete location;
  locations_.Resize(0);
  keys_.Resize(0);
}

// ---- Service ----------------------------------------------------------------

LocationServiceImpl::LocationServiceImpl(ClientInfo* client, PrefStorage* prefs, LocationSources* sources,
                                         LocationKeyService* keys, Clock* clock, NetworkUseAdapter* network,
                                         LocationPlaceCache* cache, LocationQueryFactory* queries)
    : client_(client),
      prefs_(prefs),
      sources_(sources),
      keys_(keys),
      clock_(clock),
      network_(network),
      cache_(cache),
      queries_(queries) {
  prefs_.GetBoolOrDefault(kPrefUseMyLocation, kDefaultUseMyLocation, &enabled_);
  prefs_.GetStringOrDefault(kPrefLastLocationText, GString::FromUtf8(kDefaultLastLocationText), &last_place_text_);
}

// Pending alarms and queries hold this object as their callback target, so they are cancelled
// before it goes.
LocationServiceImpl::~LocationServiceImpl() { CancelCycle(); }

// Switching on only lifts the bar in MayStartCycle; the next timer tick starts the cycle. Setting
// the present value again does nothing and tells nobody.
void LocationServiceImpl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  prefs_.SetBool(kPrefUseMyLocation, enabled);
  if (!enabled) {
    // Cancelling comes before the notification, so listeners hear of the switch with no cycle
    // running. It also nulls request_, which is how a cycle that is in the middle of telling a
    // listener learns that it must stop.
    CancelCycle();
    cache_->Clear();
  }
  current_.Clear();
  NotifyStatus(enabled ? kLocationStatusOn : kLocationStatusOff);
}

bool LocationServiceImpl::IsEnabled() { return enabled_; }

// A fix is given out only while the keys need no refresh. Otherwise the call asks for new keys and
// returns false, and listeners hear more when OnLocationKeyReply comes. A null out just asks
// whether a fix is available.
bool LocationServiceImpl::GetLocation(Location* out) {
  bool needs_refresh = keys_->NeedsRefresh();
  if (enabled_ && current_.HasFix() && !needs_refresh) {
    if (out != nullptr) *out = current_;
    return true;
  }
  if (needs_refresh) keys_->RefreshIfNeeded();
  return false;
}

int LocationServiceImpl::ListenerIndex(LocationListener* listener) const {
  for (int i = 0; i < listeners_.count(); ++i) {
    if (listeners_[i] == listener) return i;
  }
  return -1;
}

// Listeners are not owned. Each may be registered only once, because RemoveListener takes out a
// single entry.
void LocationServiceImpl::AddListener(LocationListener* listener) {
  KDASSERT(ListenerIndex(listener) < 0, "LocationListener added twice");
  listeners_.Append(listener);
}

void LocationServiceImpl::RemoveListener(LocationListener* listener) {
  int index = ListenerIndex(listener);
  KDASSERT(index >= 0, "LocationListener not registered");
  listeners_.Erase(listeners_.begin() + index, 1);
}

// On false, latitude and longitude are left untouched.
bool LocationServiceImpl::GetPosition(double* latitude, double* longitude) {
  Location location;
  if (!GetLocation(&location)) return false;
  *latitude = location.latitude;
  *longitude = location.longitude;
  return true;
}

int64_t LocationServiceImpl::NowMillis() const { return clock_->CurrentMillisSinceEpoch(); }

// A cycle needs the feature on, no alarm or query pending, leave to use the network and at least
// one listener. The time must be past next_request_ms_, so a tick at exactly that moment waits for
// the next one.
bool LocationServiceImpl::MayStartCycle() const {
  bool idle = cell_alarm_ == nullptr && wifi_alarm_ == nullptr && position_query_ == nullptr && place_query_ == nullptr;
  return enabled_ && idle && network_->MayUseNetwork() && next_request_ms_ < NowMillis() && listeners_.count() > 0;
}

void LocationServiceImpl::OnTimer(int32_t) {
  if (MayStartCycle()) StartCycle();
}

void LocationServiceImpl::StartCycle() {
  int kinds = sources_->GetSourceKinds();
  if (kinds & kLocationSourceCell) {
    cell_.location_area_code = kCellNumberUnknown;
    cell_.cell_id = kCellNumberUnknown;
    cell_alarm_ = sources_->GetCellInfo(&cell_);
  }
  if (kinds & kLocationSourceWifi) {
    wifi_.Reset();
    wifi_alarm_ = sources_->GetWifiScan(&wifi_);
  }
  // Both alarms are stored before either is scheduled. OnAlarm takes the reading as done once both
  // members are null, so neither alarm can end it while the other is still to come.
  if (cell_alarm_ != nullptr) cell_alarm_->Schedule(this);
  if (wifi_alarm_ != nullptr) wifi_alarm_->Schedule(this);
  // Noted before the listeners are told: switching off nulls both alarms, which would otherwise
  // look like having no sources.
  bool reading = cell_alarm_ != nullptr || wifi_alarm_ != nullptr;
  NotifyStatus(kLocationStatusReadingSources);
  // Without sources there is nothing to wait for (unless a listener has
  // switched the service off meanwhile).
  if (!reading && enabled_) OnSourcesRead();
}

void LocationServiceImpl::OnAlarm(Alarm* alarm) {
  network_->ClearUseCount();
  if (alarm == cell_alarm_) cell_alarm_ = nullptr;
  if (alarm == wifi_alarm_) wifi_alarm_ = nullptr;
  // The later of the two alarms moves the cycle on, whichever source that is.
  if (cell_alarm_ == nullptr && wifi_alarm_ == nullptr) OnSourcesRead();
}

bool LocationServiceImpl::HasCellKey() const {
  return cell_.cell_id != kCellNumberUnknown && cell_.location_area_code != kCellNumberUnknown;
}

uint64_t LocationServiceImpl::CellKey() const {
  return LocationPlaceCache::Key(cell_.location_area_code, cell_.cell_id);
}

// A cached cell gives position and names at once, with no query sent. Otherwise the radio readings
// go out as the position query.
void LocationServiceImpl::OnSourcesRead() {
  request_ = NewRequestMessage();
  if (HasCellKey() && cache_->Get(CellKey(), &new_)) {
    // The cached copy carries the time of its first fix. It is stamped anew because FailCycle
    // judges the age of a fix by this time.
    new_.fix_time = GTime::FromMillisSinceEpoch(NowMillis());
    delete request_;
    request_ = nullptr;
    FinishCycle();
    return;
  }
  AddRadioQuery(request_);
  NotifyStatus(kLocationStatusAskingPosition);
  // A listener may have switched the service off, which drops the message.
  if (request_ == nullptr) return;
  // The message stays owned by the service while the query runs; DropQuery deletes both.
  position_query_ = queries_->CreateQuery(request_);
  position_query_->Start(this);
}

// The request is matched by pointer, so one that is no longer the current query moves nothing on.
// A completed request clears the network use count, while a failed one adds to it.
void LocationServiceImpl::OnComplete(AsyncRequest* request) {
  network_->ClearUseCount();
  if (request == position_query_) {
    OnPositionReply();
  } else if (request == place_query_) {
    OnPlaceReply();
  }
}

void LocationServiceImpl::OnFailed(AsyncRequest* request) {
  network_->CountUse();
  if (request == position_query_ || request == place_query_) FailCycle(request);
}

// A position without latitude and longitude ends the cycle without a fix:
// there is nothing to look up, and nothing to cache for the cell.
void LocationServiceImpl::OnPositionReply() {
  // This refers to data inside the query, so everything needed is copied to new_ before DropQuery
  // deletes it.
  const LocLatLngProto& lat_lng = position_query_->GetPosition().lat_lng.value();
  bool has_fix = position_query_->GetPosition().lat_lng.has() && lat_lng.latitude_e7.has() &&
                 lat_lng.longitude_e7.has();
  new_.latitude = LocE7ToDegrees(lat_lng.latitude_e7.value());
  new_.longitude = LocE7ToDegrees(lat_lng.longitude_e7.value());
  new_.fix_time = has_fix ? GTime::FromMillisSinceEpoch(NowMillis()) : GTime();
  DropQuery(&position_query_);
  // Finishing here also replaces an earlier fix in current_, and listeners hear a change followed
  // by idle.
  if (!has_fix) {
    FinishCycle();
    return;
  }
  StartPlaceQuery();
}

void LocationServiceImpl::StartPlaceQuery() {
  // DropQuery has deleted the position message, so the place query starts from a fresh one, this
  // time with the user's language for the names.
  request_ = NewRequestMessage();
  request_->client_info.Mutable()->ui_language.Set(client_->GetUiLanguage());
  LocQueryProto* query = request_->AddQuery();
  LocLatLngProto* at = query->position.Mutable()->lat_lng.Mutable();
  at->latitude_e7.Set(LocDegreesToE7(new_.latitude));
  at->longitude_e7.Set(LocDegreesToE7(new_.longitude));
  LocLookupOptionsProto* options = query->lookup_options.Mutable();
  options->field1.Set(kLookupOption1);
  options->field2.Set(true);
  LocTypeFilterProto* filter = options->type_filter.Mutable();
  filter->feature_types.Append(kFeatureArea);
  filter->feature_types.Append(kFeatureLocality);
  NotifyStatus(kLocationStatusAskingPlaces);
  // As before the position query, a listener may have switched the service off during the
  // notification.
  if (request_ == nullptr) return;
  place_query_ = queries_->CreateQuery(request_);
  place_query_->Start(this);
}

// The names come from the first item that carries a position.
void LocationServiceImpl::OnPlaceReply() {
  // A missing reply or one without a position does not fail the cycle: it finishes with the
  // coordinates already found.
  if (const LocQueryReplyProto* reply = place_query_->GetReply()) {
    for (int i = 0; i < reply->items.count(); ++i) {
      if (!reply->items[i].position.has()) continue;
      ReadPlaceNames(reply->items[i].position.value(), &new_);
      break;
    }
    // The server's text is kept in the preferences and sent back in the client info of later
    // requests, also after a restart.
    if (reply->location_state.has()) {
      last_place_text_ = reply->location_state.value();
      prefs_.SetString(kPrefLastLocationText, last_place_text_);
    }
  }
  DropQuery(&place_query_);
  // Without both cell numbers there is no key to store under, so a fix found by wifi alone is not
  // cached.
  if (HasCellKey()) cache_->Put(CellKey(), new_);
  FinishCycle();
}

// current_ is set before listeners are told, so one that calls GetLocation from OnLocationChanged
// reads the new result.
void LocationServiceImpl::FinishCycle() {
  current_ = new_;
  // The next position reply overwrites the coordinates but not the names, so names left here could
  // end up beside another place.
  new_.ClearPlaceNames();
  NotifyChanged();
  NotifyStatus(kLocationStatusIdle);
  next_request_ms_ = NowMillis() + kRequestSpacingMillis;
}

// A fix older than kFixLifetimeMillis is thrown away; one of exactly that age is kept and can
// still be given out. The next attempt waits as long as after a success.
void LocationServiceImpl::FailCycle(AsyncRequest* failed) {
  DropQuery(failed == position_query_ ? &position_query_ : &place_query_);
  int64_t now = NowMillis();
  if (now - current_.fix_time.ToMillisSinceEpoch() > kFixLifetimeMillis) {
    current_.Clear();
    NotifyUnavailable(kLocationFixExpired);
  } else {
    NotifyUnavailable(kLocationAttemptFailed);
  }
  // A failed place query leaves coordinates without names in new_, which must not reach the next
  // cycle.
  new_.Clear();
  next_request_ms_ = now + kRequestSpacingMillis;
}

// Takes the address of the member so that it can null it; MayStartCycle reads a null query as
// idle. The query goes before the message it was created with.
void LocationServiceImpl::DropQuery(LocationQueryService** query) {
  delete *query;
  *query = nullptr;
  delete request_;
  request_ = nullptr;
}

void LocationServiceImpl::CancelCycle() {
  for (Alarm** alarm : {&cell_alarm_, &wifi_alarm_}) {
    if (*alarm == nullptr) continue;
    Alarm* pending = *alarm;
    *alarm = nullptr;
    pending->Cancel();
  }
  for (LocationQueryService** query : {&position_query_, &place_query_}) {
    if (*query == nullptr) continue;
    (*query)->Cancel();
    DropQuery(query);
  }
  // A message with no query yet exists while listeners hear that a query is about to go out.
  // Deleting and nulling it here is what the checks after those notifications look for.
  delete request_;
  request_ = nullptr;
}

// The caller owns the message, which the service keeps in request_ until DropQuery or CancelCycle.
LocRequestProto* LocationServiceImpl::NewRequestMessage() const {
  LocRequestProto* request = new LocRequestProto;
  LocClientInfoProto* client = request->client_info.Mutable();
  client->version.Set(client_->GetVersion());
  client->platform.Set(client_->GetPlatform());
  client->location_state.Set(last_place_text_);
  client->distribution_channel.Set(client_->GetDistributionChannel());
  return request;
}

void LocationServiceImpl::AddRadioQuery(LocRequestProto* request) const {
  LocQueryProto* query = request->AddQuery();
  int kinds = sources_->GetSourceKinds();
  if (kinds & kLocationSourceCell) {
    LocCellScanProto* scan = query->cell_scan.Mutable();
    LocCellTowerProto* tower = scan->serving_tower.Mutable();
    tower->location_area_code.Set(cell_.location_area_code);
    tower->cell_id.Set(cell_.cell_id);
    tower->network_code.Set(cell_.mobile_network_code);
    tower->country_code.Set(cell_.mobile_country_code);
    // The cell is stamped with the present time, the wifi scan below with the time the scan itself
    // gives.
    scan->time_ms.Set(NowMillis());
    scan->field5.Set(1);
    LocNetworkProto* network = request->client_info.Mutable()->network.Mutable();
    network->radio_type.Set(cell_.radio_type);
    network->operator_name.Set(cell_.operator_name);
  }
  if (kinds & kLocationSourceWifi) {
    LocWifiScanProto* scan = query->wifi_scan.Mutable();
    scan->time_ms.Set(wifi_.time_ms);
    // Without a found scan the wifi part still goes out, with its time but no access points.
    if (wifi_.status == kWifiScanFound) {
      for (int i = 0; i < wifi_.access_point_count(); ++i) {
        const AccessPoint& point = wifi_.access_point(i);
        if (point.bssid == 0) continue;
        LocWifiAccessPointProto* added = scan->AddAccessPoint();
        added->mac_address.Set(LocMacAddressText(point.bssid));
        added->ssid.Set(point.ssid);
        added->signal_strength.Set(point.signal_strength);
      }
    }
    scan->field3.Set(1);
  }
}

// Listeners are told from a copy, so that one may leave while being told.
void LocationServiceImpl::NotifyStatus(int status) {
  GVector<LocationListener*> listeners = listeners_;
  for (LocationListener* listener : listeners) listener->OnLocationStatus(status);
}

void LocationServiceImpl::NotifyChanged() {
  GVector<LocationListener*> listeners = listeners_;
  for (LocationListener* listener : listeners) listener->OnLocationChanged();
}

// A failed attempt need not mean the loss of the fix: while GetLocation can still give one,
// listeners hear only the idle status. The question is asked once, before the round, so all of
// them get the same answer; it may also set off a key refresh.
void LocationServiceImpl::NotifyUnavailable(int reason) {
  bool available = GetLocation(nullptr);
  GVector<LocationListener*> listeners = listeners_;
  for (LocationListener* listener : listeners) {
    if (!available) listener->OnLocationUnavailable(reason);
    listener->OnLocationStatus(kLocationStatusIdle);
  }
}

// New keys take the same path: with a usable fix listeners hear only idle, otherwise also that the
// location is unavailable.
void LocationServiceImpl::OnLocationKeyReply() { NotifyUnavailable(kLocationNewKeys); }

// ---- Foreground poll --------------------------------------------------------

LocationRefreshListener::LocationRefreshListener(TimerFactory* timers, LocationServiceImpl* service)
    : timers_(timers), service_(service) {}

LocationRefreshListener::~LocationRefreshListener() { delete timer_; }

void LocationRefreshListener::OnForeground(const ForegroundInterval&) {
  // A second call without a background in between keeps the running timer, so there is never more
  // than one poll.
  if (timer_ == nullptr) timer_ = timers_->CreateRepeating(service_->poll_listener(), kPollMillis, 0);
}

// Only the poll stops; a cycle already under way runs to its end.
void LocationRefreshListener::OnBackground() {
  delete timer_;
  timer_ = nullptr;
}
