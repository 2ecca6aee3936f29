// The location-key address seen through a plain HTTP client: the answer of
// each web host, the faults a test can switch on, and the hosts it refuses.
#include "server/services/location_key_service.h"

#include <curl/curl.h>
#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace ombrix::server;

namespace {

// Drives the location-key route over real HTTP with libcurl and compares status and body to exact
// expected text. Each test builds its own KeyServer, gives its handler the answers it needs, then
// fetches through FetchAs, which connects to the loopback server but names the host under test in
// the "Host" header. The handler's own record of requests is checked as well as the replies.
struct Fetched {
  long status = 0;
  std::string body;
};

// libcurl takes a return value other than the bytes offered as a write error and ends the
// transfer, so the full size * count goes back.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A GET of the key path on the server, sent as if to host.
Fetched FetchAs(const StandInServer& server, const std::string& host, const std::string& query = "output=json") {
  Fetched f;
  CURL* curl = curl_easy_init();
  std::string url = server.BaseUrl() + LocationKeyHandler::kPath + "?" + query;
  curl_slist* headers = curl_slist_append(nullptr, ("Host: " + host).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy string makes libcurl ignore proxy environment variables, so the request goes
  // straight to the loopback server.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  // The result is not looked at: a cut answer ends the transfer with an error, yet f.body keeps
  // the bytes that came before it.
  curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(curl);
  // libcurl does not copy the header list, so it has to outlive the transfer and is freed only
  // afterwards.
  curl_slist_free_all(headers);
  return f;
}

struct KeyServer {
  // Declared before keys, which takes its address; destruction runs in reverse, so the handler
  // goes before the server.
  StandInServer server;
  LocationKeyHandler keys{&server};
  KeyServer() { REQUIRE(server.Start()); }
};

}  // namespace

TEST_CASE("location keys: a maker's web host gets its domain's keys as JSON, others the default") {
  KeyServer s;
  LocationKeyAnswer uk;
  uk.latitude_key = 11;
  uk.longitude_key = -22;
  uk.check_string = "c\"s";
  uk.id = "v1";
  s.keys.SetAnswer("co.uk", uk);

  Fetched a = FetchAs(s.server, "www.ombrix.co.uk");
  CHECK(a.status == 200);
  CHECK(a.body == "{\"latkey\": 11, \"lonkey\": -22, \"cs\": \"c\\\"s\", \"varnelkey\": \"v1\"}");
  // Upper-case letters and a port must not matter: this host counts as "de", which has no answer
  // of its own and so gets the default.
  Fetched b = FetchAs(s.server, "WWW.Ombrix.de:80");
  CHECK(b.status == 200);
  CHECK(b.body == LocationKeyBody(LocationKeyAnswer()));

  std::vector<LocationKeyRequestSeen> seen = s.keys.Requests();
  REQUIRE(seen.size() == 2);
  CHECK(seen[0].host == "www.ombrix.co.uk");
  CHECK(seen[0].query == "output=json");
  CHECK(s.keys.Domains() == std::vector<std::string>{"co.uk", "de"});
}

TEST_CASE("location keys: each fault changes the body or the status as named") {
  struct Case {
    LocationKeyFault fault;
    long status;
    const char* body;
  };
  // With keys 5 and 6 as the base, each row shows what one fault alone alters; kStatus500 alters
  // only the status.
  const Case cases[] = {
      {LocationKeyFault::kNoKeys, 200, "{\"cs\": \"cs\", \"varnelkey\": \"id\"}"},
      {LocationKeyFault::kLatitudeKeyAsString, 200,
       "{\"latkey\": \"5\", \"lonkey\": 6, \"cs\": \"cs\", \"varnelkey\": \"id\"}"},
      {LocationKeyFault::kZeroKey, 200, "{\"latkey\": 0, \"lonkey\": 6, \"cs\": \"cs\", \"varnelkey\": \"id\"}"},
      {LocationKeyFault::kStatus500, 500,
       "{\"latkey\": 5, \"lonkey\": 6, \"cs\": \"cs\", \"varnelkey\": \"id\"}"},
  };
  KeyServer s;
  for (const Case& c : cases) {
    CAPTURE(static_cast<int>(c.fault));
    LocationKeyAnswer answer;
    answer.latitude_key = 5;
    answer.longitude_key = 6;
    answer.fault = c.fault;
    s.keys.SetDefaultAnswer(answer);
    Fetched f = FetchAs(s.server, "www.ombrix.com");
    CHECK(f.status == c.status);
    CHECK(f.body == c.body);
  }
  LocationKeyAnswer raw;
  raw.body = "{}";
  s.keys.SetDefaultAnswer(raw);
  CHECK(FetchAs(s.server, "www.ombrix.com").body == "{}");
}

TEST_CASE("location keys: an unknown host gets 404 and another query 400") {
  KeyServer s;
  CHECK(FetchAs(s.server, "www.example.test").status == 404);
  // The prefix matches but the suffix is empty, which counts as no web host.
  CHECK(FetchAs(s.server, "www.ombrix.").status == 404);
  CHECK(FetchAs(s.server, "www.ombrix.com", "output=xml").status == 400);
  CHECK(WebHostDomainSuffix("www.ombrix.com.au") == "com.au");
  CHECK(WebHostDomainSuffix("ombrix.com") == "");
  CHECK(WebHostDomainSuffix(WebHost("co.kr")) == "co.kr");
}

TEST_CASE("location keys: a cut answer closes the connection before the announced end") {
  KeyServer s;
  LocationKeyAnswer cut;
  // Ten bytes end just after the colon of {"latkey": so the client gets a beginning that is not
  // complete JSON.
  cut.cut_after = 10;
  s.keys.SetDefaultAnswer(cut);
  Fetched f = FetchAs(s.server, "www.ombrix.com");
  CHECK(f.body == LocationKeyBody(cut).substr(0, 10));
}
