// The stand-in server's answers to the client's suggestion service "g:nvr/s"
// and cookie service "g:c", from fixtures a test gives. Replies are built
// with the client's own message classes, so their bytes are the format the
// client reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/mux_endpoint.h"

namespace ombrix::server {

// One result item of a suggestion reply.
struct SuggestResult {
  int kind = 3;      // 1 ad, 2 listing, 3 suggestion, 6 local pin, or any other
  int sub_kind = 2;  // of a suggestion: 1 navigation, 2 query
  std::string text;  // the ad's, listing's or query's text, a site's address, a pin's query
  std::string title;    // of a navigation
  bool payload = true;  // false: the item carries its kind alone
};

SuggestResult AdResult(const std::string& text);
SuggestResult ListingResult(const std::string& text);
SuggestResult QueryResult(const std::string& text);
SuggestResult NavResult(const std::string& address, const std::string& title);
SuggestResult PinResult(const std::string& query);
// An item of the kind without its payload (the client expects no 4 or 5).
SuggestResult KindOnlyResult(int kind);

// What the suggestion service answers to one request.
struct SuggestAnswer {
  int status = 200;  // of the record: 200, or an overload such as 500, 502, 503
  std::vector<SuggestResult> results;
  std::string encoding;  // the record's encoding list, e.g. "g"
  int delay_ms = 0;      // real time before the record is answered
};

SuggestAnswer SuggestResults(const std::vector<SuggestResult>& results);
SuggestAnswer SuggestStatus(int status);

// The reply message of the results, serialized.
std::string SuggestReplyPayload(const std::vector<SuggestResult>& results);

// One suggestion request as the service read it.
struct SuggestRequestSeen {
  int id = 0;
  bool parsed = false;
  std::string query;
  bool location_used = false;
  bool has_position = false;
  double latitude = 0;
  double longitude = 0;
};

// What the cookie service answers.
struct CookieAnswer {
  int status = 200;
  uint64_t cookie = 0;  // sent as 8 big-endian bytes
  int delay_ms = 0;
};

std::string CookiePayload(uint64_t cookie);

// Answers "g:nvr/s" on the endpoint: a query with an answer of its own gets
// it, any other the default answer (at first status 200 and no results); a
// request message that does not parse gets status 400.
// Declared after the server, so that going first it ends its waits before the
// server stops.
class SuggestHandler {
 public:
  explicit SuggestHandler(MuxEndpoint* endpoint);
  // Waiting answers go out at once.
  ~SuggestHandler();
  SuggestHandler(const SuggestHandler&) = delete;
  SuggestHandler& operator=(const SuggestHandler&) = delete;

  void SetAnswer(const std::string& query, const SuggestAnswer& answer);
  void SetDefaultAnswer(const SuggestAnswer& answer);
  // Every request so far, oldest first.
  std::vector<SuggestRequestSeen> Requests() const;
  // Their queries alone.
  std::vector<std::string> Queries() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Answers "g:c" on the endpoint.
class CookieHandler {
 public:
  CookieHandler(MuxEndpoint* endpoint, const CookieAnswer& answer);
  ~CookieHandler();
  CookieHandler(const CookieHandler&) = delete;
  CookieHandler& operator=(const CookieHandler&) = delete;

  void SetAnswer(const CookieAnswer& answer);
  // How many cookie requests came so far.
  int requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ombrix::server
