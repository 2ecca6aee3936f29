// HTTP requests against the loopback server: what reaches the listener on
// the UI thread, and when.
#include <doctest/doctest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/net/http/winm/internal/http_test_support.h"
#include "common/net/http/winm/public/winmhttprequest.h"
#include "server/stand_in_server.h"
#include "wince_device.h"
#include "wininet.h"

using ombrix::server::RedirectReply;
using ombrix::server::ServerReply;
using ombrix::server::StandInServer;
using ombrix::server::TextReply;

namespace {

GString Url(const StandInServer& server, const char* path) { return GString::FromUtf8((server.BaseUrl() + path).c_str()); }

// The length comes from count(), so zero bytes inside a body survive the conversion and take part
// in the comparisons.
std::string Text(const GVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

std::string Text(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return Text(bytes);
}

// Repeats the alphabet, so 28 gives "a" to "z" and then "ab". As the letter depends on the
// position, a body put together in the wrong order differs from the expected one.
std::string Body(size_t n) {
  std::string body;
  for (size_t i = 0; i < n; ++i) body.push_back(static_cast<char>('a' + i % 26));
  return body;
}

GVector<uint8_t> Bytes(const std::string& text) {
  return GVector<uint8_t>(static_cast<int>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
}

// One request of a test: its buffers, its listener and the run to its end.
struct Exchange {
  GVector<uint8_t> response;
  HttpResponseInfo info;
  RecordingListener listener;
};

// Tells that a request has reached the server, which the tests use to know that the worker is past
// opening its session.
bool ServerSaw(const StandInServer& server, size_t n) { return server.Requests().size() >= n; }

}  // namespace

TEST_CASE("a GET delivers status, headers and the body in chunks on the UI thread, then completes") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  const std::string body = Body(20000);
  ServerReply reply = TextReply(200, "application/binary", body);
  reply.headers.push_back({"X-Extra", "yes"});
  // A pause mid-body makes the first chunks reach the UI thread on their own.
  reply.stall_after = 9000;
  reply.stall_ms = 300;
  server.SetReply("GET", "/data", reply);

  Exchange x;
  HttpRequest* request = ui.factory()->CreateGet(Url(server, "/data?q=1"), &x.response, &x.info);
  int32_t status_seen = -1;
  std::string content_type_seen;
  // Notes what a listener can see at the time of each OnData. The chunk is appended before the
  // callback, so the sizes are running totals and not the sizes of single chunks.
  struct Watch : RecordingListener {
    int32_t* status;
    std::string* content_type;
    GVector<uint8_t>* response;
    std::vector<int> sizes;
    void OnData(HttpRequest* r) override {
      RecordingListener::OnData(r);
      sizes.push_back(response->count());
      *status = r->GetStatusCode();
      HttpHeaderIterator* it = r->GetResponseHeaders();
      // The worker stores the headers before its first read of the body, so they must be there by
      // the first chunk.
      REQUIRE(it != nullptr);
      CHECK(r->GetResponseHeaders() == it);
      // The iterator is shared between the calls and the previous callback left it at its end;
      // without Reset the later passes would see nothing.
      for (it->Reset(); !it->AtEnd(); it->Next()) {
        if (Text(it->Name()) == "Content-Type") *content_type = Text(it->Value());
      }
    }
  } watch;
  watch.status = &status_seen;
  watch.content_type = &content_type_seen;
  watch.response = &x.response;
  request->Start(&watch);
  REQUIRE(ui.PumpUntilInHostTime([&] { return watch.Ended(); }));
  CHECK(watch.events.back() == "complete");
  CHECK(watch.Count("complete") == 1);
  // The stall splits the body: at most 9000 bytes can have come before it, and the rest makes at
  // least one more callback. The last running total is the full 20000.
  REQUIRE(watch.sizes.size() >= 2);
  CHECK(watch.sizes.front() > 0);
  CHECK(watch.sizes.front() <= 9000);
  CHECK(watch.sizes.back() == 20000);
  CHECK_FALSE(watch.on_other_thread);
  CHECK(Text(x.response) == body);
  CHECK(status_seen == 200);
  CHECK(content_type_seen == "application/binary");
  CHECK(x.info.status_code == 200);
  CHECK(Text(x.info.content_type) == "application/binary");
  CHECK(x.info.error_message.IsEmpty());
  CHECK(x.info.redirect_target.IsEmpty());
  CHECK(server.Requests().at(0).query == "q=1");
  CHECK(server.Requests().at(0).Header("User-Agent") == "winmapp");
  // Keeps the UI thread going after the end, so that a stray second delivery would show up in the
  // count below: the data events plus one "complete".
  ui.PumpForHostTime(50);
  CHECK(watch.events.size() == static_cast<size_t>(watch.Count("data") + 1));
}

TEST_CASE("a POST sends its body, headers and the factory's user agent, and completes") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  server.SetRoute("POST", "/mux", [](const ombrix::server::ServerRequest& r) {
    return TextReply(200, "application/binary", "echo:" + r.body);
  });
  // Set before Start, which is where the request picks up the factory's user agent.
  ui.factory()->SetUserAgent(GString::FromUtf8("tester/1"));
  Exchange x;
  // The explicit length of 11 is needed because the text holds a zero byte, at which a plain C
  // string would end. It shows that the body is sent by count.
  GVector<uint8_t> body = Bytes(std::string("\x01\x02payload\x00z", 11));
  HttpRequest* request = ui.factory()->CreatePost(Url(server, "/mux"), &body, &x.response, &x.info);
  request->AddHeader(GString::FromUtf8("Content-Type"), GString::FromUtf8("application/binary"));
  request->AddHeader(GString::FromUtf8("X-Two"), GString::FromUtf8("2"));
  request->Start(&x.listener);
  REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
  // The 16 bytes of the echo are expected in a single chunk, with the completion as a callback of
  // its own.
  CHECK(x.listener.events == std::vector<std::string>{"data", "complete"});
  CHECK(Text(x.response) == "echo:" + std::string("\x01\x02payload\x00z", 11));
  const auto requests = server.Requests();
  REQUIRE(requests.size() == 1);
  const auto& seen = requests[0];
  CHECK(seen.method == "POST");
  CHECK(seen.Header("Content-Type") == "application/binary");
  CHECK(seen.Header("X-Two") == "2");
  CHECK(seen.Header("User-Agent") == "tester/1");
}

