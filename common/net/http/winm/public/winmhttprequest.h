// One HTTP GET or POST over WinInet on a worker thread of its own, delivered
// to its listener on the UI thread through the main-thread runner.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/concurrent/winm/public/thread.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "common/net/http/winm/public/httprequest.h"
#include "wininet.h"
#include "windows.h"

class Mutex;
class WinmHttpFactory;
struct WinmHttpLibrary;

class WinmHttpRequest : public HttpRequest, private Runnable, private MainThreadTask {
 public:
  // The largest reserve an announced Content-Length may ask for; the buffer
  // grows past it as data arrives.
  static constexpr int kMaxReserve = 256 * 1024;
  static constexpr DWORD kChunkSize = 8192;

  // body null: a GET. The body, the response buffer and the info belong to
  // the caller and must outlive the request.
  WinmHttpRequest(WinmHttpFactory* factory, const GString& url, const GVector<uint8_t>* body,
                  GVector<uint8_t>* response, HttpResponseInfo* info, bool streaming);
  WinmHttpRequest(const WinmHttpRequest&) = delete;
  WinmHttpRequest& operator=(const WinmHttpRequest&) = delete;
  // UI thread. Wakes the worker and joins it; the listener hears nothing more.
  ~WinmHttpRequest() override;

  void Start(HttpRequestListener* listener) override;
  void Release() override;
  void AddHeader(const GString& name, const GString& value) override;
  int32_t GetStatusCode() const override { return status_.load(); }
  GString GetRedirectLocation() const override;
  HttpHeaderIterator* GetResponseHeaders() override;
  void Pause() override;
  void Resume() override;
  bool IsPaused() const override;

 private:
  // The worker: its steps below, each reporting its own failure.
  void Run(int32_t argument) override;
  // Waits for the data connection and opens the session; false when the
  // request failed or is being destroyed.
  bool OpenSession();
  // Sends, and once more after a redirect; the status and error of the last
  // send. False as ProcessRequest.
  bool Send(int32_t* status, DWORD* error);
  // Reads what the headers say into the info and the request; false when no
  // status came (reported).
  bool ReadHeaders(int32_t status, DWORD error, DWORD* length);
  // Reads the body in chunks while not paused, then reports the outcome.
  void ReadBody(int32_t status, DWORD length);
  // Deliveries, on the UI thread.
  void Run() override;
  void AfterRun() override;

  bool Released() const;
  // Ends the worker's part: close the handles, record the outcome, post the
  // final delivery and wait until the request is destroyed.
  void Finish(bool success);
  void Fail(bool never_connected, int32_t kind, const GString& message);
  // False when the request failed (already reported) or is being destroyed;
  // the caller then closes what is still open. status: the one read before a resend (for the message).
  bool ProcessRequest(bool redirect, int32_t status);
  // False when the handle is null or taken; a taken one is closed.
  bool Register(HINTERNET* handle);
  void CloseHandle(HINTERNET* handle);
  void CloseInternetHandles();
  // A text query; empty when it fails.
  GString QueryText(DWORD query);
  // A number query; 0 when it fails.
  DWORD QueryNumber(DWORD query);

  WinmHttpFactory* factory_;
  WinmHttpLibrary* library_;
  WinmMainThreadRunner* runner_;
  HANDLE released_;
  HANDLE run_;
  WinmThreadImpl worker_;
  bool worker_started_ = false;
  Mutex* lock_;
  GString url_;
  const GVector<uint8_t>* body_;
  GVector<uint8_t>* response_;
  bool streaming_;
  HttpRequestListener* listener_ = nullptr;
  bool delivered_ = false;
  HttpResponseInfo* info_;
  GString user_agent_;
  GString headers_;

  // Worker's handles; internet_ is also closed by the destructor (under
  // lock_) to end a blocking call, then only unregistered by the worker.
  HINTERNET internet_ = nullptr;
  bool internet_closed_ = false;
  HINTERNET internet_connect_ = nullptr;
  HINTERNET file_internet_ = nullptr;
  DWORD last_error_ = 0;

  std::atomic<int32_t> status_{0};
  GVector<WCHAR> raw_headers_;
  std::atomic<bool> headers_read_{false};
  HttpHeaderIterator* header_iterator_ = nullptr;

  // Under lock_.
  GVector<uint8_t> pending_;
  int reserve_ = 0;
  bool success_ = false;
  bool finished_ = false;
  // The failure, written to the info on the UI thread before OnFailed.
  bool failure_never_connected_ = false;
  int32_t failure_kind_ = 0;
  GString failure_message_;
};
