// The internet library: session, server and request handles over libcurl,
// registered as the built-in module "wininet".
#include "wininet.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/wininet/http_transfer.h"
#include "wince/wininet/url_split.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

constexpr int64_t kDefaultTimeoutMs = 60000;
// Marks a level that has no time-out of its own. Options arrive as a DWORD and are stored in 64
// bits, so no value a caller sets can be mistaken for it; 0xFFFFFFFF stays 4294967295.
constexpr int64_t kUnset = -1;

enum class HandleKind { kSession, kConnect, kRequest };

// One type serves all three kinds of handle, with the fields of the other kinds left at their
// defaults. The plain fields are filled before AddHandle publishes the object and only read
// afterwards, which is why they need no lock; the atomics may change at any time from other
// threads.
struct InternetHandle {
  HandleKind kind;
  // Owning the parent keeps the whole chain up to the session alive after the parent's own handle
  // is closed, so walks through raw parent pointers stay valid while the child exists.
  std::shared_ptr<InternetHandle> parent;
  std::atomic<bool> cancelled{false};
  std::atomic<int64_t> send_timeout{kUnset};
  std::atomic<int64_t> receive_timeout{kUnset};
  // Session.
  std::string agent;
  std::string proxy;
  // Server.
  std::string host;
  INTERNET_PORT port = 0;
  // Request.
  std::string url;
  std::string method;
  bool follow_redirects = true;
  // It is held for the whole of a blocking send or read, so a query on the same request waits for
  // that call too. InternetCloseHandle must not take it, since it would then wait for the very
  // call it has to end.
  std::mutex call_mutex;  // one blocking call at a time on the transfer
  std::unique_ptr<HttpTransfer> transfer;
};

// Process-wide time-outs, set through InternetSetOptionW with a null handle and consulted after
// the request and its parents.
std::atomic<int64_t> g_send_timeout{kUnset};
std::atomic<int64_t> g_receive_timeout{kUnset};

// Guards the table and g_next_handle, and makes closing and listing exclude each other. It is
// released before a send or read starts, so a blocked call never keeps another thread from closing
// a handle.
std::mutex g_table_mutex;
// The map lives on the heap and is not deleted here, so it is still usable while static objects
// are being destroyed at exit.
std::map<uintptr_t, std::shared_ptr<InternetHandle>>* g_table = new std::map<uintptr_t, std::shared_ptr<InternetHandle>>();
// Handle values are never reused, so a stale value can only fail.
uintptr_t g_next_handle = 0xC0DE0000;

// Lists the handle, or fails with ERROR_INTERNET_OPERATION_CANCELLED when a
// handle above it was closed meanwhile (its parent may have been looked up
// just before that close). Closing marks what is listed under the same lock,
// so a new handle is either seen by the close or refused here: nothing below
// a closed handle can start blocking afterwards.
HINTERNET AddHandle(const std::shared_ptr<InternetHandle>& handle) {
  std::lock_guard<std::mutex> lock(g_table_mutex);
  // The walk starts at the parent, so a session, which has none, cannot be refused here.
  for (const InternetHandle* h = handle->parent.get(); h != nullptr; h = h->parent.get()) {
    if (h->cancelled.load()) {
      SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
      return nullptr;
    }
  }
  // The step comes before the use, so the first handle given out is 0xC0DE0004 and the next
  // 0xC0DE0008.
  g_next_handle += 4;
  (*g_table)[g_next_handle] = handle;
  return reinterpret_cast<HINTERNET>(g_next_handle);
}

// The open handle of that kind, or null with the error set.
std::shared_ptr<InternetHandle> FindHandle(HINTERNET value, HandleKind kind) {
  // The returned reference keeps the object alive for the caller's whole call, even if another
  // thread closes the handle and drops it from the table meanwhile.
  std::shared_ptr<InternetHandle> handle;
  {
    std::lock_guard<std::mutex> lock(g_table_mutex);
    auto it = g_table->find(reinterpret_cast<uintptr_t>(value));
    if (it != g_table->end()) handle = it->second;
  }
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if (handle->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    handle.reset();
  }
  return handle;
}