TEST_CASE("a redirect is not followed on the first try, then sent again once with redirection") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  for (int status : {301, 302, 303, 307}) {
    CAPTURE(status);
    server.SetReply("GET", "/old", RedirectReply(status, server.BaseUrl() + "/new"));
    server.SetReply("GET", "/new", TextReply(200, "text/plain", "moved here"));
    // The server's log goes on through all four statuses, so each round looks just at the requests
    // after this point.
    size_t before = server.Requests().size();
    Exchange x;
    HttpRequest* request = ui.factory()->CreateGet(Url(server, "/old"), &x.response, &x.info);
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    CHECK(x.listener.events.back() == "complete");
    CHECK(Text(x.response) == "moved here");
    // The target comes from the first answer and stays in the info although the resend ends with a
    // 200.
    CHECK(Text(x.info.redirect_target) == server.BaseUrl() + "/new");
    std::vector<std::string> paths;
    for (size_t i = before; i < server.Requests().size(); ++i) paths.push_back(server.Requests()[i].path);
    // The first "/old" is the send that does not follow the redirect, the second is the resend,
    // and "/new" is WinInet following it.
    CHECK(paths == std::vector<std::string>{"/old", "/old", "/new"});
  }
}

TEST_CASE("each failure reaches the listener once, with its message, kind and never-connected flag") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/error", TextReply(500, "text/plain", "broken"));
  ServerReply cut = TextReply(200, "text/plain", Body(30000));
  // The reply announces 30000 bytes but ends after 10000, so the transfer fails although its
  // status is 200.
  cut.cut_after = 10000;
  server.SetReply("GET", "/cut", cut);
  server.SetReply("GET", "/missing", TextReply(404, "text/plain", "not here"));

  struct Case {
    const char* path;
    const char* message;
    bool with_data;
  };
  // The first two bodies arrive whole (6 and 8 bytes, read error 0) and fail by their status
  // alone. For "/cut" just the start of the message is given, since the error code and the count
  // are left open.
  const Case cases[] = {
      {"/error", "wininetReadError [0 500 6/6]", true},
      {"/missing", "wininetReadError [0 404 8/8]", true},
      {"/cut", "wininetReadError [", true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.path);
    Exchange x;
    HttpRequest* request = ui.factory()->CreateGet(Url(server, c.path), &x.response, &x.info);
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    // Gives a second failure the time to arrive, so that the count of one means something.
    ui.PumpForHostTime(30);
    CHECK(x.listener.Count("failed") == 1);
    CHECK(x.listener.Count("complete") == 0);
    CHECK(x.listener.events.back() == "failed");
    CHECK((x.listener.Count("data") > 0) == c.with_data);
    // Searching backwards from position 0 can match at the start only, so this is a test for a
    // prefix.
    CHECK(Text(x.info.error_message).rfind(c.message, 0) == 0);
    CHECK(x.info.error_kind == kHttpErrorNone);
    CHECK_FALSE(x.info.never_connected);
    // The worker unregisters its handles before it posts the outcome, so the count is already 0
    // when the listener has been told.
    CHECK(ui.factory()->registered_handles() == 0);
  }
}

