// The internet library against the loopback stand-in server: requests,
// redirects, failures with their codes, cancellation, header queries, proxy
// access and faults.
#include <doctest/doctest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "server/stand_in_server.h"
#include "testing/test_device.h"
#include "wince/coredll/device_internal.h"
#include "wince/wininet/http_transfer.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wininet.h"

using ombrix::server::RedirectReply;
using ombrix::server::ServerReply;
using ombrix::server::StandInServer;
using ombrix::server::TextReply;

namespace {

// A device whose profile knows www.example.test as the running server.
struct Net {
  // Declared before the server, so it is destroyed after it: the destructor body first closes the
  // session and stops the server, and only then do the members go.
  TestDevice device;
  StandInServer server;
  // A test that closes the session itself sets this to nullptr, so that the destructor does not
  // pass the same handle to a second close.
  HINTERNET session = nullptr;

  explicit Net(const std::string& extra_profile = "") {
    REQUIRE(server.Start());
    device.WriteProfile("host.www.example.test = 127.0.0.1:" + std::to_string(server.port()) + "\n" +
                        extra_profile);
    session = InternetOpenW(u"ombrix-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    REQUIRE(session != nullptr);
  }
  ~Net() {
    InternetCloseHandle(session);
    server.Stop();
  }
};

// Body and error are kept side by side because a failed read does not discard what came before it:
// a body cut after 10 bytes gives those 10 bytes and a non-zero error.
struct ReadResult {
  std::string body;
  DWORD error = 0;  // of the read that ended the loop (0 for the end of the body)
};

// Reads until a call succeeds with 0 bytes, which marks the end of the body, or until a call
// fails. The chunk must be above 0, since the buffer would be empty and a read of nothing would
// look like the end. A 43-byte body read in chunks of 5 takes at least nine reads with data and
// then the empty one.
ReadResult ReadAll(HINTERNET file, DWORD chunk) {
  ReadResult result;
  std::string buffer(chunk, '\0');
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(file, &buffer[0], chunk, &read)) {
      result.error = GetLastError();
      return result;
    }
    REQUIRE(read <= chunk);
    if (read == 0) return result;
    result.body.append(buffer.data(), read);
  }
}

// Waits briefly, in host time, until n sends or reads wait for the server.
bool BlockedInHostTime(int n) {
  // Makes up to 5000 sleeps of at least 1 ms, so it gives up after 5 s or somewhat more. The count
  // must equal n exactly; a higher count keeps it waiting too. The return line reads the count
  // afresh, so a call that unblocks in between makes the result false.
  for (int i = 0; i < 5000 && HttpTransfer::BlockedCalls() != n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return HttpTransfer::BlockedCalls() == n;
}

// A failed query gives 0, which cannot be told from a header whose value is 0. Callers therefore
// compare with a non-zero number, or call HttpQueryInfoW themselves when they need the error code.
DWORD QueryNumber(HINTERNET request, DWORD query) {
  DWORD value = 0;
  DWORD length = sizeof value;
  if (!HttpQueryInfoW(request, query | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr)) return 0;
  return value;
}

// The text of a query through the two-step size protocol ("" when absent).
std::string QueryText(HINTERNET request, DWORD query) {
  DWORD length = 0;
  // With no buffer the query is expected to fail with ERROR_INSUFFICIENT_BUFFER and leave the
  // needed size in length. Any other outcome, such as a header that is not there, counts as
  // absent.
  if (HttpQueryInfoW(request, query, nullptr, &length, nullptr)) return "";
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return "";
  // Lengths are in bytes. The size asked for includes the terminator, the size after a successful
  // copy does not: "text/html" first reports 20 bytes, so 10 characters are reserved, and then 18,
  // so the resize below drops the terminator.
  std::u16string text(length / sizeof(WCHAR), u'\0');
  if (!HttpQueryInfoW(request, query, &text[0], &length, nullptr)) return "";
  text.resize(length / sizeof(WCHAR));
  return WinceToUtf8(text.c_str());
}

// Opens without extra headers and does not check the result: a null handle goes back to the
// caller, who reads GetLastError for the cause.
HINTERNET OpenUrl(HINTERNET session, const std::string& url, DWORD flags = 0) {
  return InternetOpenUrlW(session, WinceToUtf16(url).c_str(), nullptr, 0, flags, 0);
}

// The option takes the address and size of a DWORD in milliseconds. The handle may be a session or
// nullptr; the tests use nullptr for a setting that sessions opened earlier also follow.
void SetTimeout(HINTERNET handle, DWORD option, DWORD ms) {
  REQUIRE(InternetSetOptionW(handle, option, &ms, sizeof ms));
}

}  // namespace

