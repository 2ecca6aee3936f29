// One HTTP request over WinInet: the worker thread that connects, sends and
// reads, and the deliveries that hand the response to the UI thread.
#include "common/net/http/winm/public/winmhttprequest.h"

#include <algorithm>

#include "common/base/public/logging.h"
#include "common/concurrent/winm/public/winmlocks.h"
#include "common/net/http/winm/internal/mutexlock.h"
#include "common/net/http/winm/public/winmhttpfactory.h"

namespace {

// Given to WinInet on the null handle in OpenSession, so it becomes the process's default and not
// a setting of one request.
constexpr DWORD kTransferTimeoutMs = 60000;

// Answers are never cached and the connection is kept. The first send sees a
// redirect itself (to note its target); the resend lets WinInet follow it.
DWORD RequestFlags(bool https, bool resend) {
  DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
  if (!resend) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  if (https) flags |= INTERNET_FLAG_SECURE;
  return flags;
}

// Other 3xx answers, such as 304, are not sent again. They count as final, and ReadBody fails them
// because they lie outside 200 to 299.
bool IsRedirect(int32_t status) { return status == 301 || status == 302 || status == 303 || status == 307; }

// The request could not reach its server: the data connection is suspect.
bool IsUnreachable(DWORD error) {
  // A time-out (12002) is not among these, so it fails the request but leaves the data connection
  // up.
  return error == ERROR_INTERNET_CANNOT_CONNECT || error == ERROR_INTERNET_NAME_NOT_RESOLVED;
}

int32_t AsInt(DWORD value) { return static_cast<int32_t>(value); }

}  // namespace