TEST_CASE("a GET or a POST that cannot reach its server fails as unreachable and drops the connection") {
  UiThread ui;
  // Nothing listens on the loopback discard port.
  const std::string refused = "http://127.0.0.1:9";
  struct Case {
    std::string url;
    bool post;
    const char* message;
  };
  // 12029 is "cannot connect" and 12007 is "name not resolved", the two errors that make the
  // request drop the connection. The GET fails without a handle and the POST in its send, yet both
  // end in the same message.
  const Case cases[] = {
      {refused + "/x", false, "wininetHttpError [0 12029]"},
      {refused + "/x", true, "wininetHttpError [0 12029]"},
      {"http://unknown.test/x", false, "wininetHttpError [0 12007]"},
  };
  // One factory serves all the cases. Had a failed request kept its connection, the next one could
  // use it and the count would fall behind this number.
  int setups = 0;
  for (const Case& c : cases) {
    CAPTURE(c.url);
    CAPTURE(c.post);
    Exchange x;
    GVector<uint8_t> body = Bytes("b");
    GString url = GString::FromUtf8(c.url.c_str());
    HttpRequest* request = c.post ? ui.factory()->CreatePost(url, &body, &x.response, &x.info)
                                  : ui.factory()->CreateGet(url, &x.response, &x.info);
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    CHECK(x.listener.events == std::vector<std::string>{"failed"});
    CHECK(Text(x.info.error_message) == c.message);
    CHECK_FALSE(x.info.never_connected);
    // Every request set up a new connection: the last one was dropped.
    CHECK(WinceFaultCount("ConnMgrEstablishConnectionSync") == ++setups);
  }
}

TEST_CASE("a reply that stops coming times out and fails once") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  ServerReply slow = TextReply(200, "text/plain", "late");
  slow.delay_ms = 20000;
  server.SetReply("GET", "/slow", slow);
  Exchange x;
  HttpRequest* request = ui.factory()->CreateGet(Url(server, "/slow"), &x.response, &x.info);
  request->Start(&x.listener);
  // The wait is needed: a time-out set earlier would be overwritten when the worker opens its
  // session.
  REQUIRE(ui.PumpUntilInHostTime([&] { return ServerSaw(server, 1); }));
  // The request set the process's 60000 ms time-outs before it sent; a short
  // one now lets the test see the time-out without waiting a minute.
  DWORD short_timeout = 200;
  REQUIRE(InternetSetOptionW(nullptr, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &short_timeout, sizeof short_timeout));
  REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
  CHECK(x.listener.events == std::vector<std::string>{"failed"});
  // 12002 is WinInet's time-out. No answer had come, so the status is 0 and the failure is
  // reported from the header step, without data before it.
  CHECK(Text(x.info.error_message) == "wininetHttpError [0 12002]");
  server.Stop();
}

