// The location service of the stand-in server: reading each request, finding
// its fix or places in the fixtures, and building the reply.
#include "server/services/location_service.h"

#include <map>
#include <mutex>
#include <utility>

#include "common/keft/public/locationproto.h"
#include "common/keft/public/locationqueryprotorequest.h"
#include "server/services/service_bytes.h"

namespace ombrix::server {

namespace {

// Answers location queries arriving through the multiplexer endpoint from fixtures that tests set.
// State::Answer parses a payload, flattens it into a LocationRequestSeen, records that, and then
// builds a reply from the same record, either for a position look-up or for a radio query matched
// by cell or access point. The setters and the service callback share one State, guarded by its
// mutex, so fixtures can change while requests come in.
constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;

// Presence is stored apart from the value for the fields where it matters, since a value of 0 or
// "" alone would not tell an absent field from one sent that way.
void ReadClient(const LocClientInfoProto& client, LocationRequestSeen* seen) {
  seen->version = ToUtf8(client.version.value());
  seen->platform = ToUtf8(client.platform.value());
  seen->distribution_channel = ToUtf8(client.distribution_channel.value());
  seen->has_state = client.location_state.has();
  seen->state = ToUtf8(client.location_state.value());
  seen->has_ui_language = client.ui_language.has();
  seen->ui_language = ToUtf8(client.ui_language.value());
  seen->has_network = client.network.has();
  seen->radio_type = client.network.value().radio_type.value();
  seen->operator_name = ToUtf8(client.network.value().operator_name.value());
}

// Flattens one query without judging it: cell, wifi and position are all copied when a query
// carries several of them. Which one decides the reply is settled later, in Answer and FindFix.
void ReadQuery(const LocQueryProto& query, LocationRequestSeen* seen) {
  seen->has_cell = query.cell_scan.has();
  const LocCellScanProto& cell = query.cell_scan.value();
  const LocCellTowerProto& tower = cell.serving_tower.value();
  seen->area_code = tower.location_area_code.value();
  seen->cell_id = tower.cell_id.value();
  seen->network_code = tower.network_code.value();
  seen->country_code = tower.country_code.value();
  seen->cell_time_ms = cell.time_ms.value();
  seen->cell_field5 = cell.field5.value();
  seen->has_wifi = query.wifi_scan.has();
  const LocWifiScanProto& wifi = query.wifi_scan.value();
  seen->wifi_time_ms = wifi.time_ms.value();
  // The order of the request is kept, because FindFix takes the first access point that has a fix.
  for (int i = 0; i < wifi.access_points.count(); ++i) {
    const LocWifiAccessPointProto& point = wifi.access_points[i];
    seen->access_points.push_back(
        {ToUtf8(point.mac_address.value()), ToUtf8(point.ssid.value()), point.signal_strength.value()});
  }
  // The presence of a position alone makes the query a look-up, even at latitude and longitude 0.
  seen->lookup = query.position.has();
  const LocLatLngProto& at = query.position.value().lat_lng.value();
  seen->lookup_latitude_e7 = at.latitude_e7.value();
  seen->lookup_longitude_e7 = at.longitude_e7.value();
  const LocLookupOptionsProto& options = query.lookup_options.value();
  seen->lookup_option1 = options.field1.value();
  seen->lookup_option2 = options.field2.value();
  const LocTypeFilterProto& filter = options.type_filter.value();
  for (int i = 0; i < filter.feature_types.count(); ++i) seen->lookup_kinds.push_back(filter.feature_types[i]);
}

void SetDegrees(LocLatLngProto* point, double latitude, double longitude) {
  point->latitude_e7.Set(LocDegreesToE7(latitude));
  point->longitude_e7.Set(LocDegreesToE7(longitude));
}

void AddFeature(const PlaceFeature& place, LocPositionProto* position) {
  LocFeatureProto* feature = position->features.Add();
  feature->name.Set(FromUtf8(place.name));
  feature->kind.Set(place.kind);
  // A place without an extent leaves the field untouched, rather than sending a rectangle of
  // zeros.
  if (place.has_extent) {
    LocLatLngRectProto* extent = feature->extent.Mutable();
    SetDegrees(extent->south_west.Mutable(), place.south, place.west);
    SetDegrees(extent->north_east.Mutable(), place.north, place.east);
  }
  for (const PlaceLabel& label : place.labels) {
    // The label list is reached only inside the loop, so a place without labels never touches that
    // field.
    LocLabelProto* added = feature->label_list.Mutable()->labels.Add();
    added->text.Set(FromUtf8(label.text));
    added->kind.Set(label.kind);
  }
}

}  // namespace

// Setting has_extent is what makes AddFeature send the four edges. Labels start empty and can be
// added to the returned value.
PlaceFeature PlaceArea(const std::string& name, int kind, double south, double west, double north, double east) {
  PlaceFeature place;
  place.name = name;
  place.kind = kind;
  place.has_extent = true;
  place.south = south;
  place.west = west;
  place.north = north;
  place.east = east;
  return place;
}

// Leaves has_extent false, so the reply carries the name and kind but no rectangle.
PlaceFeature PlaceNamed(const std::string& name, int kind) {
  PlaceFeature place;
  place.name = name;
  place.kind = kind;
  return place;
}

struct LocationHandler::State {
  mutable std::mutex mutex;
  // Keyed by area code and cell id, in that order; the network and country codes of a request play
  // no part in the match.
  std::map<std::pair<int, int>, LocationFix> cell_fixes;
  std::map<std::string, LocationFix> access_point_fixes;
  std::vector<PlaceFeature> places;
  std::string state_text;
  // 0 means no failure is forced; the same holds for lookup_failure_status.
  int failure_status = 0;
  int lookup_failure_status = 0;
  std::string raw_payload;
  std::vector<LocationRequestSeen> requests;

