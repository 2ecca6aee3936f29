// An HTTP exchange over libcurl's multi interface, pumped by the blocking
// calls of its request handle.
#include "wince/wininet/http_transfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

#include "wince/wininet/host_table.h"
#include "wince_errors.h"
#include "wininet.h"

namespace {

constexpr int kMaxRedirects = 5;
constexpr long kConnectTimeoutMs = 60000;
// Upper bound of one poll, so Pump looks at the cancel flag and the current timeouts at least
// about once a second, even on a silent connection.
constexpr int64_t kMaxPollMs = 1000;

// curl_global_init must run before other libcurl use; call_once lets several threads create their
// first transfer at the same time.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The name must include its colon, as this is a prefix test: "Accept:" does not match
// "Accept-Language: en".
bool HasHeader(const std::vector<std::string>& headers, const char* name_colon) {
  for (const std::string& h : headers) {
    if (StartsWithNoCase(h, name_colon)) return true;
  }
  return false;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Parts of an absolute URL through libcurl's parser; false when malformed.
struct UrlTarget {
  std::string scheme;
  std::string host;
  int port = 0;
};
bool ParseTarget(const std::string& url, UrlTarget* target) {
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok && curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    target->scheme = part;
    curl_free(part);
  } else {
    ok = false;
  }
  if (ok && curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    target->host = part;
    curl_free(part);
  } else {
    ok = false;
  }
  // CURLU_DEFAULT_PORT fills in the scheme's port when the URL has none, such as 443 for https.
  if (ok && curl_url_get(u, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    target->port = std::atoi(part);
    curl_free(part);
  } else {
    ok = false;
  }
  curl_url_cleanup(u);
  return ok;
}

// The absolute address a Location value points to, seen from base.
bool ResolveLocation(const std::string& base, const std::string& location, std::string* next) {
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
            curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
  char* url = nullptr;
  if (ok && curl_url_get(u, CURLUPART_URL, &url, 0) == CURLUE_OK) {
    *next = url;
    curl_free(url);
  } else {
    ok = false;
  }
  curl_url_cleanup(u);
  return ok;
}

// "name:port" or "http://name:port" (port 80 when left out).
DWORD ResolveProxy(const std::string& proxy, std::string* curl_proxy) {
  std::string rest = StartsWithNoCase(proxy, "http://") ? proxy.substr(7) : proxy;
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  size_t colon = rest.rfind(':');
  std::string host = rest.substr(0, colon);
  int port = 80;
  if (colon != std::string::npos) port = std::atoi(rest.c_str() + colon + 1);
  if (host.empty() || port <= 0 || port > 65535) return ERROR_INTERNET_NAME_NOT_RESOLVED;
  HostTarget target;
  DWORD e = ResolveHost(host, port, &target);
  if (e) return e;
  *curl_proxy = "http://" + target.address + ":" + std::to_string(target.port);
  return 0;
}

std::string HeaderValue(const std::vector<std::string>& lines, const char* name_colon) {
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!StartsWithNoCase(lines[i], name_colon)) continue;
    size_t b = std::strlen(name_colon);
    while (b < lines[i].size() && (lines[i][b] == ' ' || lines[i][b] == '\t')) ++b;
    return lines[i].substr(b);
  }
  return "";
}

}  // namespace

HttpTransfer::HttpTransfer() {
  InitCurlOnce();
  multi_ = curl_multi_init();
}

// The order matters: Abort detaches the easy handle before the multi handle goes, and the lists
// are freed last because libcurl uses them without copying.
HttpTransfer::~HttpTransfer() {
  Abort();
  curl_multi_cleanup(multi_);
  curl_slist_free_all(headers_list_);
  curl_slist_free_all(connect_to_);
}

// Ends a curl_multi_poll in Pump early, and may be called from another thread. It does not stop
// the transfer by itself: Pump goes round again and returns only if the cancel flag or another
// condition says so.
void HttpTransfer::Wake() { curl_multi_wakeup(multi_); }