// The 20 second stalls are far longer than the limits checked below. If releasing a request did
// not end the worker's blocking call, the join in the destructor would last until the stall was
// over and the checks would fail.
TEST_CASE("a request deleted by its owner mid-transfer ends promptly and delivers nothing more") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  ServerReply stalled = TextReply(200, "text/plain", Body(40000));
  stalled.stall_after = 9000;
  stalled.stall_ms = 20000;
  server.SetReply("GET", "/stall", stalled);
  ServerReply slow = TextReply(200, "text/plain", "late");
  slow.delay_ms = 20000;
  server.SetReply("GET", "/slow", slow);

  SUBCASE("from inside OnData") {
    Exchange x;
    // The listener releases the request during its first OnData, while the worker goes on reading
    // or is stuck in the stall.
    x.listener.release_on_data = true;
    HttpRequest* request = ui.factory()->CreateGet(Url(server, "/stall"), &x.response, &x.info);
    request->Start(&x.listener);
    auto start = std::chrono::steady_clock::now();
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Count("data") == 1; }));
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    ui.PumpForHostTime(100);
    CHECK(x.listener.events == std::vector<std::string>{"data"});
  }
  SUBCASE("while a GET or a POST waits for the reply") {
    server.SetReply("POST", "/slow", slow);
    for (bool post : {false, true}) {
      CAPTURE(post);
      Exchange x;
      GVector<uint8_t> body = Bytes("b");
      // Both rounds share one server, so the second has to wait for a request beyond those already
      // logged.
      size_t seen = server.Requests().size();
      HttpRequest* request = post ? ui.factory()->CreatePost(Url(server, "/slow"), &body, &x.response, &x.info)
                                  : ui.factory()->CreateGet(Url(server, "/slow"), &x.response, &x.info);
      request->Start(&x.listener);
      REQUIRE(ui.PumpUntilInHostTime([&] { return ServerSaw(server, seen + 1); }));
      auto start = std::chrono::steady_clock::now();
      // No part of the reply has come yet: the worker is inside the call that opens the URL or
      // sends the body, and closing the session handle must bring it back.
      request->Release();
      CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
      ui.PumpForHostTime(100);
      CHECK(x.listener.events.empty());
    }
  }
  SUBCASE("while paused") {
    Exchange x;
    server.SetReply("GET", "/big", TextReply(200, "text/plain", Body(100000)));
    HttpRequest* request = ui.factory()->CreateGet(Url(server, "/big"), &x.response, &x.info);
    // Paused before the start, the request is still sent and its headers are read, but the worker
    // stops ahead of the first read of the body.
    request->Pause();
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return ServerSaw(server, 1); }));
    // Leaves the worker time to reach its wait for a resume, so that the release is tested against
    // that wait and not against a WinInet call.
    ui.PumpForHostTime(100);
    auto start = std::chrono::steady_clock::now();
    request->Release();
    CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(2));
    ui.PumpForHostTime(50);
    CHECK(x.listener.events.empty());
  }
  // The worker closed and unregistered every handle it had opened.
  CHECK(ui.factory()->registered_handles() == 0);
  server.Stop();
}

TEST_CASE("a paused request goes on when resumed") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  const std::string body = Body(50000);
  server.SetReply("GET", "/big", TextReply(200, "text/plain", body));
  Exchange x;
  HttpRequest* request = ui.factory()->CreateGet(Url(server, "/big"), &x.response, &x.info);
  request->Pause();
  request->Start(&x.listener);
  ui.PumpForHostTime(100);
  // No chunk may be delivered while paused, although the server can already have answered.
  CHECK(x.listener.events.empty());
  CHECK(request->IsPaused());
  request->Resume();
  REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
  CHECK(x.listener.events.back() == "complete");
  CHECK(Text(x.response) == body);
}