TEST_CASE("a GET returns status, headers and the body in the caller's chunks") {
  Net net;
  ServerReply reply = TextReply(200, "application/binary", "The quick brown fox jumps over the lazy dog");
  reply.headers.emplace_back("X-Extra", "one");
  net.server.SetReply("GET", "/data", reply);
  // The header length -1 tells the call that the header string is null-terminated. The query x=1
  // is not part of the reply's key: the server matches "/data" and records the query separately.
  HINTERNET file = InternetOpenUrlW(net.session, u"http://www.example.test/data?x=1", u"X-Asked: yes", -1,
                                    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0);
  REQUIRE(file != nullptr);
  CHECK(QueryNumber(file, HTTP_QUERY_STATUS_CODE) == 200);
  CHECK(QueryNumber(file, HTTP_QUERY_CONTENT_LENGTH) == 43);
  CHECK(QueryText(file, HTTP_QUERY_CONTENT_TYPE) == "application/binary");
  std::string raw = QueryText(file, HTTP_QUERY_RAW_HEADERS_CRLF);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  CHECK(raw.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
  CHECK(raw.find("\r\nX-Extra: one\r\n") != std::string::npos);
  // Guards the next check: with fewer than 4 characters, size() - 4 would wrap round to a huge
  // position and compare would throw.
  CHECK(raw.size() >= 4);
  CHECK(raw.compare(raw.size() - 4, 4, "\r\n\r\n") == 0);
  // Chunks of 5 do not divide the 43 bytes evenly, so the last piece is a short read that ReadAll
  // must append by its real length.
  ReadResult result = ReadAll(file, 5);
  CHECK(result.error == 0);
  CHECK(result.body == "The quick brown fox jumps over the lazy dog");
  CHECK(InternetCloseHandle(file));

  auto requests = net.server.Requests();
  REQUIRE(requests.size() == 1);
  CHECK(requests[0].query == "x=1");
  CHECK(requests[0].Header("User-Agent") == "ombrix-test");
  CHECK(requests[0].Header("X-Asked") == "yes");
  // The Host header carries the name from the address, without the port of the loopback server
  // that the profile maps it to.
  CHECK(requests[0].Header("Host") == "www.example.test");
}

TEST_CASE("a POST sends its headers and body and reads a non-2xx answer") {
  Net net;
  // The reply echoes the request body, so one exchange shows that the bytes survive both ways.
  net.server.SetRoute("POST", "/m/appreq/pocketquery", [](const ombrix::server::ServerRequest& request) {
    return TextReply(404, "text/plain", "no service for " + request.body);
  });
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  REQUIRE(connect != nullptr);
  HINTERNET request = HttpOpenRequestW(connect, u"POST", u"/m/appreq/pocketquery", nullptr, nullptr, nullptr,
                                       0x4600000, 0);
  REQUIRE(request != nullptr);
  // The explicit length of 9 keeps the zero byte inside the body: one byte 01, one byte 00 and the
  // seven letters of "payload". Without it the string would end after the first byte.
  std::string body("\x01\x00payload", 9);
  const char16_t headers[] = u"Content-Type: application/binary\r\nX-Second: 2";
  // The header length counts characters without the terminator, hence the - 1; sizeof on the array
  // includes it. A 404 answer still makes the send succeed, because an exchange took place.
  REQUIRE(HttpSendRequestW(request, headers, sizeof headers / sizeof headers[0] - 1, &body[0],
                           static_cast<DWORD>(body.size())));
  CHECK(GetLastError() == ERROR_SUCCESS);
  CHECK(QueryNumber(request, HTTP_QUERY_STATUS_CODE) == 404);
  CHECK(ReadAll(request, 3).body == "no service for " + body);
  auto seen = net.server.Requests();
  REQUIRE(seen.size() == 1);
  CHECK(seen[0].body == body);
  CHECK(seen[0].Header("Content-Type") == "application/binary");
  CHECK(seen[0].Header("X-Second") == "2");
  // No Expect header may go out, so the body is sent without first asking the server for a 100
  // Continue.
  CHECK(seen[0].Header("Expect").empty());
  CHECK(InternetCloseHandle(request));
  CHECK(InternetCloseHandle(connect));
}

TEST_CASE("redirects are followed or not as the flags say") {
  Net net;
  net.server.SetReply("GET", "/old", RedirectReply(302, "/new"));
  net.server.SetReply("GET", "/new", TextReply(200, "text/plain", "landed"));
  // Redirects to itself, so only a limit on the number of hops can end it; the open must then fail
  // rather than hang.
  net.server.SetReply("GET", "/loop", RedirectReply(301, "http://www.example.test/loop"));
  net.server.SetReply("POST", "/form", RedirectReply(303, "/new"));
  // No profile line names elsewhere.test, so following this hop must fail in name resolution.
  net.server.SetReply("GET", "/away", RedirectReply(307, "http://elsewhere.test/"));

  HINTERNET held = OpenUrl(net.session, "http://www.example.test/old", INTERNET_FLAG_NO_AUTO_REDIRECT);
  REQUIRE(held != nullptr);
  CHECK(QueryNumber(held, HTTP_QUERY_STATUS_CODE) == 302);
  CHECK(QueryText(held, HTTP_QUERY_LOCATION) == "/new");
  InternetCloseHandle(held);

  HINTERNET followed = OpenUrl(net.session, "http://www.example.test/old");
  REQUIRE(followed != nullptr);
  CHECK(QueryNumber(followed, HTTP_QUERY_STATUS_CODE) == 200);
  // The queries answer from the last response. A Location still found here would have been left
  // over from the 302.
  CHECK(QueryText(followed, HTTP_QUERY_LOCATION).empty());
  CHECK(ReadAll(followed, 100).body == "landed");
  InternetCloseHandle(followed);

  CHECK(OpenUrl(net.session, "http://www.example.test/loop") == nullptr);
  CHECK(GetLastError() == ERROR_HTTP_REDIRECT_FAILED);
  // Every hop resolves through the device profile.
  CHECK(OpenUrl(net.session, "http://www.example.test/away") == nullptr);
  CHECK(GetLastError() == ERROR_INTERNET_NAME_NOT_RESOLVED);

  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET post = HttpOpenRequestW(connect, u"POST", u"/form", nullptr, nullptr, nullptr, 0, 0);
  char body[] = "abc";
  // A 303 answer turns the POST into a GET of the new address. "/new" has a reply for GET only,
  // and the last request recorded must show that method.
  REQUIRE(HttpSendRequestW(post, nullptr, 0, body, 3));
  CHECK(ReadAll(post, 100).body == "landed");
  CHECK(net.server.Requests().back().method == "GET");
  InternetCloseHandle(post);
  InternetCloseHandle(connect);
}

TEST_CASE("failures come back with their codes") {
  // Starting and stopping a server yields a port number on which nothing listens any more, for the
  // refused connection below.
  StandInServer gone;
  REQUIRE(gone.Start());
  int closed_port = gone.port();
  gone.Stop();
  Net net("host.closed.test = 127.0.0.1:" + std::to_string(closed_port) + "\nhost.far.test = 10.1.2.3:80\n");
  ServerReply slow = TextReply(200, "text/plain", "late");
  slow.delay_ms = 20000;
  net.server.SetReply("GET", "/slow", slow);
  // Set on the session before any request is opened, and taken over by the requests below it. 200
  // ms against a 20 s delay leaves a wide margin, so the slow row ends by timeout and not by an
  // answer.
  SetTimeout(net.session, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, 200);

  // Each row must fail inside the open itself, with no handle to close. The rows cover a closed
  // port, a name without a profile line, a name mapped to an address off the loopback, a literal
  // address, a late answer and a scheme other than HTTP.
  struct Case {
    const char* url;
    DWORD error;
  } cases[] = {
      {"http://closed.test/", ERROR_INTERNET_CANNOT_CONNECT},
      {"http://unknown.test/", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"http://far.test/", ERROR_INTERNET_CANNOT_CONNECT},
      {"http://192.168.0.1/", ERROR_INTERNET_CANNOT_CONNECT},
      {"http://www.example.test/slow", ERROR_INTERNET_TIMEOUT},
      {"ftp://www.example.test/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
  };
  for (const Case& c : cases) {
    CAPTURE(c.url);
    // Clears the code of the row before. The far.test row and the literal address after it expect
    // the same error, so a stale value could otherwise pass for a fresh one.
    SetLastError(0);
    CHECK(OpenUrl(net.session, c.url) == nullptr);
    CHECK(GetLastError() == c.error);
  }
  // Only the "/slow" row reaches the server; the other five must fail before any request is sent
  // to it.
  CHECK(net.server.Requests().size() == 1);
}

TEST_CASE("a cut or stalled body fails its read after the bytes that came") {
  Net net;
  ServerReply cut = TextReply(200, "text/plain", std::string(100, 'c'));
  // The header still announces 100 bytes while only 10 are sent, so the client can tell the early
  // end from a complete body.
  cut.cut_after = 10;
  net.server.SetReply("GET", "/cut", cut);
  ServerReply stall = TextReply(200, "text/plain", std::string(100, 's'));
  stall.stall_after = 10;
  stall.stall_ms = 20000;
  net.server.SetReply("GET", "/stall", stall);
  SetTimeout(nullptr, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, 200);

  HINTERNET file = OpenUrl(net.session, "http://www.example.test/cut");
  // The open succeeds because the headers arrive whole; the fault shows only when the body is
  // read.
  REQUIRE(file != nullptr);
  CHECK(QueryNumber(file, HTTP_QUERY_CONTENT_LENGTH) == 100);
  ReadResult result = ReadAll(file, 8192);
  CHECK(result.body == std::string(10, 'c'));
  CHECK(result.error == ERROR_INTERNET_CONNECTION_ABORTED);
  InternetCloseHandle(file);

  file = OpenUrl(net.session, "http://www.example.test/stall");
  REQUIRE(file != nullptr);
  result = ReadAll(file, 8192);
  CHECK(result.body == std::string(10, 's'));
  CHECK(result.error == ERROR_INTERNET_TIMEOUT);
  InternetCloseHandle(file);
  // A setting made through nullptr does not go away when this test's session closes. Left at 200
  // ms, it could end the 60 s waits of later tests with a timeout instead of the cancellation they
  // check for.
  SetTimeout(nullptr, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, 60000);
}

TEST_CASE("closing the session from another thread ends a blocked read at once") {
  Net net;
  ServerReply stall = TextReply(200, "text/plain", std::string(100, 's'));
  stall.stall_after = 10;
  stall.stall_ms = 60000;
  net.server.SetReply("GET", "/stall", stall);
  HINTERNET file = OpenUrl(net.session, "http://www.example.test/stall");
  REQUIRE(file != nullptr);
  ReadResult result;
  // The thread writes result without a lock, so the test reads it only after join. The 10 bytes
  // sent before the stall are read first; the next read is the one that blocks.
  std::thread reader([&] { result = ReadAll(file, 8192); });
  // Once the reader is blocked in the stall, closing must end it long before
  // the stall would.
  REQUIRE(BlockedInHostTime(1));
  REQUIRE(InternetCloseHandle(net.session));
  reader.join();
  CHECK(result.error == ERROR_INTERNET_OPERATION_CANCELLED);
  // The request handle below the closed session is still there to close.
  CHECK(InternetCloseHandle(file));
  // The first close released the handle, so a second one must be refused and not succeed again.
  CHECK_FALSE(InternetCloseHandle(file));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  net.session = nullptr;
}

TEST_CASE("closing a request ends a send that waits for a slow answer") {
  Net net;
  ServerReply slow = TextReply(200, "text/plain", "late");
  slow.delay_ms = 60000;
  net.server.SetReply("POST", "/slow", slow);
  // Port 0 asks for the default port of the service, which is 80 for HTTP.
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 0, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestW(connect, u"POST", u"/slow", nullptr, nullptr, nullptr, 0, 0);
  REQUIRE(request != nullptr);
  // Starts as TRUE so that the FALSE checked later can only come from the call.
  BOOL sent = TRUE;
  DWORD error = 0;
  std::thread sender([&] {
    sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    // The last error belongs to the thread that made the call, so it is stored here; the main
    // thread would read its own value.
    error = GetLastError();
  });
  REQUIRE(BlockedInHostTime(1));
  CHECK(InternetCloseHandle(request));
  sender.join();
  CHECK_FALSE(sent);
  CHECK(error == ERROR_INTERNET_OPERATION_CANCELLED);
  InternetCloseHandle(connect);
}

TEST_CASE("closing the session ends blocked calls below it and refuses new children") {
  Net net;
  ServerReply slow = TextReply(200, "text/plain", "late");
  slow.delay_ms = 60000;
  net.server.SetReply("GET", "/slow", slow);
  net.server.SetReply("GET", "/quick", TextReply(200, "text/plain", "quick"));
  // One whole exchange first, so that the server has set itself up before
  // two requests reach it at once.
  HINTERNET quick = OpenUrl(net.session, "http://www.example.test/quick");
  REQUIRE(quick != nullptr);
  CHECK(ReadAll(quick, 100).body == "quick");
  CHECK(InternetCloseHandle(quick));
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  REQUIRE(connect != nullptr);
  // A null verb means GET, which is the method the "/slow" reply is registered for.
  HINTERNET request = HttpOpenRequestW(connect, nullptr, u"/slow", nullptr, nullptr, nullptr, 0, 0);
  REQUIRE(request != nullptr);

  // Two workers blocked in a send and an open of a stalled address.
  std::promise<void> sent_done, opened_done, late_done;
  BOOL sent = TRUE;
  DWORD sent_error = 0;
  std::thread sender([&] {
    sent = HttpSendRequestW(request, nullptr, 0, nullptr, 0);
    sent_error = GetLastError();
    sent_done.set_value();
  });
  HINTERNET opened = nullptr;
  DWORD opened_error = 0;
  std::thread opener([&] {
    opened = OpenUrl(net.session, "http://www.example.test/slow");
    opened_error = GetLastError();
    opened_done.set_value();
  });
  // A third worker holds the server handle it looked up before the close and
  // makes its request only after it.
  std::promise<void> go;
  HINTERNET late = nullptr;
  DWORD late_error = 0;
  BOOL late_sent = FALSE;
  std::thread latecomer([&] {
    go.get_future().wait();
    // The connect handle is still listed after its session closes, so the expected code is
    // ERROR_INTERNET_OPERATION_CANCELLED and not ERROR_INVALID_HANDLE.
    late = HttpOpenRequestW(connect, nullptr, u"/slow", nullptr, nullptr, nullptr, 0, 0);
    late_error = GetLastError();
    // Runs only if the open wrongly succeeds; the send then shows whether such a request gets
    // through as well.
    if (late != nullptr) {
      late_sent = HttpSendRequestW(late, nullptr, 0, nullptr, 0);
      late_error = GetLastError();
    }
    late_done.set_value();
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Three requests are the finished "/quick" one and the two "/slow" ones. Once the server has
  // recorded all three, both workers have sent their request and are waiting for the answer. The
  // loop itself does not fail at the deadline.
  while (net.server.Requests().size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  CHECK(InternetCloseHandle(net.session));
  net.session = nullptr;
  // Must come after the close: the third worker is there to try a handle whose session is already
  // gone.
  go.set_value();

  // Far sooner than the 60 s the server holds back its answer.
  auto bound = std::chrono::seconds(5);
  CHECK(sent_done.get_future().wait_for(bound) == std::future_status::ready);
  CHECK(opened_done.get_future().wait_for(bound) == std::future_status::ready);
  CHECK(late_done.get_future().wait_for(bound) == std::future_status::ready);
  net.server.Stop();  // releases whatever still waits, so that the joins end
  sender.join();
  opener.join();
  latecomer.join();
  CHECK_FALSE(sent);
  CHECK(sent_error == ERROR_INTERNET_OPERATION_CANCELLED);
  CHECK(opened == nullptr);
  CHECK(opened_error == ERROR_INTERNET_OPERATION_CANCELLED);
  CHECK(late == nullptr);
  CHECK_FALSE(late_sent);
  CHECK(late_error == ERROR_INTERNET_OPERATION_CANCELLED);
  // Nothing new is made below the closed session through what stays listed.
  CHECK(HttpOpenRequestW(connect, nullptr, u"/slow", nullptr, nullptr, nullptr, 0, 0) == nullptr);
  CHECK(GetLastError() == ERROR_INTERNET_OPERATION_CANCELLED);
  if (late != nullptr) InternetCloseHandle(late);
  CHECK(InternetCloseHandle(request));
  CHECK(InternetCloseHandle(connect));
}

TEST_CASE("a number query fails for a value that does not fit 32 bits") {
  Net net;
  ServerReply huge = TextReply(200, "text/plain", "");
  // 4294967296 is 2 to the power 32, one more than a DWORD can hold; 4294967295 below is the
  // largest that fits. The bodies are empty and never read, as only the header matters.
  huge.headers.emplace_back("Content-Length", "4294967296");
  net.server.SetReply("GET", "/huge", huge);
  ServerReply largest = TextReply(200, "text/plain", "");
  largest.headers.emplace_back("Content-Length", "4294967295");
  net.server.SetReply("GET", "/largest", largest);

  HINTERNET file = OpenUrl(net.session, "http://www.example.test/huge");
  REQUIRE(file != nullptr);
  CHECK(QueryText(file, HTTP_QUERY_CONTENT_LENGTH) == "4294967296");
  // A marker value: still finding 7 after the failed query shows that no truncated number, here 0,
  // was written.
  DWORD value = 7;
  DWORD length = sizeof value;
  CHECK_FALSE(HttpQueryInfoW(file, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr));
  CHECK(GetLastError() == ERROR_HTTP_INVALID_QUERY_REQUEST);
  CHECK(value == 7);
  CHECK(InternetCloseHandle(file));

  file = OpenUrl(net.session, "http://www.example.test/largest");
  REQUIRE(file != nullptr);
  length = sizeof value;
  REQUIRE(HttpQueryInfoW(file, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr));
  CHECK(value == 4294967295u);
  CHECK(InternetCloseHandle(file));
}

TEST_CASE("header queries ask for the size first") {
  Net net;
  net.server.SetReply("GET", "/typed", TextReply(200, "text/html", "x"));
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestW(connect, nullptr, u"/typed", nullptr, nullptr, nullptr, 0, 0);
  DWORD length = 0;
  // Before the send there is no response to query, so even a size request fails, with a code about
  // the state of the handle and not about the buffer.
  CHECK_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, nullptr, &length, nullptr));
  CHECK(GetLastError() == ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  REQUIRE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));

  length = 0;
  CHECK_FALSE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, nullptr, &length, nullptr));
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  CHECK(length == (9 + 1) * sizeof(WCHAR));
  WCHAR text[10] = {};
  // Room for the nine letters of "text/html" but not for the terminator, which must count as too
  // small.
  length = 9 * sizeof(WCHAR);
  CHECK_FALSE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, text, &length, nullptr));
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  length = sizeof text;
  REQUIRE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, text, &length, nullptr));
  CHECK(length == 9 * sizeof(WCHAR));
  CHECK(std::u16string(text) == u"text/html");

  DWORD number = 0;
  // Two bytes cannot hold a DWORD. The failed call sets length to 4, and the next query relies on
  // that without setting it again.
  length = 2;
  CHECK_FALSE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  CHECK(length == sizeof(DWORD));
  REQUIRE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, nullptr));
  CHECK(number == 200);
  length = sizeof text;
  REQUIRE(HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE, text, &length, nullptr));
  CHECK(std::u16string(text) == u"200");

  length = sizeof text;
  CHECK_FALSE(HttpQueryInfoW(request, HTTP_QUERY_LOCATION, text, &length, nullptr));
  CHECK(GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND);
  InternetCloseHandle(request);
  InternetCloseHandle(connect);
}

