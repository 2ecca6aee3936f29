// The stand-in server seen through a plain HTTP client: routes, chosen
// answers, gzip bodies, and a stop that ends a stalled reply.
#include "server/stand_in_server.h"
#include "server/inflate_test_support.h"

#include <curl/curl.h>
#include <doctest/doctest.h>

#include <string>
#include <thread>

using namespace ombrix::server;

namespace {

struct Fetched {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string headers;
  std::string body;
};

// curl hands over header lines and body pieces here without a closing null, hence the explicit
// length. A return other than the size given makes curl fail the transfer.
size_t Append(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sends a GET, or a POST when post_body is given. A failed transfer still returns the headers and
// body bytes that came before the failure, which the cut and stall tests compare.
Fetched Fetch(const std::string& url, const char* post_body = nullptr) {
  Fetched f;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy name turns off proxies set in the environment too, so that the request goes
  // straight to the local server.
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  if (post_body != nullptr) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_body);
  f.result = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_cleanup(curl);
  return f;
}

}  // namespace

TEST_CASE("routes answer with their chosen status, headers and body and others get 404") {
  StandInServer server;
  REQUIRE(server.Start());
  ServerReply reply = TextReply(503, "application/binary", "busy");
  reply.headers.emplace_back("Retry-After", "7");
  server.SetReply("GET", "/a", reply);
  server.SetRoute("POST", "/echo", [](const ServerRequest& r) { return TextReply(200, "text/plain", r.body); });

  Fetched a = Fetch(server.BaseUrl() + "/a?k=v");
  CHECK(a.status == 503);
  CHECK(a.body == "busy");
  CHECK(a.headers.find("Retry-After: 7\r\n") != std::string::npos);
  CHECK(a.headers.find("Content-Type: application/binary\r\n") != std::string::npos);
  CHECK(Fetch(server.BaseUrl() + "/echo", "hello").body == "hello");
  // The route for /a was set for GET, so a POST to the same path finds none.
  CHECK(Fetch(server.BaseUrl() + "/a", "x").status == 404);
  CHECK(Fetch(server.BaseUrl() + "/missing").status == 404);

  auto requests = server.Requests();
  // The two requests answered with 404 are recorded as well.
  REQUIRE(requests.size() == 4);
  CHECK(requests[0].path == "/a");
  CHECK(requests[0].query == "k=v");
  CHECK(requests[1].method == "POST");
}

TEST_CASE("a gzip reply carries the compressed body and says so") {
  StandInServer server;
  REQUIRE(server.Start());
  ServerReply reply = TextReply(200, "application/binary", std::string(1000, 'z'));
  reply.gzip = true;
  server.SetReply("GET", "/z", reply);
  Fetched z = Fetch(server.BaseUrl() + "/z");
  CHECK(z.headers.find("Content-Encoding: gzip\r\n") != std::string::npos);
  // Fetch does not ask curl to decode, so body holds the compressed bytes.
  CHECK(z.body.size() < 1000);
  CHECK(InflateForTest(z.body) == std::string(1000, 'z'));
}

TEST_CASE("a cut body ends the connection early and a stall ends when the server stops") {
  StandInServer server;
  REQUIRE(server.Start());
  ServerReply cut = TextReply(200, "text/plain", std::string(50, 'c'));
  cut.cut_after = 20;
  server.SetReply("GET", "/cut", cut);
  Fetched c = Fetch(server.BaseUrl() + "/cut");
  CHECK(c.result == CURLE_PARTIAL_FILE);
  CHECK(c.body == std::string(20, 'c'));

  ServerReply stall = TextReply(200, "text/plain", std::string(50, 's'));
  stall.stall_after = 5;
  // A minute is far longer than the wait below, so the client is still stalled when Stop runs.
  stall.stall_ms = 60000;
  server.SetReply("GET", "/stall", stall);
  Fetched s;
  std::thread client([&] { s = Fetch(server.BaseUrl() + "/stall"); });
  // Lets the client connect and receive the first 5 bytes; a Stop before that would leave the body
  // short of what is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.Stop();
  // The thread writes s, so it may be read only after the join.
  client.join();
  CHECK(s.result != CURLE_OK);
  CHECK(s.body == std::string(5, 's'));
}
