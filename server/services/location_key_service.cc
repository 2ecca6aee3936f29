// The location-key address of the stand-in server: its JSON answers and the
// web hosts it answers on.
#include "server/services/location_key_service.h"

#include <cctype>
#include <map>
#include <mutex>

#include "common/base/public/makerhosts.h"

namespace ombrix::server {

namespace {

// Serves location keys as JSON, choosing the answer by the domain suffix in the request's Host
// header. The suffix is cut out by matching the host against the client's own web host pattern,
// which WebHost fills in the other direction. Answer logs each request, picks the suffix's answer
// or the default, rejects unknown hosts and queries, and passes delays, stalls and cuts to the
// server as reply settings. Callback and handler share the state under one mutex.
constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;
constexpr int kStatusNotFound = 404;
constexpr int kStatusServerError = 500;
constexpr char kJsonQuery[] = "output=json";

std::string Lower(const std::string& text) {
  std::string lower = text;
  // The cast to unsigned char is required, since tolower is undefined for negative char values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string JsonQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Puts a backslash before a quote or backslash, so a"b becomes "a\"b" with its outer quotes.
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Narrows each 16-bit unit to one char, which keeps the text intact only while the pattern is
// plain ASCII.
std::string WebHostPattern() {
  std::string pattern;
  for (const char16_t* unit = kMakerWebHostPattern; *unit != 0; ++unit) pattern.push_back(static_cast<char>(*unit));
  return pattern;
}

std::string HostWithoutPort(const std::string& host) {
  // Cuts at the last colon: example.test:8080 becomes example.test, and a host without a colon
  // stays whole.
  size_t colon = host.rfind(':');
  return colon == std::string::npos ? host : host.substr(0, colon);
}

}  // namespace

std::string WebHost(const std::string& domain_suffix) {
  std::string host = WebHostPattern();
  // Relies on the pattern containing %S; replace throws if find does not locate it.
  return host.replace(host.find("%S"), 2, domain_suffix);
}

std::string WebHostDomainSuffix(const std::string& host) {
  std::string pattern = WebHostPattern();
  size_t at = pattern.find("%S");
  std::string before = pattern.substr(0, at);
  std::string after = pattern.substr(at + 2);
  std::string lower = Lower(host);
  // Requires at least one character for the suffix. This also keeps the fixed parts from
  // overlapping and the subtractions below from wrapping around.
  if (lower.size() <= before.size() + after.size()) return "";
  if (lower.compare(0, before.size(), before) != 0) return "";
  if (lower.compare(lower.size() - after.size(), after.size(), after) != 0) return "";
  return lower.substr(before.size(), lower.size() - before.size() - after.size());
}

std::string LocationKeyBody(const LocationKeyAnswer& answer) {
  // A body given by the test is sent as it stands, so the fault no longer shapes the text;
  // kStatus500 still sets the status in Answer.
  if (!answer.body.empty()) return answer.body;
  std::string body = "{";
  switch (answer.fault) {
    case LocationKeyFault::kNoKeys:
      break;
    case LocationKeyFault::kLatitudeKeyAsString:
      // The quotes turn the number into a JSON string: latitude key 12 is sent as "12", while the
      // longitude key stays a number.
      body += "\"latkey\": \"" + std::to_string(answer.latitude_key) + "\", ";
      body += "\"lonkey\": " + std::to_string(answer.longitude_key) + ", ";
      break;
    case LocationKeyFault::kZeroKey:
      body += "\"latkey\": 0, \"lonkey\": " + std::to_string(answer.longitude_key) + ", ";
      break;
    // Faults that do not concern the keys, such as kStatus500, get the complete body.
    default:
      body += "\"latkey\": " + std::to_string(answer.latitude_key) + ", ";
      body += "\"lonkey\": " + std::to_string(answer.longitude_key) + ", ";
  }
  // These two members are always written last, which is why each case above can end in a comma.
  body += "\"cs\": " + JsonQuoted(answer.check_string) + ", \"varnelkey\": " + JsonQuoted(answer.id) + "}";
  return body;
}

struct LocationKeyHandler::State {
  mutable std::mutex mutex;
  LocationKeyAnswer default_answer;
  std::map<std::string, LocationKeyAnswer> answers;
  std::vector<LocationKeyRequestSeen> requests;

  ServerReply Answer(const ServerRequest& request) {
    LocationKeyRequestSeen seen;
    seen.host = HostWithoutPort(request.Header("Host"));
    seen.domain_suffix = WebHostDomainSuffix(seen.host);
    seen.query = request.query;
    LocationKeyAnswer answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Logged before the checks, so requests answered with 404 or 400 appear in Requests() as
      // well.
      requests.push_back(seen);
      // The suffix comes out in lower case, so an answer is found only if it was set under a
      // lower-case suffix.
      auto it = answers.find(seen.domain_suffix);
      answer = it != answers.end() ? it->second : default_answer;
    }
    // The host is judged before the query, so an unknown host gets 404 even when the query is
    // wrong too.
    if (seen.domain_suffix.empty()) return TextReply(kStatusNotFound, "text/plain", "unknown host");
    if (seen.query != kJsonQuery) return TextReply(kStatusBadRequest, "text/plain", "output=json only");
    int status = answer.fault == LocationKeyFault::kStatus500 ? kStatusServerError : kStatusOk;
    ServerReply reply = TextReply(status, "application/json", LocationKeyBody(answer));
    // The waiting is left to the server, and the error replies above carry none of these settings.
    reply.delay_ms = answer.delay_ms;
    reply.stall_after = answer.stall_after;
    reply.stall_ms = answer.stall_ms;
    reply.cut_after = answer.cut_after;
    return reply;
  }
};

LocationKeyHandler::LocationKeyHandler(StandInServer* server) : state_(std::make_shared<State>()) {
  // Capturing the state instead of the handler keeps the route usable after the handler is
  // destroyed.
  std::shared_ptr<State> state = state_;
  server->SetRoute("GET", kPath, [state](const ServerRequest& request) { return state->Answer(request); });
}

LocationKeyHandler::~LocationKeyHandler() = default;

void LocationKeyHandler::SetDefaultAnswer(const LocationKeyAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->default_answer = answer;
}

void LocationKeyHandler::SetAnswer(const std::string& domain_suffix, const LocationKeyAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->answers[domain_suffix] = answer;
}

std::vector<LocationKeyRequestSeen> LocationKeyHandler::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> LocationKeyHandler::Domains() const {
  std::vector<std::string> domains;
  // Holds one entry per request, repeats included, with empty text for hosts that did not match.
  for (const LocationKeyRequestSeen& seen : Requests()) domains.push_back(seen.domain_suffix);
  return domains;
}

}  // namespace ombrix::server