// A handle counts as below itself. InternetCloseHandle has already taken the closed one out of the
// table, so there only its descendants match.
bool IsBelow(const InternetHandle* handle, const InternetHandle* ancestor) {
  for (; handle != nullptr; handle = handle->parent.get()) {
    if (handle == ancestor) return true;
  }
  return false;
}

// The nearest setting wins: the request's own, then each parent's up to the session, then the
// process value, then 60000 ms. With 5000 on the session and nothing on the request or server, the
// result is 5000. Zero is a real setting and ends the walk.
int64_t Timeout(const InternetHandle* handle, std::atomic<int64_t> InternetHandle::*field,
                const std::atomic<int64_t>& process_value) {
  for (; handle != nullptr; handle = handle->parent.get()) {
    int64_t v = (handle->*field).load();
    if (v != kUnset) return v;
  }
  int64_t v = process_value.load();
  return v == kUnset ? kDefaultTimeoutMs : v;
}

// The control holds a raw pointer to the request, so the caller must keep a reference until the
// transfer call returns. The time-outs are functions rather than numbers, so each evaluation picks
// up an option changed while the call blocks.
TransferControl ControlOf(const InternetHandle* request) {
  return {&request->cancelled,
          [request] { return Timeout(request, &InternetHandle::send_timeout, g_send_timeout); },
          [request] { return Timeout(request, &InternetHandle::receive_timeout, g_receive_timeout); }};
}

// Climbs to the root, which works both for a request under a server and for one that
// InternetOpenUrlW put directly under the session.
const InternetHandle& SessionOf(const InternetHandle& handle) {
  const InternetHandle* h = &handle;
  while (h->parent) h = h->parent.get();
  return *h;
}

std::string TextOf(LPCWSTR text) { return text == nullptr ? std::string() : WinceToUtf8(text); }

