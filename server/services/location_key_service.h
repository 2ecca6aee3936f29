// The stand-in server's location-key address "/m/gn/loc": a GET on the
// maker's web host of any country domain answers the keys of that domain as
// JSON, from fixtures a test gives, or answers badly on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/stand_in_server.h"

namespace ombrix::server {

enum class LocationKeyFault {
  kNone,
  kNoKeys,               // neither "latkey" nor "lonkey"
  kLatitudeKeyAsString,  // "latkey" as a string of its digits
  kZeroKey,              // "latkey" 0
  kStatus500,            // HTTP 500 with the good body
};

// One domain's answer. A body given here goes out in place of the keys.
struct LocationKeyAnswer {
  int32_t latitude_key = 0x13572468;
  int32_t longitude_key = -0x2468ACE;
  std::string check_string = "cs";
  std::string id = "id";
  LocationKeyFault fault = LocationKeyFault::kNone;
  std::string body;
  // As in ServerReply: a slow start, a stall, a cut body.
  int delay_ms = 0;
  size_t stall_after = ServerReply::kWhole;
  int stall_ms = 0;
  size_t cut_after = ServerReply::kWhole;
};

// The JSON body of the answer (its fault applied, its own body when it has
// one).
std::string LocationKeyBody(const LocationKeyAnswer& answer);

// One GET as the route saw it.
struct LocationKeyRequestSeen {
  std::string host;           // the "Host" header, port removed
  std::string domain_suffix;  // of that web host; "" for any other host
  std::string query;
};

// Answers a web host of a domain with its own answer, else with the default
// one (at first the good keys of LocationKeyAnswer); any other host gets 404
// and a query other than "output=json" 400.
class LocationKeyHandler {
 public:
  static constexpr char kPath[] = "/m/gn/loc";

  explicit LocationKeyHandler(StandInServer* server);
  ~LocationKeyHandler();
  LocationKeyHandler(const LocationKeyHandler&) = delete;
  LocationKeyHandler& operator=(const LocationKeyHandler&) = delete;

  void SetDefaultAnswer(const LocationKeyAnswer& answer);
  void SetAnswer(const std::string& domain_suffix, const LocationKeyAnswer& answer);
  // Every GET so far, oldest first.
  std::vector<LocationKeyRequestSeen> Requests() const;
  // Their domain suffixes alone.
  std::vector<std::string> Domains() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The maker's web host of a domain suffix ("co.uk" gives "www.ombrix.co.uk").
std::string WebHost(const std::string& domain_suffix);
// The domain suffix of a maker's web host ("www.ombrix.co.uk" gives
// "co.uk"), or "" for any other host.
std::string WebHostDomainSuffix(const std::string& host);

}  // namespace ombrix::server