TEST_CASE("a request whose handles, worker or secure exchange fail reports the failure with its kind") {
  StandInServer server;
  REQUIRE(server.Start());
  server.SetReply("GET", "/x", TextReply(200, "text/plain", "x"));
  const std::string http = server.BaseUrl();
  // The scheme decides which kind is expected; both rows that use it expect the armed error and
  // not an answer from the server.
  const std::string https = "https://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* call;
    DWORD error;
    std::string url;
    bool post;
    const char* message;
    int32_t kind;
  };
  // The calls for connecting, opening and sending a request are made for a POST only, hence the
  // flag in those rows. The last two rows share error 1359: over https it has a kind and is
  // reported at the send, over http it has none and is reported as a missing answer.
  const Case cases[] = {
      {"InternetOpenW", ERROR_NOT_ENOUGH_MEMORY, http, false, "internet_", kHttpErrorHandle},
      {"CreateThread", ERROR_NOT_ENOUGH_MEMORY, http, false, "threadError [8]", kHttpErrorNone},
      {"InternetOpenUrlW", ERROR_INTERNET_INTERNAL_ERROR, http, false, "wininetHttpError [0 12004]", kHttpErrorNone},
      {"InternetConnectW", ERROR_NOT_ENOUGH_MEMORY, http, true, "internet_connect_", kHttpErrorHandle},
      {"HttpOpenRequestW", ERROR_NOT_ENOUGH_MEMORY, http, true, "file_internet_", kHttpErrorHandle},
      {"InternetOpenUrlW", ERROR_INTERNET_SEC_CERT_DATE_INVALID, https, false, "wininetProcessRequest [0 12037]",
       kHttpErrorCertificateDate},
      {"HttpSendRequestW", ERROR_INTERNAL_ERROR, https, true, "wininetProcessRequest [0 1359]",
       kHttpErrorSecureInternal},
      {"HttpSendRequestW", ERROR_INTERNAL_ERROR, http, true, "wininetHttpError [0 1359]", kHttpErrorNone},
  };
  for (const Case& c : cases) {
    CAPTURE(c.call);
    CAPTURE(c.url);
    // A new UI thread and factory for each row, so that no connection or handle of an earlier row
    // plays a part.
    UiThread ui;
    WinceFaultArm(c.call, 1, c.error, false);
    Exchange x;
    GVector<uint8_t> body = Bytes("b");
    GString url = GString::FromUtf8((c.url + "/x").c_str());
    HttpRequest* request = c.post ? ui.factory()->CreatePost(url, &body, &x.response, &x.info)
                                  : ui.factory()->CreateGet(url, &x.response, &x.info);
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    ui.PumpForHostTime(20);
    CHECK(x.listener.events == std::vector<std::string>{"failed"});
    CHECK(Text(x.info.error_message) == c.message);
    CHECK(x.info.error_kind == c.kind);
    CHECK(ui.factory()->registered_handles() == 0);
  }
}

TEST_CASE("a large announced length is reserved only up to the cap, and the buffer grows as data arrives") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  // The body announces far more than it carries, as a hostile server could.
  ServerReply liar = TextReply(200, "text/plain", Body(WinmHttpRequest::kMaxReserve * 8));
  liar.cut_after = 100;
  server.SetReply("GET", "/liar", liar);
  Exchange x;
  // The pointer need not be kept, as the request deletes itself after its final callback.
  ui.factory()->CreateGet(Url(server, "/liar"), &x.response, &x.info)->Start(&x.listener);
  REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
  CHECK(x.listener.events.back() == "failed");
  CHECK(x.response.count() == 100);
  CHECK(x.response.capacity() <= WinmHttpRequest::kMaxReserve);

  // 5000 bytes more than can be reserved, so the response has to grow while the data is being
  // appended.
  const std::string body = Body(WinmHttpRequest::kMaxReserve + 5000);
  server.SetReply("GET", "/large", TextReply(200, "text/plain", body));
  Exchange y;
  ui.factory()->CreateGet(Url(server, "/large"), &y.response, &y.info)->Start(&y.listener);
  REQUIRE(ui.PumpUntilInHostTime([&] { return y.listener.Ended(); }));
  CHECK(y.listener.events.back() == "complete");
  CHECK(Text(y.response) == body);
}