// Drops the connection but keeps the status, the header lines and the body bytes already received,
// so Read can still hand those out. Setting done_ keeps Pump from driving a transfer that no
// longer exists. A second call does nothing.
void HttpTransfer::Abort() {
  if (easy_ == nullptr) return;
  if (attached_) curl_multi_remove_handle(multi_, easy_);
  curl_easy_cleanup(easy_);
  easy_ = nullptr;
  attached_ = false;
  done_ = true;
}

// libcurl calls this once for each complete header line. A new status line starts the list afresh,
// so the lines of an interim 100 answer do not mix with those of the final one.
size_t HttpTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  t->Touch();
  if (line.rfind("HTTP/", 0) == 0) {
    t->header_lines_.assign(1, line);
    size_t space = line.find(' ');
    // For "HTTP/1.1 404 Not Found", atol starts after the first space and stops at the next,
    // giving 404.
    t->status_ = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
  } else if (line.empty()) {
    // Interim (1xx) answers are followed by the real one.
    if (t->status_ >= 200) t->headers_complete_ = true;
  } else if (!t->header_lines_.empty()) {
    t->header_lines_.push_back(line);
  }
  return n;
}

size_t HttpTransfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<HttpTransfer*>(self);
  size_t n = size * count;
  // The buffer is emptied only once Read has taken all of it; until then new bytes go behind the
  // unread ones and body_pos_ stays valid.
  if (t->body_pos_ == t->body_.size()) {
    t->body_.clear();
    t->body_pos_ = 0;
  }
  t->body_.append(data, n);
  t->Touch();
  // Any other count would make libcurl fail the transfer with a write error.
  return n;
}

// libcurl also calls this while nothing moves, so only changed counters count as activity;
// otherwise a stalled transfer would not time out. uploaded_ also tells Pump whether the request
// body is still going out.
int HttpTransfer::OnProgress(void* self, curl_off_t, curl_off_t dl_now, curl_off_t, curl_off_t ul_now) {
  auto* t = static_cast<HttpTransfer*>(self);
  if (dl_now != t->downloaded_ || ul_now != t->uploaded_) t->Touch();
  t->downloaded_ = dl_now;
  t->uploaded_ = ul_now;
  return 0;
}