// Both events are manual-reset, so testing them does not use up the signal. released_ starts unset
// and run_ starts set, so a request is not paused at first. The body, response and info stay the
// caller's and must outlive the request, since both threads work through these pointers.
WinmHttpRequest::WinmHttpRequest(WinmHttpFactory* factory, const GString& url, const GVector<uint8_t>* body,
                                 GVector<uint8_t>* response, HttpResponseInfo* info, bool streaming)
    : factory_(factory), library_(factory->library()), runner_(factory->runner()),
      released_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), run_(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
      worker_(this, 0), lock_(NewMutex()), url_(url), body_(body), response_(response), streaming_(streaming),
      info_(info) {}

// The order matters: released_ is set first, then the session handle is closed so that a blocked
// WinInet call returns, and then the worker is joined. Joining first could wait for a whole
// time-out.
WinmHttpRequest::~WinmHttpRequest() {
  if (worker_started_) {
    // Set before the lock is taken. OpenSession tests released_ under the same lock, so it either
    // opens nothing or has already stored a handle that is closed below.
    SetEvent(released_);
    {
      // Closing the internet handle ends a blocking call of the worker; the
      // worker unregisters it.
      MutexLock lock(lock_);
      if (internet_ != nullptr && !internet_closed_) {
        library_->internet_close_handle(internet_);
        internet_closed_ = true;
      }
    }
    worker_.Join();
  }
  // Done after the join, because the worker can post until it ends; a task left behind would run
  // on a deleted request.
  runner_->RemoveTasksOf(this);
  KDEXPECT(internet_ == nullptr && internet_connect_ == nullptr && file_internet_ == nullptr);
  delete header_iterator_;
  delete lock_;
  ::CloseHandle(released_);
  ::CloseHandle(run_);
}

// The user agent is fetched before the worker starts, because OpenSession reads it on that thread.
// If no thread can be made, the failure is stored and posted as the worker would do it, and Run()
// reports it to the listener.
void WinmHttpRequest::Start(HttpRequestListener* listener) {
  listener_ = listener;
  user_agent_ = factory_->user_agent();
  worker_started_ = worker_.Start();
  if (worker_started_) return;
  DWORD error = GetLastError();
  {
    MutexLock lock(lock_);
    failure_never_connected_ = !factory_->ever_connected();
    failure_kind_ = kHttpErrorNone;
    failure_message_ = GString::Format("threadError [%d]", AsInt(error));
    success_ = false;
    finished_ = true;
  }
  runner_->Post(this);
}

// A listener may call this from inside OnData, so Run() touches no member once it has called the
// listener.
void WinmHttpRequest::Release() { delete this; }

// Builds one block with CRLF between the headers and none at the end, such as "A: 1\r\nB: 2". Call
// it before Start, as the worker reads the block without a lock.
void WinmHttpRequest::AddHeader(const GString& name, const GString& value) {
  if (!headers_.IsEmpty()) headers_.AppendUtf8("\r\n");
  // The user agent is the factory's.
  KDEXPECT(name.CompareIgnoreCase(GString::FromUtf8("User-Agent")) != 0);
  headers_.Append(name);
  headers_.AppendUtf8(": ");
  headers_.Append(value);
}

GString WinmHttpRequest::GetRedirectLocation() const { return info_->redirect_target; }

// Null until ReadHeaders has stored the raw text and set headers_read_. The iterator is made on
// the first call, belongs to the request and is handed out again later, so it keeps its position
// and a new pass needs Reset.
HttpHeaderIterator* WinmHttpRequest::GetResponseHeaders() {
  if (!headers_read_.load()) return nullptr;
  if (header_iterator_ == nullptr) {
    GVector<uint8_t> utf8;
    GString::FromWideVector(raw_headers_).ToUtf8(&utf8);
    header_iterator_ = new HttpHeaderIterator(utf8);
  }
  return header_iterator_;
}

// The worker looks at run_ before each read of the body. A pause therefore does not hold back the
// sending, the headers, a read already begun or chunks already posted.
void WinmHttpRequest::Pause() { ResetEvent(run_); }

void WinmHttpRequest::Resume() { SetEvent(run_); }

bool WinmHttpRequest::IsPaused() const { return WaitForSingleObject(run_, 0) == WAIT_TIMEOUT; }

bool WinmHttpRequest::Released() const { return WaitForSingleObject(released_, 0) == WAIT_OBJECT_0; }

void WinmHttpRequest::Run(int32_t) {
  info_->error_message = GString();
  info_->status_code = 0;
  info_->content_type = GVector<uint8_t>();
  info_->redirect_target = GString();
  if (!OpenSession()) return;
  int32_t status = 0;
  DWORD error = 0;
  // After a reported failure the handles are closed already and this does nothing. It matters when
  // the request was released between steps, where ProcessRequest returns false without reporting.
  if (!Send(&status, &error)) {
    CloseInternetHandles();
    return;
  }
  DWORD length = 0;
  if (!ReadHeaders(status, error, &length)) return;
  ReadBody(status, length);
}

bool WinmHttpRequest::OpenSession() {
  if (!factory_->AwaitConnection(released_)) {
    Fail(!factory_->ever_connected(), kHttpErrorNone, GString::Format("connectError [%d]", AsInt(GetLastError())));
    return false;
  }
  GString proxy = factory_->proxy();
  DWORD access = proxy.IsEmpty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY;
  bool opened = false;
  {
    MutexLock lock(lock_);
    if (Released()) return false;
    if (library_->internet_open != nullptr) {
      internet_ = library_->internet_open(user_agent_.GetWideString(), access,
                                          proxy.IsEmpty() ? nullptr : proxy.GetWideString(), nullptr, 0);
    }
    // Still under the lock, since a refused handle is closed and set to null while the destructor
    // may be looking at it.
    opened = Register(&internet_);
  }
  // A handle that could not be opened is reported like one that could not
  // be registered, so that the listener always hears the outcome.
  if (!opened) {
    Fail(!factory_->ever_connected(), kHttpErrorHandle, GString::FromUtf8("internet_"));
    return false;
  }
  DWORD timeout = kTransferTimeoutMs;
  library_->internet_set_option(nullptr, INTERNET_OPTION_DATA_SEND_TIMEOUT, &timeout, sizeof timeout);
  library_->internet_set_option(nullptr, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  return true;
}

// False means that the outcome was reported or the request released. True with status 0 means that
// no answer came, and *error tells why. A 302 leads to a second send, whose status is then final.
bool WinmHttpRequest::Send(int32_t* status, DWORD* error) {
  if (!ProcessRequest(false, 0)) return false;
  *error = last_error_;
  *status = AsInt(QueryNumber(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER));
  if (!IsRedirect(*status)) return true;
  LogDebug("Redirect: re-sending request with auto-redirect");
  // Read before the resend, because ProcessRequest closes the handle that holds this answer.
  info_->redirect_target = QueryText(HTTP_QUERY_LOCATION);
  if (!ProcessRequest(true, *status)) return false;
  *error = last_error_;
  *status = AsInt(QueryNumber(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER));
  return true;
}

bool WinmHttpRequest::ReadHeaders(int32_t status, DWORD error, DWORD* length) {
  GString content_type = QueryText(HTTP_QUERY_CONTENT_TYPE);
  content_type.ToUtf8(&info_->content_type);
  LogDebug("content_type: %S", &content_type);
  if (status == 0) {
    bool never_connected = !factory_->ever_connected();
    // Dropping the connection makes the next request set up a new one. The flag is forced to false
    // here, whatever the factory says.
    if (IsUnreachable(error)) {
      factory_->DropConnection();
      never_connected = false;
    }
    Fail(never_connected, kHttpErrorNone, GString::Format("wininetHttpError [%d %d]", status, AsInt(error)));
    return false;
  }
  info_->status_code = status;
  status_ = status;
  *length = QueryNumber(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER);
  if (!streaming_) {
    MutexLock lock(lock_);
    // Capped while still a DWORD, so an announced 4000000000 does not turn negative in the cast.
    // The worker leaves response_ alone; Run() does the reserving.
    reserve_ = static_cast<int>(std::min<DWORD>(*length, kMaxReserve));
  }
  GString raw = QueryText(HTTP_QUERY_RAW_HEADERS_CRLF);
  if (raw.IsEmpty()) LogWarningIfEnabled("Failed to read HTTP response headers");
  // A copy of its own: the UI thread reads it after this step has returned.
  raw_headers_.Append(raw.GetWideString(), raw.Length());
  // Set last, so that whoever sees it true finds raw_headers_ complete.
  headers_read_ = true;
  return true;
}

void WinmHttpRequest::ReadBody(int32_t status, DWORD length) {
  GVector<uint8_t> chunk(static_cast<int>(kChunkSize));
  DWORD total = 0;
  DWORD read_error = 0;
  const HANDLE events[] = {released_, run_};
  for (;;) {
    // With both events set the lower index wins, so a release beats a resume. While paused neither
    // is set and the worker sleeps here.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
      CloseInternetHandles();
      return;
    }
    DWORD read = 0;
    if (!library_->internet_read_file(file_internet_, chunk.data(), kChunkSize, &read)) {
      read_error = GetLastError();
      break;
    }
    if (read == 0) break;
    KDASSERT(read <= kChunkSize, "read more than asked");
    {
      // Chunks pile up here until Run() takes them all at once. One OnData may carry several, and
      // a later task may find nothing left to deliver.
      MutexLock lock(lock_);
      pending_.Append(chunk.data(), static_cast<int>(read));
    }
    total += read;
    runner_->Post(this);
  }
  // A length of 0 means that none was announced, and the count is not checked. A 200 that
  // announced 30000 bytes and brought 10000 fails, and so does a 500 whose body came whole.
  bool success = status >= 200 && status <= 299 && read_error == 0 && (length == 0 || total == length);
  if (success) {
    Finish(true);
  } else {
    Fail(!factory_->ever_connected(), kHttpErrorNone,
         GString::Format("wininetReadError [%d %d %d/%d]", AsInt(read_error), status, AsInt(total), AsInt(length)));
  }
}

// Makes one send. Errors with a kind of their own, and refused handles, are reported here and give
// false; other send errors stay in last_error_ for ReadHeaders to report.
bool WinmHttpRequest::ProcessRequest(bool redirect, int32_t status) {
  info_->error_kind = kHttpErrorNone;
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  // A length of 1 with a null pointer asks WinInet to point into url_ instead of copying, so the
  // parts are copied out below.
  parts.dwSchemeLength = 1;
  parts.dwHostNameLength = 1;
  parts.dwUrlPathLength = 1;
  GString host;
  GString path;
  if (library_->internet_crack_url(url_.GetWideString(), 0, 0, &parts)) {
    host = GString::FromWideChars(parts.lpszHostName, static_cast<int>(parts.dwHostNameLength));
    path = GString::FromWideChars(parts.lpszUrlPath, static_cast<int>(parts.dwUrlPathLength));
  }
  bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  CloseHandle(&file_internet_);
  CloseHandle(&internet_connect_);
  DWORD flags = RequestFlags(https, redirect);
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
  const WCHAR* headers = headers_.IsEmpty() ? nullptr : headers_.GetWideString();
  DWORD headers_length = static_cast<DWORD>(headers_.Length());
  last_error_ = 0;
  if (body_ != nullptr) {
    INTERNET_PORT port = parts.nPort != 0 ? parts.nPort : (https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    internet_connect_ = library_->internet_connect(internet_, host.GetWideString(), port, nullptr, nullptr,
                                                   INTERNET_SERVICE_HTTP, 0, context);
    if (!Register(&internet_connect_)) {
      Fail(!factory_->ever_connected(), kHttpErrorHandle, GString::FromUtf8("internet_connect_"));
      return false;
    }
    file_internet_ = library_->http_open_request(internet_connect_, u"POST", path.GetWideString(), nullptr, nullptr,
                                                 nullptr, flags, context);
    if (!Register(&file_internet_)) {
      Fail(!factory_->ever_connected(), kHttpErrorHandle, GString::FromUtf8("file_internet_"));
      return false;
    }
    if (!library_->http_send_request(file_internet_, headers, headers_length, const_cast<uint8_t*>(body_->data()),
                                     static_cast<DWORD>(body_->count()))) {
      last_error_ = GetLastError();
    }
  } else {
    file_internet_ = library_->internet_open_url(internet_, url_.GetWideString(), headers, headers_length, flags, context);
    // A GET that could not reach its server has no handle; it goes on to be
    // reported as unreachable, as a POST is.
    if (file_internet_ == nullptr) {
      last_error_ = GetLastError();
    } else if (!Register(&file_internet_)) {
      Fail(!factory_->ever_connected(), kHttpErrorHandle, GString::FromUtf8("file_internet_"));
      return false;
    }
  }
  int32_t kind = kHttpErrorNone;
  if (last_error_ == ERROR_INTERNET_SEC_CERT_DATE_INVALID) kind = kHttpErrorCertificateDate;
  // Over plain HTTP the same code gets no kind and goes on to ReadHeaders.
  if (last_error_ == ERROR_INTERNAL_ERROR && https) kind = kHttpErrorSecureInternal;
  if (kind != kHttpErrorNone) {
    Fail(!factory_->ever_connected(), kind,
         GString::Format("wininetProcessRequest [%d %d]", status, AsInt(last_error_)));
    return false;
  }
  return !Released();
}

// On refusal the handle is closed and nulled, so a member does not keep a handle the factory does
// not know.
bool WinmHttpRequest::Register(HINTERNET* handle) {
  if (factory_->RegisterHandle(*handle)) return true;
  if (*handle != nullptr) library_->internet_close_handle(*handle);
  *handle = nullptr;
  return false;
}

void WinmHttpRequest::CloseHandle(HINTERNET* handle) {
  if (*handle == nullptr) return;
  library_->internet_close_handle(*handle);
  factory_->UnregisterHandle(*handle);
  *handle = nullptr;
}

// Closes the children before the session. The destructor may have closed the session already, in
// which case it is just unregistered. A second call finds nulls and does nothing.
void WinmHttpRequest::CloseInternetHandles() {
  CloseHandle(&file_internet_);
  CloseHandle(&internet_connect_);
  MutexLock lock(lock_);
  if (internet_ == nullptr) return;
  if (!internet_closed_) library_->internet_close_handle(internet_);
  factory_->UnregisterHandle(internet_);
  internet_ = nullptr;
}

// Asks for the size in bytes, then for the text. A reported 20 bytes gives room for 11 characters;
// a final size of 18 gives a string of 9.
GString WinmHttpRequest::QueryText(DWORD query) {
  if (file_internet_ == nullptr) return GString();
  DWORD size = 0;
  library_->http_query_info(file_internet_, query, nullptr, &size, nullptr);
  if (size == 0) return GString();
  GVector<WCHAR> text(static_cast<int>(size / sizeof(WCHAR) + 1));
  size = static_cast<DWORD>(text.count() * sizeof(WCHAR));
  if (!library_->http_query_info(file_internet_, query, text.data(), &size, nullptr)) {
    LogDebug("HttpQueryInfo error [%d] flags [%d]", AsInt(GetLastError()), AsInt(query));
    return GString();
  }
  return GString::FromWideChars(text.data(), static_cast<int>(size / sizeof(WCHAR)));
}

// 0 stands for a missing header as well as a failed query. The query must carry
// HTTP_QUERY_FLAG_NUMBER, as the answer is written into a DWORD.
DWORD WinmHttpRequest::QueryNumber(DWORD query) {
  if (file_internet_ == nullptr) return 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (!library_->http_query_info(file_internet_, query, &value, &size, nullptr)) {
    LogDebug("HttpQueryInfo error [%d] flags [%d]", AsInt(GetLastError()), AsInt(query));
    return 0;
  }
  return value;
}

void WinmHttpRequest::Fail(bool never_connected, int32_t kind, const GString& message) {
  {
    // Chunks posted earlier may still be delivered, and the listener reads
    // the info from its callbacks: the info is written on the UI thread,
    // just before OnFailed.
    MutexLock lock(lock_);
    failure_never_connected_ = never_connected;
    failure_kind_ = kind;
    failure_message_ = message;
  }
  Finish(false);
}

// The handles are closed before the post, so the listener hears the end with none registered for
// this request. Fail returns through here too, so both block until the request is destroyed.
void WinmHttpRequest::Finish(bool success) {
  CloseInternetHandles();
  {
    MutexLock lock(lock_);
    success_ = success;
    finished_ = true;
  }
  runner_->Post(this);
  // The worker ends only when the request is destroyed.
  WaitForSingleObject(released_, INFINITE);
}

void WinmHttpRequest::Run() {
  GVector<uint8_t> chunk;
  bool finished = false;
  bool success = false;
  int reserve = 0;
  bool never_connected = false;
  int32_t kind = kHttpErrorNone;
  GString message;
  {
    MutexLock lock(lock_);
    // Taken out under the lock, which is free again before the listener is called: a listener may
    // release the request, and the destructor takes and deletes that lock.
    chunk.Swap(&pending_);
    finished = finished_;
    success = success_;
    reserve = reserve_;
    reserve_ = 0;
    if (finished && !success) {
      never_connected = failure_never_connected_;
      kind = failure_kind_;
      message = failure_message_;
    }
  }
  if (reserve > 0) response_->Reserve(response_->count() + reserve);
  if (!chunk.IsEmpty()) {
    response_->Append(chunk.data(), chunk.count());
    // The final callback comes separately, after this chunk's.
    if (finished) runner_->Post(this);
    listener_->OnData(this);
    return;
  }
  if (!finished) return;
  delivered_ = true;
  if (success) {
    listener_->OnComplete(this);
  } else {
    info_->never_connected = never_connected;
    info_->error_kind = kind;
    info_->error_message = message;
    listener_->OnFailed(this);
  }
}

// Deletes after the final callback, so the listener can still use the request inside it but not
// afterwards. Final tasks still queued are removed by the destructor, which keeps the outcome
// single.
void WinmHttpRequest::AfterRun() {
  if (delivered_) delete this;
}
