// The reply bytes of the server's client services, read back with the
// client's message classes.
#include "server/services/client_services.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/public/datastream.h"
#include "common/keft/public/nuvroproto.h"

using namespace ombrix::server;

namespace {

// Checks reply payloads by parsing them back into the client's message class, so the tests compare
// fields instead of raw bytes. The suggestion test runs one result of each sort through
// SuggestReplyPayload and this helper; the cookie test compares the eight bytes directly.
bool ParseReply(const std::string& payload, NuvroSuggestResponseProto* reply) {
  GVector<uint8_t> bytes(static_cast<int>(payload.size()), reinterpret_cast<const uint8_t*>(payload.data()));
  DataReader reader(&bytes);
  return reply->ParseFrom(&reader, nullptr);
}

}  // namespace

TEST_CASE("suggest reply payload carries each kind with its payload field alone") {
  struct Case {
    SuggestResult result;
    int kind;
    bool ad, listing, suggestion, pin;
  };
  // Each row gives the expected kind and which payload fields may be present. The last row has
  // none, as KindOnlyResult turns the payload off.
  const Case cases[] = {
      {AdResult("a"), 1, true, false, false, false},
      {ListingResult("l"), 2, false, true, false, false},
      {QueryResult("q"), 3, false, false, true, false},
      {NavResult("http://n.example/", "N"), 3, false, false, true, false},
      {PinResult("p"), 6, false, false, false, true},
      {KindOnlyResult(5), 5, false, false, false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.kind);
    NuvroSuggestResponseProto reply;
    REQUIRE(ParseReply(SuggestReplyPayload({c.result}), &reply));
    // Stops the test case here on a wrong count, before the first item is indexed.
    REQUIRE(reply.results.count() == 1);
    const NuvroResultItemProto& item = reply.results[0];
    CHECK(item.kind.value() == c.kind);
    CHECK(item.ad.has() == c.ad);
    CHECK(item.listing.has() == c.listing);
    CHECK(item.suggestion.has() == c.suggestion);
    CHECK(item.pin.has() == c.pin);
  }
  // Query and navigation results fill the same suggestion field, so the table cannot tell them
  // apart; the inner kind and the title do.
  NuvroSuggestResponseProto nav;
  REQUIRE(ParseReply(SuggestReplyPayload({NavResult("http://n.example/", "N")}), &nav));
  CHECK(nav.results[0].suggestion.value().kind.value() == kNuvroSuggestionNavigation);
  CHECK(nav.results[0].suggestion.value().title.has());
}

TEST_CASE("cookie payload is the cookie in 8 big-endian bytes") {
  CHECK(CookiePayload(0x0102030405060708ull) == std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  // The explicit length matters: the text starts with a zero byte, so without it the string would
  // be empty.
  CHECK(CookiePayload(42) == std::string("\0\0\0\0\0\0\0\x2A", 8));
}
