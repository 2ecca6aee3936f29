// One HTTP exchange of a request handle, driven over libcurl on the calling
// thread: blocking, with idle time-outs, cancellable from any thread, and
// following redirects itself so that every hop resolves through the device.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wince_types.h"

struct TransferSetup {
  std::string url;
  std::string method;  // "GET", "POST", ...
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::string agent;
  std::string proxy;  // empty: direct
  bool follow_redirects = true;
};

// What the owning handle decides while a call blocks.
struct TransferControl {
  const std::atomic<bool>* cancelled;
  std::function<int64_t()> send_timeout_ms;
  std::function<int64_t()> receive_timeout_ms;
};

class HttpTransfer {
 public:
  HttpTransfer();
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Any thread: makes a blocked Send or Read look at its control at once.
  void Wake();

  // Sends and waits for the final response's headers; 0 or a WinInet error.
  DWORD Send(const TransferSetup& setup, const TransferControl& control);
  // Up to `want` body bytes into buffer; 0 or a WinInet error.
  DWORD Read(void* buffer, size_t want, size_t* got, const TransferControl& control);

  // Sends and reads of this process now waiting for the server (tests wait
  // for a call to be blocked before they end it).
  static int BlockedCalls();

  bool has_response() const { return headers_complete_; }
  long status() const { return status_; }
  // The final response's lines: the status line, then "Name: value" lines.
  const std::vector<std::string>& header_lines() const { return header_lines_; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t dl_total, curl_off_t dl_now, curl_off_t ul_total,
                        curl_off_t ul_now);
  static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, struct curl_sockaddr* address);

  DWORD StartHop(const std::string& url, const std::string& method, const std::string& body,
                 const TransferSetup& setup);
  DWORD Pump(const TransferControl& control, const std::function<bool()>& ready);
  void Abort();
  DWORD CurlError() const;
  size_t Available() const { return body_.size() - body_pos_; }
  void Touch() { last_activity_ = std::chrono::steady_clock::now(); }

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* headers_list_ = nullptr;
  curl_slist* connect_to_ = nullptr;
  bool attached_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  DWORD failure_ = 0;  // kept for the next Read once the bytes before it are out
  bool headers_complete_ = false;
  long status_ = 0;
  std::vector<std::string> header_lines_;
  std::string body_;
  size_t body_pos_ = 0;
  curl_off_t upload_size_ = 0;
  curl_off_t uploaded_ = 0;
  curl_off_t downloaded_ = 0;
  std::chrono::steady_clock::time_point last_activity_;
};