TEST_CASE("a header query honours its index: index 0 answers and moves it on, index 1 of a single value is not found") {
  Net net;
  net.server.SetReply("GET", "/typed", TextReply(200, "text/html", "x"));
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestW(connect, nullptr, u"/typed", nullptr, nullptr, nullptr, 0, 0);
  REQUIRE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  // The four queries cover a status as text, the same as a number, the whole header block and a
  // single header, since each must treat the index alike.
  for (DWORD query : {DWORD{HTTP_QUERY_STATUS_CODE}, DWORD{HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER},
                      DWORD{HTTP_QUERY_RAW_HEADERS_CRLF}, DWORD{HTTP_QUERY_CONTENT_TYPE}}) {
    CAPTURE(query);
    WCHAR text[512] = {};
    DWORD index = 0;
    DWORD length = sizeof text;
    CHECK(HttpQueryInfoW(request, query, text, &length, &index));
    CHECK(index == 1);
    // The length is both input and output: the successful query above left the size of its value
    // there, so the full buffer size has to be set again.
    length = sizeof text;
    CHECK_FALSE(HttpQueryInfoW(request, query, text, &length, &index));
    CHECK(GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND);
    // A query that finds nothing leaves the index where it was.
    CHECK(index == 1);
  }
  InternetCloseHandle(request);
  InternetCloseHandle(connect);
}