// "Name: value" lines of a CRLF-separated header text.
std::vector<std::string> SplitHeaders(LPCWSTR headers, DWORD length) {
  std::vector<std::string> lines;
  if (headers == nullptr) return lines;
  // A length of -1 means the text ends at its terminator; otherwise exactly that many characters
  // are converted.
  std::string text = length == static_cast<DWORD>(-1) ? WinceToUtf8(headers)
                                                       : WinceToUtf8(headers, static_cast<int>(length));
  size_t start = 0;
  while (start < text.size()) {
    // Either character ends a line and empty pieces are dropped, so CRLF needs no special case. In
    // "A: 1\r\nB: 2" the first line ends at 4, the piece at 5 is empty, and the second line starts
    // at 6.
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Lets a BOOL function set the error and return in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Runs the request's exchange; on success the last error is cleared, so that
// a caller testing GetLastError after a good send sees no stale error.
BOOL SendOn(InternetHandle* request, std::vector<std::string> headers, std::string body) {
  const InternetHandle& session = SessionOf(*request);
  TransferSetup setup;
  setup.url = request->url;
  setup.method = request->method;
  setup.headers = std::move(headers);
  setup.body = std::move(body);
  setup.agent = session.agent;
  setup.proxy = session.proxy;
  setup.follow_redirects = request->follow_redirects;
  // Taken only once the setup is built, and held until Send returns. The agent and proxy come from
  // the session, while the redirect choice belongs to the request.
  std::lock_guard<std::mutex> lock(request->call_mutex);
  DWORD e = request->transfer->Send(setup, ControlOf(request));
  if (e) return Fail(e);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The caller still has to fill in the URL, method and redirect choice and then call AddHandle. The
// transfer is created here because a close on another thread may call Wake on it as soon as the
// request is listed.
std::shared_ptr<InternetHandle> NewRequest(const std::shared_ptr<InternetHandle>& parent) {
  auto request = std::make_shared<InternetHandle>();
  request->kind = HandleKind::kRequest;
  request->parent = parent;
  request->transfer = std::make_unique<HttpTransfer>();
  return request;
}

// The value of the nth header of that name, if any.
bool FindHeader(const std::vector<std::string>& lines, const char* name, DWORD index, std::string* value) {
  size_t n = std::strlen(name);
  DWORD seen = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The length is tested first so that line[n] exists. Requiring the colon right after the name
    // keeps "Content-Type" from matching "Content-Type-X: a", and the comparison ignores case as
    // HTTP header names do.
    if (line.size() <= n || line[n] != ':' || strncasecmp(line.c_str(), name, n) != 0) continue;
    // Counts matches from zero: for index 1 the first match compares 0 and is skipped, and the
    // second compares 1 and is returned.
    if (seen++ != index) continue;
    size_t b = n + 1;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    size_t e = line.size();
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    *value = line.substr(b, e - b);
    return true;
  }
  return false;
}

// The text a query asks for; 0 or the error.
DWORD QueryText(const HttpTransfer& transfer, DWORD query, DWORD index, std::string* text) {
  const std::vector<std::string>& lines = transfer.header_lines();
  switch (query) {
    // The status and the raw headers are there once: only index 0 names them.
    case HTTP_QUERY_STATUS_CODE:
      if (index != 0) return ERROR_HTTP_HEADER_NOT_FOUND;
      *text = std::to_string(transfer.status());
      return 0;
    case HTTP_QUERY_RAW_HEADERS_CRLF:
      if (index != 0) return ERROR_HTTP_HEADER_NOT_FOUND;
      text->clear();
      // The stored lines carry no line ends, so each gets its CRLF back, and one more closes the
      // block with an empty line.
      for (const std::string& line : lines) *text += line + "\r\n";
      *text += "\r\n";
      return 0;
    case HTTP_QUERY_CONTENT_TYPE:
      return FindHeader(lines, "Content-Type", index, text) ? 0 : ERROR_HTTP_HEADER_NOT_FOUND;
    case HTTP_QUERY_CONTENT_LENGTH:
      return FindHeader(lines, "Content-Length", index, text) ? 0 : ERROR_HTTP_HEADER_NOT_FOUND;
    case HTTP_QUERY_LOCATION:
      return FindHeader(lines, "Location", index, text) ? 0 : ERROR_HTTP_HEADER_NOT_FOUND;
    default:
      return ERROR_HTTP_INVALID_QUERY_REQUEST;
  }
}

// One component of InternetCrackUrlW: a pointer into the URL or a copy.
DWORD GiveComponent(const std::u16string& url, const WCHAR* url_text, UrlSpan span, LPWSTR* pointer,
                    DWORD* length) {
  // A length of zero on entry means the caller does not want this component, and nothing is
  // written for it.
  if (*length == 0) return 0;
  // The pointer goes into the caller's own URL, not the local copy, which is gone after the call.
  // The component is not terminated there, so the caller has to use the length.
  if (*pointer == nullptr) {
    *pointer = const_cast<LPWSTR>(url_text + span.start);
    *length = static_cast<DWORD>(span.length);
    return 0;
  }
  // The terminator needs room too: a host of 7 characters needs a length of 8. A short buffer
  // reports 8 back, while success reports 7.
  if (*length < span.length + 1) {
    *length = static_cast<DWORD>(span.length + 1);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  std::copy(url.begin() + static_cast<std::ptrdiff_t>(span.start),
            url.begin() + static_cast<std::ptrdiff_t>(span.start + span.length), *pointer);
  (*pointer)[span.length] = u'\0';
  *length = static_cast<DWORD>(span.length);
  return 0;
}

}  // namespace

extern "C" HINTERNET InternetOpenW(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR, DWORD) {
  DWORD e = WinceFaultHit("InternetOpenW");
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  auto session = std::make_shared<InternetHandle>();
  session->kind = HandleKind::kSession;
  session->agent = TextOf(agent);
  if (access_type == INTERNET_OPEN_TYPE_PROXY) {
    session->proxy = TextOf(proxy);
    // A proxy session without a proxy name is refused, because an empty proxy means a direct
    // connection to the transfer.
    if (session->proxy.empty()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else if (access_type != INTERNET_OPEN_TYPE_DIRECT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return AddHandle(session);
}

extern "C" HINTERNET InternetConnectW(HINTERNET session_value, LPCWSTR server, INTERNET_PORT port, LPCWSTR,
                                      LPCWSTR, DWORD service, DWORD, DWORD_PTR) {
  DWORD e = WinceFaultHit("InternetConnectW");
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  std::shared_ptr<InternetHandle> session = FindHandle(session_value, HandleKind::kSession);
  if (!session) return nullptr;
  if (server == nullptr || server[0] == u'\0' || service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connect = std::make_shared<InternetHandle>();
  connect->kind = HandleKind::kConnect;
  connect->parent = session;
  connect->host = WinceToUtf8(server);
  // The port is stored as given, even when it is the "no port" value, because the default depends
  // on the secure flag that only HttpOpenRequestW sees.
  connect->port = port;
  HINTERNET value = AddHandle(connect);
  if (value != nullptr) SetLastError(ERROR_SUCCESS);
  return value;
}

extern "C" HINTERNET HttpOpenRequestW(HINTERNET connect_value, LPCWSTR verb, LPCWSTR object, LPCWSTR, LPCWSTR,
                                      LPCWSTR*, DWORD flags, DWORD_PTR) {
  DWORD e = WinceFaultHit("HttpOpenRequestW");
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  std::shared_ptr<InternetHandle> connect = FindHandle(connect_value, HandleKind::kConnect);
  if (!connect) return nullptr;
  auto request = NewRequest(connect);
  bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  INTERNET_PORT port = connect->port;
  if (port == INTERNET_INVALID_PORT_NUMBER) port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::string path = object == nullptr || object[0] == u'\0' ? "/" : WinceToUtf8(object);
  // An object such as "a/b" becomes "/a/b"; without the slash it would run into the port number in
  // the URL built next.
  if (path[0] != '/') path.insert(0, "/");
  request->url = (secure ? "https://" : "http://") + connect->host + ":" + std::to_string(port) + path;
  request->method = verb == nullptr || verb[0] == u'\0' ? "GET" : WinceToUtf8(verb);
  request->follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  HINTERNET value = AddHandle(request);
  if (value != nullptr) SetLastError(ERROR_SUCCESS);
  return value;
}

extern "C" BOOL HttpSendRequestW(HINTERNET request_value, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                                 DWORD optional_length) {
  DWORD e = WinceFaultHit("HttpSendRequestW");
  if (e) return Fail(e);
  std::shared_ptr<InternetHandle> request = FindHandle(request_value, HandleKind::kRequest);
  if (!request) return FALSE;
  std::string body;
  // The body is copied by length, so it may contain zero bytes, and the caller's buffer is not
  // needed by the transfer itself.
  if (optional != nullptr) body.assign(static_cast<const char*>(optional), optional_length);
  return SendOn(request.get(), SplitHeaders(headers, headers_length), std::move(body));
}

extern "C" HINTERNET InternetOpenUrlW(HINTERNET session_value, LPCWSTR url, LPCWSTR headers, DWORD headers_length,
                                      DWORD flags, DWORD_PTR) {
  DWORD e = WinceFaultHit("InternetOpenUrlW");
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  std::shared_ptr<InternetHandle> session = FindHandle(session_value, HandleKind::kSession);
  if (!session) return nullptr;
  if (url == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string text(url);
  UrlSplit split;
  e = SplitUrl(text, &split);
  if (e == 0 && split.scheme_kind == INTERNET_SCHEME_UNKNOWN) e = ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  auto request = NewRequest(session);
  request->url = WinceToUtf8(url);
  request->method = "GET";
  request->follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  // Listed before it blocks, so that closing the session cancels it.
  HINTERNET value = AddHandle(request);
  if (value == nullptr) return nullptr;
  if (SendOn(request.get(), SplitHeaders(headers, headers_length), std::string())) return value;
  // The error is saved before the handle is taken back out of the table and set again afterwards,
  // so the caller sees why the send failed.
  e = GetLastError();
  {
    // The caller never receives this handle and so could not close it; left in the table, the
    // request would stay there for good. The local reference keeps the object alive until return.
    std::lock_guard<std::mutex> lock(g_table_mutex);
    g_table->erase(reinterpret_cast<uintptr_t>(value));
  }
  SetLastError(e);
  return nullptr;
}

extern "C" BOOL InternetReadFile(HINTERNET file_value, LPVOID buffer, DWORD to_read, LPDWORD read) {
  DWORD e = WinceFaultHit("InternetReadFile");
  if (e) return Fail(e);
  std::shared_ptr<InternetHandle> request = FindHandle(file_value, HandleKind::kRequest);
  if (!request) return FALSE;
  // A null buffer is accepted when no bytes are asked for, but the count is required.
  if (read == nullptr || (buffer == nullptr && to_read > 0)) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  std::lock_guard<std::mutex> lock(request->call_mutex);
  size_t got = 0;
  e = request->transfer->Read(buffer, to_read, &got, ControlOf(request.get()));
  if (e) return Fail(e);
  *read = static_cast<DWORD>(got);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL HttpQueryInfoW(HINTERNET request_value, DWORD info_level, LPVOID buffer, LPDWORD length,
                               LPDWORD index) {
  DWORD e = WinceFaultHit("HttpQueryInfoW");
  if (e) return Fail(e);
  std::shared_ptr<InternetHandle> request = FindHandle(request_value, HandleKind::kRequest);
  if (!request) return FALSE;
  if (length == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(request->call_mutex);
  const HttpTransfer& transfer = *request->transfer;
  // Queries need the final response's headers, so this fails until a send has received them. It is
  // tested under the call lock, since a send on another thread may be changing the response.
  if (!transfer.has_response()) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  bool as_number = (info_level & HTTP_QUERY_FLAG_NUMBER) != 0;
  // The number flag only chooses the output form, so it is removed before the rest is matched as a
  // query.
  DWORD query = info_level & ~static_cast<DWORD>(HTTP_QUERY_FLAG_NUMBER);
  std::string text;
  e = QueryText(transfer, query, index == nullptr ? 0 : *index, &text);
  if (e) return Fail(e);
  if (as_number) {
    // Only plain digits pass, so a sign, a space or an empty value is an invalid header. The
    // parsing below relies on this.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      return Fail(ERROR_HTTP_INVALID_HEADER);
    }
    // A value beyond a DWORD cannot be given as one; cut to 32 bits it would
    // pass a caller's length check, so the query fails instead.
    uint64_t wide_number = 0;
    for (char c : text) {
      wide_number = wide_number * 10 + static_cast<uint64_t>(c - '0');
      // Testing at every digit also keeps the 64-bit sum from wrapping. 4294967295 still passes
      // and 4294967296 fails.
      if (wide_number > 0xFFFFFFFFu) return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
    }
    if (buffer == nullptr || *length < sizeof(DWORD)) {
      *length = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD number = static_cast<DWORD>(wide_number);
    std::memcpy(buffer, &number, sizeof number);
    *length = sizeof(DWORD);
  } else {
    std::u16string wide = WinceToUtf16(text);
    // Lengths here are in bytes. The status "200" needs 8 with its terminator: a short buffer is
    // told 8, and a successful call reports 6.
    DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(WCHAR));
    if (buffer == nullptr || *length < needed) {
      *length = needed;
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *length = needed - sizeof(WCHAR);
  }
  // The index moves on only after success, so a caller can repeat the query to walk headers of the
  // same name, or retry the same one with a larger buffer.
  if (index != nullptr) ++*index;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL InternetCrackUrlW(LPCWSTR url, DWORD url_length, DWORD flags, LPURL_COMPONENTSW components) {
  DWORD e = WinceFaultHit("InternetCrackUrlW");
  if (e) return Fail(e);
  if (url == nullptr || components == nullptr || components->dwStructSize != sizeof(URL_COMPONENTSW) ||
      flags != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // A length of zero means the URL ends at its terminator; otherwise exactly that many characters
  // are taken.
  std::u16string text = url_length == 0 ? std::u16string(url) : std::u16string(url, url_length);
  UrlSplit split;
  e = SplitUrl(text, &split);
  if (e) return Fail(e);
  // Without a place for the extra information the path keeps it.
  UrlSpan path = split.path;
  if (components->dwExtraInfoLength == 0) path.length += split.extra.length;
  components->nScheme = split.scheme_kind;
  components->nPort = split.port;
  // Pairs each span with the caller's fields for it. The path uses the local span, which may have
  // been lengthened above.
  struct {
    UrlSpan span;
    LPWSTR* pointer;
    DWORD* length;
  } parts[] = {
      {split.scheme, &components->lpszScheme, &components->dwSchemeLength},
      {split.host, &components->lpszHostName, &components->dwHostNameLength},
      {split.user, &components->lpszUserName, &components->dwUserNameLength},
      {split.password, &components->lpszPassword, &components->dwPasswordLength},
      {path, &components->lpszUrlPath, &components->dwUrlPathLength},
      {split.extra, &components->lpszExtraInfo, &components->dwExtraInfoLength},
  };
  DWORD result = 0;
  // The loop goes on after a failure, so one call tells the caller the needed length of every
  // buffer that was too short.
  for (auto& part : parts) {
    DWORD part_error = GiveComponent(text, url, part.span, part.pointer, part.length);
    if (part_error) result = part_error;
  }
  if (result) return Fail(result);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL InternetSetOptionW(HINTERNET handle_value, DWORD option, LPVOID buffer, DWORD length) {
  DWORD e = WinceFaultHit("InternetSetOptionW");
  if (e) return Fail(e);
  if (option != INTERNET_OPTION_DATA_SEND_TIMEOUT && option != INTERNET_OPTION_DATA_RECEIVE_TIMEOUT) {
    return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
  if (buffer == nullptr || length < sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
  DWORD ms = 0;
  // Copied bytewise, so the caller's buffer need not be aligned for a DWORD.
  std::memcpy(&ms, buffer, sizeof ms);
  bool send = option == INTERNET_OPTION_DATA_SEND_TIMEOUT;
  if (handle_value == nullptr) {
    (send ? g_send_timeout : g_receive_timeout).store(ms);
  } else {
    std::shared_ptr<InternetHandle> handle;
    {
      // Looked up directly rather than through FindHandle, because a time-out may be set on a
      // handle of any kind and that function insists on one.
      std::lock_guard<std::mutex> lock(g_table_mutex);
      auto it = g_table->find(reinterpret_cast<uintptr_t>(handle_value));
      if (it != g_table->end()) handle = it->second;
    }
    if (!handle) return Fail(ERROR_INVALID_HANDLE);
    (send ? handle->send_timeout : handle->receive_timeout).store(ms);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

extern "C" BOOL InternetCloseHandle(HINTERNET handle_value) {
  DWORD e = WinceFaultHit("InternetCloseHandle");
  if (e) return Fail(e);
  // Held to the end, so no handle can be added below the closing one between marking and return.
  // The object itself lives on until the last reference to it goes, which may be a child's or a
  // running call's.
  std::lock_guard<std::mutex> lock(g_table_mutex);
  auto it = g_table->find(reinterpret_cast<uintptr_t>(handle_value));
  if (it == g_table->end()) return Fail(ERROR_INVALID_HANDLE);
  std::shared_ptr<InternetHandle> closing = it->second;
  g_table->erase(it);
  // Whatever blocks on this handle or below it returns now; the handles below
  // stay listed so that their owners can close them.
  closing->cancelled.store(true);
  // The flag is set before the wake-up, here and in the loop, so that a call that wakes finds
  // itself cancelled. In the other order it could look too early and go back to waiting.
  if (closing->transfer) closing->transfer->Wake();
  for (auto& entry : *g_table) {
    InternetHandle* h = entry.second.get();
    if (!IsBelow(h, closing.get())) continue;
    h->cancelled.store(true);
    if (h->transfer) h->transfer->Wake();
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {
const WinceExport kExports[] = {
    {"InternetOpenW", 0, reinterpret_cast<void*>(&InternetOpenW)},
    {"InternetConnectW", 0, reinterpret_cast<void*>(&InternetConnectW)},
    {"HttpOpenRequestW", 0, reinterpret_cast<void*>(&HttpOpenRequestW)},
    {"HttpSendRequestW", 0, reinterpret_cast<void*>(&HttpSendRequestW)},
    {"InternetOpenUrlW", 0, reinterpret_cast<void*>(&InternetOpenUrlW)},
    {"InternetReadFile", 0, reinterpret_cast<void*>(&InternetReadFile)},
    {"HttpQueryInfoW", 0, reinterpret_cast<void*>(&HttpQueryInfoW)},
    {"InternetCrackUrlW", 0, reinterpret_cast<void*>(&InternetCrackUrlW)},
    {"InternetSetOptionW", 0, reinterpret_cast<void*>(&InternetSetOptionW)},
    {"InternetCloseHandle", 0, reinterpret_cast<void*>(&InternetCloseHandle)},
};
// The constructor of the static object registers the module during static initialization, with no
// explicit call. It stands after kExports because objects in one source file are initialized in
// the order they are defined.
struct Register {
  Register() { WinceRegisterBuiltinModule("wininet", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