// Checks the address libcurl is really about to connect to, whether server or proxy, after all
// name handling. A refusal makes the connection attempt fail.
curl_socket_t HttpTransfer::OnOpenSocket(void*, curlsocktype, struct curl_sockaddr* address) {
  if (!IsLoopbackSocketAddress(&address->addr, address->addrlen)) return CURL_SOCKET_BAD;
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Starts one request and returns before any of it is sent; Pump does the network work. State from
// the previous hop is cleared first, and Abort has to come before done_ = false because it sets
// done_ itself. On an error the caller cleans up with Abort.
DWORD HttpTransfer::StartHop(const std::string& url, const std::string& method, const std::string& body,
                             const TransferSetup& setup) {
  Abort();
  done_ = false;
  result_ = CURLE_OK;
  failure_ = 0;
  headers_complete_ = false;
  status_ = 0;
  header_lines_.clear();
  body_.clear();
  body_pos_ = 0;
  upload_size_ = static_cast<curl_off_t>(body.size());
  uploaded_ = downloaded_ = 0;
  curl_slist_free_all(connect_to_);
  connect_to_ = nullptr;

  UrlTarget target;
  if (!ParseTarget(url, &target)) return ERROR_INTERNET_INVALID_URL;
  if (target.scheme != "http" && target.scheme != "https") return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  std::string proxy;
  if (!setup.proxy.empty()) {
    // The proxy resolves the server's name; only the proxy is contacted.
    DWORD e = ResolveProxy(setup.proxy, &proxy);
    if (e) return e;
  } else {
    HostTarget host;
    DWORD e = ResolveHost(target.host, target.port, &host);
    if (e) return e;
    connect_to_ = curl_slist_append(nullptr, ("::" + host.address + ":" + std::to_string(host.port)).c_str());
  }

  easy_ = curl_easy_init();
  if (easy_ == nullptr) return ERROR_INTERNET_INTERNAL_ERROR;
  curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  // Send follows redirects itself, so that each new host passes through ResolveHost and the hop
  // limit.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  // The body reaches the caller as the server encoded it, in step with the Content-Encoding and
  // Content-Length headers.
  curl_easy_setopt(easy_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Set even when no proxy is wanted: an empty string keeps libcurl from taking one from
  // environment variables such as http_proxy.
  curl_easy_setopt(easy_, CURLOPT_PROXY, proxy.c_str());
  // For https through a proxy, the proxy's own "200" answer to CONNECT would otherwise reach
  // OnHeader and set headers_complete_ before the server has answered.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (connect_to_ != nullptr) curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connect_to_);
  curl_easy_setopt(easy_, CURLOPT_OPENSOCKETFUNCTION, &HttpTransfer::OnOpenSocket);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  // libcurl calls the progress function only when NOPROGRESS is 0.
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::OnProgress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
  if (!setup.agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, setup.agent.c_str());

  // Only the caller's headers go out: none that libcurl would add by itself.
  curl_slist_free_all(headers_list_);
  headers_list_ = nullptr;
  std::vector<std::string> headers = setup.headers;
  // A name with nothing after its colon tells libcurl to leave that header out. Headers the caller
  // set under these names are kept.
  for (const char* own : {"Accept:", "Expect:", "Content-Type:"}) {
    if (!HasHeader(headers, own)) headers.push_back(own);
  }
  for (const std::string& h : headers) headers_list_ = curl_slist_append(headers_list_, h.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_list_);

  if (method == "GET") {
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
  } else {
    if (method == "POST") {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    } else {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    // An empty POST comes here too, so its size is given as 0; without post fields libcurl would
    // ask a read callback for the body. For other methods the custom request name set above stays
    // in force.
    if (method == "POST" || !body.empty()) {
      // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise the
      // body would end at its first zero byte.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, upload_size_);
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
  // Set only after the add succeeded, so Abort does not remove a handle that was not added.
  attached_ = true;
  Touch();
  return 0;
}

namespace {

std::atomic<int> g_blocked_calls{0};

// Counts a call as blocked from its first wait for the server until it
// leaves Pump.
class BlockedCall {
 public:
  BlockedCall() = default;
  // Runs on each way out of Pump, so errors and timeouts also lower the count.
  ~BlockedCall() {
    if (counted_) --g_blocked_calls;
  }
  BlockedCall(const BlockedCall&) = delete;
  BlockedCall& operator=(const BlockedCall&) = delete;
  // Called on each round of the loop; counted_ makes one call count once however often it waits.
  void Waits() {
    if (!counted_) ++g_blocked_calls;
    counted_ = true;
  }

 private:
  bool counted_ = false;
};

}  // namespace

int HttpTransfer::BlockedCalls() { return g_blocked_calls.load(); }

// Drives the transfer on the calling thread until ready() holds, the transfer ends, the caller
// cancels or the line stays idle too long. A return of 0 does not prove that ready() holds, as the
// transfer may have ended first, so callers check done_ or their own condition. Data already
// buffered satisfies ready() without touching the network.
DWORD HttpTransfer::Pump(const TransferControl& control, const std::function<bool()>& ready) {
  BlockedCall blocked;
  for (;;) {
    if (control.cancelled->load()) return ERROR_INTERNET_OPERATION_CANCELLED;
    if (ready() || done_) return 0;
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) return ERROR_INTERNET_INTERNAL_ERROR;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    if (ready() || done_) continue;
    // The send timeout applies while request body is left to send and no answer has come; an early
    // answer switches to the receive timeout. Both are asked for on each round, so a changed value
    // takes effect during a wait.
    int64_t limit = uploaded_ < upload_size_ && !headers_complete_ ? control.send_timeout_ms()
                                                                    : control.receive_timeout_ms();
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                      last_activity_).count();
    // The limit is on time without progress, not on the whole transfer. With a limit of 30000 and
    // 29500 ms idle, the next wait is 500 ms; with 0 ms idle it is capped at 1000.
    if (idle >= limit) return ERROR_INTERNET_TIMEOUT;
    int wait = static_cast<int>(std::min<int64_t>(limit - idle, kMaxPollMs));
    blocked.Waits();
    curl_multi_poll(multi_, nullptr, 0, wait, nullptr);
  }
}

// Call this before Abort, since the certificate case reads its detail from the easy handle.
// CURLE_OK counts as an error here because Send asks only when the transfer ended without complete
// headers.
DWORD HttpTransfer::CurlError() const {
  switch (result_) {
    case CURLE_OK:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_PARTIAL_FILE:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_SSL_CONNECT_ERROR:
      return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      if (easy_ != nullptr) curl_easy_getinfo(easy_, CURLINFO_SSL_VERIFYRESULT, &verify);
      // OpenSSL's "not yet valid" and "expired"; 0 is libcurl's own name check.
      if (verify == 9 || verify == 10) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      if (verify == 0) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      return ERROR_INTERNET_INVALID_CA;
    }
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Runs one StartHop and Pump per request and returns once the final headers are in, leaving the
// body to Read. URL, method and body are copies because a redirect may change them. A redirect
// status without a Location, or with following turned off, is handed to the caller as the answer.
DWORD HttpTransfer::Send(const TransferSetup& setup, const TransferControl& control) {
  std::string url = setup.url;
  std::string method = setup.method;
  std::string body = setup.body;
  for (int hops = 0;; ++hops) {
    DWORD e = StartHop(url, method, body, setup);
    if (e == 0) e = Pump(control, [this] { return headers_complete_; });
    if (e == 0 && !headers_complete_) e = CurlError();
    if (e) {
      Abort();
      // Makes a later Read fail with ERROR_INTERNET_INCORRECT_HANDLE_STATE instead of reading from
      // a failed request.
      headers_complete_ = false;
      return e;
    }
    std::string location = HeaderValue(header_lines_, "Location:");
    if (!setup.follow_redirects || !IsRedirect(status_) || location.empty()) return 0;
    std::string next;
    UrlTarget from, to;
    // hops counts the redirects already followed: requests run with hops 0 to 5, and a redirect in
    // answer to the sixth fails.
    if (hops == kMaxRedirects || !ResolveLocation(url, location, &next) || !ParseTarget(url, &from) ||
        !ParseTarget(next, &to)) {
      e = ERROR_HTTP_REDIRECT_FAILED;
    } else if (from.scheme == "https" && to.scheme == "http") {
      // Only the step from https down to http is refused; http to https goes on.
      e = ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
    }
    if (e) {
      Abort();
      headers_complete_ = false;
      return e;
    }
    // 303, and 301/302 after a POST, continue as a GET, as browsers do.
    if (status_ == 303 || ((status_ == 301 || status_ == 302) && method == "POST")) {
      method = "GET";
      // StartHop takes upload_size_ from the body, so a leftover body would make Pump apply the
      // send timeout to a GET. 307 and 308 keep both method and body.
      body.clear();
    }
    url = next;
  }
}

// Waits until want bytes are there or the transfer ends, so a short count comes only at the end or
// before an error. Returning 0 with *got 0 means the end of the body, if want was not 0.
DWORD HttpTransfer::Read(void* buffer, size_t want, size_t* got, const TransferControl& control) {
  *got = 0;
  if (!headers_complete_) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  if (failure_ == 0) {
    DWORD e = Pump(control, [this, want] { return Available() >= want; });
    // Cancelling returns at once, even with unread bytes in the buffer.
    if (e == ERROR_INTERNET_OPERATION_CANCELLED) {
      Abort();
      return e;
    }
    if (e == 0 && done_ && result_ != CURLE_OK) e = CurlError();
    if (e) {
      Abort();
      // Kept so that bytes received before the failure go out first. If 40 of 100 wanted bytes
      // arrive before a reset, this call returns 0 with 40 bytes and the next one returns the
      // error.
      failure_ = e;
    }
  }
  if (Available() == 0) return failure_;
  size_t n = std::min(want, Available());
  std::memcpy(buffer, body_.data() + body_pos_, n);
  body_pos_ += n;
  *got = n;
  return 0;
}