TEST_CASE("through a proxy only the proxy is contacted, with the absolute address") {
  Net net;
  net.server.SetReply("GET", "/page", TextReply(200, "text/plain", "via proxy"));
  std::string proxy = "proxy.test:" + std::to_string(net.server.port());
  // This line gives proxy.test an address without a port; the port comes from the proxy string
  // passed to InternetOpenW.
  net.device.WriteProfile("host.proxy.test = 127.0.0.1\n");
  HINTERNET session = InternetOpenW(u"agent", INTERNET_OPEN_TYPE_PROXY, WinceToUtf16(proxy).c_str(), nullptr, 0);
  REQUIRE(session != nullptr);
  HINTERNET file = OpenUrl(session, "http://www.nowhere.test/page");
  REQUIRE(file != nullptr);
  CHECK(ReadAll(file, 4).body == "via proxy");
  CHECK(net.server.Requests().back().target == "http://www.nowhere.test/page");
  InternetCloseHandle(file);
  InternetCloseHandle(session);

  // The target's name is known here but the proxy's is not. The failure shows that there is no
  // fallback to a direct connection.
  session = InternetOpenW(u"agent", INTERNET_OPEN_TYPE_PROXY, u"unknown.proxy:8080", nullptr, 0);
  CHECK(OpenUrl(session, "http://www.example.test/page") == nullptr);
  CHECK(GetLastError() == ERROR_INTERNET_NAME_NOT_RESOLVED);
  InternetCloseHandle(session);
  CHECK(InternetOpenW(u"agent", INTERNET_OPEN_TYPE_PROXY, nullptr, nullptr, 0) == nullptr);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("a fault armed on HttpSendRequestW fails the send before anything goes out") {
  Net net;
  net.server.SetReply("POST", "/p", TextReply(200, "text/plain", "ok"));
  HINTERNET connect = InternetConnectW(net.session, u"www.example.test", 80, nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = HttpOpenRequestW(connect, u"POST", u"/p", nullptr, nullptr, nullptr, 0, 0);
  // Armed to hit the first call only: the send below fails with the given code, and the same
  // request handle can then be sent normally.
  WinceFaultArm("HttpSendRequestW", 1, ERROR_INTERNET_SEC_CERT_DATE_INVALID, false);
  CHECK_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  CHECK(GetLastError() == ERROR_INTERNET_SEC_CERT_DATE_INVALID);
  CHECK(net.server.Requests().empty());
  CHECK(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
  CHECK(QueryNumber(request, HTTP_QUERY_STATUS_CODE) == 200);
  InternetCloseHandle(request);
  InternetCloseHandle(connect);
}

TEST_CASE("InternetCrackUrlW splits an address into pointers or copies") {
  const std::u16string url = u"https://user:pw@Host.example:8443/a/b?q=1#f";
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  // A null pointer with a non-zero length asks for a pointer into the address itself. Such parts
  // are not null-terminated, so each is read with its returned length, and url must outlive them.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = 1;
  parts.dwUserNameLength = parts.dwPasswordLength = parts.dwExtraInfoLength = 1;
  REQUIRE(InternetCrackUrlW(url.c_str(), 0, 0, &parts));
  CHECK(parts.nScheme == INTERNET_SCHEME_HTTPS);
  CHECK(parts.nPort == 8443);
  CHECK(std::u16string(parts.lpszScheme, parts.dwSchemeLength) == u"https");
  CHECK(std::u16string(parts.lpszHostName, parts.dwHostNameLength) == u"Host.example");
  CHECK(std::u16string(parts.lpszUserName, parts.dwUserNameLength) == u"user");
  CHECK(std::u16string(parts.lpszPassword, parts.dwPasswordLength) == u"pw");
  CHECK(std::u16string(parts.lpszUrlPath, parts.dwUrlPathLength) == u"/a/b");
  // Because the extra part was asked for, the path stops before the "?" and this part takes both
  // the query and the fragment.
  CHECK(std::u16string(parts.lpszExtraInfo, parts.dwExtraInfoLength) == u"?q=1#f");

  // Scheme, host and path into buffers: the path keeps the query.
  WCHAR scheme[8], host[32], path[32];
  URL_COMPONENTSW copy = {};
  copy.dwStructSize = sizeof copy;
  copy.lpszScheme = scheme;
  copy.dwSchemeLength = 8;
  copy.lpszHostName = host;
  copy.dwHostNameLength = 32;
  copy.lpszUrlPath = path;
  copy.dwUrlPathLength = 32;
  REQUIRE(InternetCrackUrlW(u"http://www.example.test/m?x=1", 0, 0, &copy));
  CHECK(std::u16string(scheme) == u"http");
  CHECK(std::u16string(host) == u"www.example.test");
  CHECK(std::u16string(path) == u"/m?x=1");
  CHECK(copy.dwUrlPathLength == 6);
  CHECK(copy.nPort == INTERNET_DEFAULT_HTTP_PORT);
  copy.dwHostNameLength = 4;
  CHECK_FALSE(InternetCrackUrlW(u"http://www.example.test/", 0, 0, &copy));
  CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
  CHECK(copy.dwHostNameLength == 17);

  // Addresses that must be refused: no scheme, an empty host, a port above 65535 and a port that
  // is not a number.
  struct Bad {
    const char16_t* url;
    DWORD error;
  } bad[] = {
      {u"www.example.test/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {u"http:///x", ERROR_INTERNET_INVALID_URL},
      {u"http://host:99999/", ERROR_INTERNET_INVALID_URL},
      {u"http://host:x/", ERROR_INTERNET_INVALID_URL},
  };
  for (const Bad& b : bad) {
    URL_COMPONENTSW c = {};
    c.dwStructSize = sizeof c;
    c.dwHostNameLength = 1;
    CHECK_FALSE(InternetCrackUrlW(b.url, 0, 0, &c));
    CHECK(GetLastError() == b.error);
  }
}

TEST_CASE("the calls are found in the built-in module wininet") {
  // The lookup must accept the upper-case name with its extension for the module wininet.
  const std::vector<WinceExport>* exports = WinceFindBuiltinModule("WININET.DLL");
  REQUIRE(exports != nullptr);
  bool found = false;
  for (const WinceExport& e : *exports) {
    // The null test comes first because building a std::string from a null name is undefined.
    if (e.name != nullptr && std::string(e.name) == "InternetReadFile") {
      found = e.address == reinterpret_cast<void*>(&InternetReadFile);
    }
  }
  CHECK(found);
}
