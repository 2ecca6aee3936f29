// The stand-in server's location service "g:loc/ql", from fixtures a test
// gives: a position for a known serving cell or access point, the place
// features around any looked-up position, the state text of the replies,
// and a failure status for the records. Requests are read and replies built
// with the client's own message classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/mux_endpoint.h"

namespace ombrix::server {

// A position answered for a radio query; without lat_lng the reply's
// position carries no latitude and longitude.
struct LocationFix {
  double latitude = 0;
  double longitude = 0;
  bool lat_lng = true;
};

// A label of a place feature: its text and kind.
struct PlaceLabel {
  std::string text;
  int kind = 0;
};

// A place feature of a look-up reply; the extent is given in degrees.
struct PlaceFeature {
  std::string name;
  int kind = 0;
  bool has_extent = false;
  double south = 0, west = 0, north = 0, east = 0;
  std::vector<PlaceLabel> labels;
};

PlaceFeature PlaceArea(const std::string& name, int kind, double south, double west, double north, double east);
PlaceFeature PlaceNamed(const std::string& name, int kind);

struct AccessPointSeen {
  std::string mac;
  std::string ssid;
  int signal = 0;
};

// One request as the service read it; absent fields read as not had.
struct LocationRequestSeen {
  bool parsed = false;
  std::string version, platform, distribution_channel;
  bool has_state = false;
  std::string state;
  bool has_ui_language = false;
  std::string ui_language;
  bool has_network = false;
  int radio_type = 0;
  std::string operator_name;
  int queries = 0;
  bool has_cell = false;
  int area_code = 0, cell_id = 0, network_code = 0, country_code = 0;
  int64_t cell_time_ms = 0;
  int cell_field5 = 0;
  bool has_wifi = false;
  int64_t wifi_time_ms = 0;
  std::vector<AccessPointSeen> access_points;
  bool lookup = false;  // a position to look up (query field 3)
  int32_t lookup_latitude_e7 = 0, lookup_longitude_e7 = 0;
  int lookup_option1 = 0;
  bool lookup_option2 = false;
  std::vector<int> lookup_kinds;
};

class LocationHandler {
 public:
  explicit LocationHandler(MuxEndpoint* endpoint);
  ~LocationHandler();
  LocationHandler(const LocationHandler&) = delete;
  LocationHandler& operator=(const LocationHandler&) = delete;

  // Radio queries naming this serving cell (area code, cell id) get fix.
  void SetCellFix(int area_code, int cell_id, const LocationFix& fix);
  // Radio queries seeing this access point ("00-1a-...") get fix, unless
  // their cell is known.
  void SetAccessPointFix(const std::string& mac, const LocationFix& fix);
  // What every look-up answers, at the position looked up.
  void SetPlaces(const std::vector<PlaceFeature>& places);
  // Reply field 3 (empty: left out).
  void SetStateText(const std::string& text);
  // Every record from now on is answered with this status and no payload
  // (0: answered normally again).
  void SetFailureStatus(int status);
  // The same for look-ups alone.
  void SetLookupFailureStatus(int status);
  // Every record from now on is answered with status 200 and this payload
  // (empty: answered normally again).
  void SetRawPayload(const std::string& payload);

  // Every request so far, oldest first.
  std::vector<LocationRequestSeen> Requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ombrix::server