  // The checks run in a fixed order, and the first that applies decides: malformed request,
  // general failure, look-up failure, raw payload, then the fixtures. For example, with failure
  // status 503 and a raw payload both set, a well-formed request gets 503, while one with two
  // queries still gets 400.
  MuxAnswer Answer(const MuxRequestRecord& record) {
    LocRequestProto request;
    LocationRequestSeen seen;
    seen.parsed = ParsePayload(record.payload, &request);
    ReadClient(request.client_info.value(), &seen);
    seen.queries = request.queries.count();
    if (seen.queries > 0) ReadQuery(request.queries[0], &seen);
    // Parsing above uses only locals and needs no lock. From here the lock is held until the reply
    // is serialized, so one reply never mixes fixtures from before and after a setter call.
    std::lock_guard<std::mutex> lock(mutex);
    // Recorded before any check, so Requests() also lists payloads that failed to parse and
    // requests answered with a failure.
    requests.push_back(seen);
    // Exactly one query is accepted. With none or several the status is 400, though the first of
    // several has already been read into the record.
    if (!seen.parsed || seen.queries != 1) return MakeAnswer(kStatusBadRequest, "");
    if (failure_status != 0) return MakeAnswer(failure_status, "");
    if (seen.lookup && lookup_failure_status != 0) return MakeAnswer(lookup_failure_status, "");
    if (!raw_payload.empty()) return MakeAnswer(kStatusOk, raw_payload);
    LocQueryReplyProto reply;
    if (seen.lookup) {
      LocPositionProto* position = reply.items.Add()->position.Mutable();
      LocLatLngProto* at = position->lat_lng.Mutable();
      // The E7 integers are echoed as they came, with no trip through degrees that could round
      // them.
      at->latitude_e7.Set(seen.lookup_latitude_e7);
      at->longitude_e7.Set(seen.lookup_longitude_e7);
      for (const PlaceFeature& place : places) AddFeature(place, position);
    } else if (const LocationFix* fix = FindFix(seen)) {
      LocPositionProto* position = reply.items.Add()->position.Mutable();
      // A fix with lat_lng false still adds an item with a position, only without coordinates,
      // which differs from having no fix at all.
      if (fix->lat_lng) SetDegrees(position->lat_lng.Mutable(), fix->latitude, fix->longitude);
    }
    if (!state_text.empty()) reply.location_state.Set(FromUtf8(state_text));
    return MakeAnswer(kStatusOk, Serialize(reply));
  }

  // The serving cell goes before the access points, and these are tried in request order. If the
  // cell is unknown and the second and third access points have fixes, the second one's is used.
  // The mutex must be held by the caller, for as long as the returned pointer is used, since it
  // points into the maps.
  const LocationFix* FindFix(const LocationRequestSeen& seen) const {
    if (seen.has_cell) {
      auto it = cell_fixes.find({seen.area_code, seen.cell_id});
      if (it != cell_fixes.end()) return &it->second;
    }
    for (const AccessPointSeen& point : seen.access_points) {
      // The match is on the exact text, so letter case and separators must be the same as in
      // SetAccessPointFix.
      auto it = access_point_fixes.find(point.mac);
      if (it != access_point_fixes.end()) return &it->second;
    }
    return nullptr;
  }
};

LocationHandler::LocationHandler(MuxEndpoint* endpoint) : state_(std::make_shared<State>()) {
  // The callback captures this local copy instead of the handler itself, so the State stays alive
  // as long as the endpoint keeps the callback, even after the LocationHandler is gone.
  std::shared_ptr<State> state = state_;
  endpoint->SetService(kLocationQueryServiceName,
                       [state](const MuxRequestRecord& record) { return state->Answer(record); });
}

LocationHandler::~LocationHandler() = default;

void LocationHandler::SetCellFix(int area_code, int cell_id, const LocationFix& fix) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A second call for the same cell replaces its fix.
  state_->cell_fixes[{area_code, cell_id}] = fix;
}

void LocationHandler::SetAccessPointFix(const std::string& mac, const LocationFix& fix) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->access_point_fixes[mac] = fix;
}

void LocationHandler::SetPlaces(const std::vector<PlaceFeature>& places) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Replaces the whole list; the places are not filtered by the position asked for.
  state_->places = places;
}

void LocationHandler::SetStateText(const std::string& text) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->state_text = text;
}

void LocationHandler::SetFailureStatus(int status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->failure_status = status;
}

void LocationHandler::SetLookupFailureStatus(int status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->lookup_failure_status = status;
}

void LocationHandler::SetRawPayload(const std::string& payload) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->raw_payload = payload;
}

std::vector<LocationRequestSeen> LocationHandler::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Returns a copy made under the lock, so the caller can walk it while further requests arrive.
  return state_->requests;
}

}  // namespace ombrix::server