TEST_CASE("a device without wininet or cellcore fails each request to its listener") {
  // Without wininet no session can be opened, and without cellcore no data connection can be had.
  // Just the single failure is checked, not its message.
  for (const char* profile : {"module.wininet = 0\n", "module.cellcore = 0\n"}) {
    CAPTURE(profile);
    UiThread ui(profile);
    Exchange x;
    HttpRequest* request = ui.factory()->CreateGet(GString::FromUtf8("http://127.0.0.1:9/"), &x.response, &x.info);
    request->Start(&x.listener);
    REQUIRE(ui.PumpUntilInHostTime([&] { return x.listener.Ended(); }));
    CHECK(x.listener.Count("failed") == 1);
    CHECK(x.listener.Count("complete") == 0);
  }
}

namespace {

// Reads the caller's info from every callback, as a listener may, and holds
// the UI thread a little after the first chunk so that the worker reaches
// its failure while that chunk is being delivered.
class InfoReadingListener : public RecordingListener {
 public:
  explicit InfoReadingListener(const HttpResponseInfo* info) : info_(info) {}
  void OnData(HttpRequest* request) override {
    // Text makes a copy, so a later change of the info cannot alter what was seen during this
    // chunk.
    messages_on_data.push_back(Text(info_->error_message));
    kinds_on_data.push_back(info_->error_kind);
    never_connected_on_data = never_connected_on_data || info_->never_connected;
    RecordingListener::OnData(request);
    // The info is read before the sleep, so if the worker wrote its failure there during the
    // pause, a later OnData would record it. Sleeping once is enough to let the worker run ahead.
    if (messages_on_data.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  void OnFailed(HttpRequest* request) override {
    // The info must be filled in by the time OnFailed is entered, so it is read first thing.
    message_on_failed = Text(info_->error_message);
    RecordingListener::OnFailed(request);
  }

  std::vector<std::string> messages_on_data;
  std::vector<int32_t> kinds_on_data;
  bool never_connected_on_data = false;
  std::string message_on_failed;

 private:
  const HttpResponseInfo* info_;
};

}  // namespace

TEST_CASE("a failure after data fills the info on the UI thread, after the chunks and before OnFailed") {
  UiThread ui;
  StandInServer server;
  REQUIRE(server.Start());
  // An error status with a long body gives both data callbacks and a failure in one request.
  server.SetReply("GET", "/error", TextReply(500, "text/plain", Body(40000)));
  GVector<uint8_t> response;
  HttpResponseInfo info;
  InfoReadingListener listener(&info);
  HttpRequest* request = ui.factory()->CreateGet(Url(server, "/error"), &response, &info);
  request->Start(&listener);
  REQUIRE(ui.PumpUntilInHostTime([&] { return listener.Ended(); }));
  ui.PumpForHostTime(30);
  CHECK(listener.Count("failed") == 1);
  REQUIRE(listener.Count("data") > 0);
  CHECK_FALSE(listener.on_other_thread);
  // Every chunk came before the failure was known to the listener.
  for (const std::string& message : listener.messages_on_data) CHECK(message.empty());
  for (int32_t kind : listener.kinds_on_data) CHECK(kind == kHttpErrorNone);
  CHECK_FALSE(listener.never_connected_on_data);
  // Read error 0 and 40000 of 40000 bytes: the transfer itself went well and the status 500 alone
  // makes it a failure. The body is still handed over in full.
  CHECK(listener.message_on_failed == "wininetReadError [0 500 40000/40000]");
  CHECK(Text(info.error_message) == listener.message_on_failed);
  CHECK(info.status_code == 500);
  CHECK(Text(response) == Body(40000));
}
