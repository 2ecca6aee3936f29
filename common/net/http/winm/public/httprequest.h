// One HTTP GET or POST whose response reaches its owner on the UI thread,
// the owner's listener, the record the request fills, and its header walk.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

class HttpRequest;

// Called on the UI thread: OnData after each chunk was appended to the
// response buffer, then exactly one OnComplete or OnFailed, after which the
// request deletes itself.
class HttpRequestListener {
 public:
  virtual void OnComplete(HttpRequest* request) = 0;
  virtual void OnFailed(HttpRequest* request) = 0;
  virtual void OnData(HttpRequest* request) = 0;

 protected:
  virtual ~HttpRequestListener() = default;
};

// Error kinds of HttpResponseInfo.
constexpr int32_t kHttpErrorNone = 0;
constexpr int32_t kHttpErrorCertificateDate = 1;  // certificate date invalid
constexpr int32_t kHttpErrorSecureInternal = 2;   // internal error on an https address
constexpr int32_t kHttpErrorHandle = 3;           // a handle could not be opened or registered

// Owned by the caller, filled by the request; read it on the UI thread from
// the listener's callbacks on.
struct HttpResponseInfo {
  bool never_connected = false;  // failed while no data connection was ever made
  GString error_message;
  int32_t error_kind = kHttpErrorNone;
  int32_t status_code = 0;
  GVector<uint8_t> content_type;  // UTF-8
  GString redirect_target;        // empty without redirect
};

// Walks "Name: value" lines of a CR LF separated header text; lines without
// a colon (the status line) are skipped.
class HttpHeaderIterator {
 public:
  explicit HttpHeaderIterator(const GVector<uint8_t>& headers);
  virtual ~HttpHeaderIterator();
  virtual void Next();
  virtual void Reset();
  virtual bool AtEnd() const;
  virtual const GVector<uint8_t>& Name() const { return name_; }
  virtual const GVector<uint8_t>& Value() const { return value_; }

 private:
  GVector<uint8_t> headers_;
  int line_start_ = 0;
  int cursor_ = 0;
  GVector<uint8_t> name_;
  GVector<uint8_t> value_;
};

class HttpRequest {
 public:
  // Starts the transfer; the listener hears the outcome.
  virtual void Start(HttpRequestListener* listener) = 0;
  // Deletes the request; its listener hears nothing more.
  virtual void Release() = 0;
  virtual ~HttpRequest() = default;
  virtual void AddHeader(const GString& name, const GString& value) = 0;
  virtual void Unused() {}
  virtual int32_t GetStatusCode() const = 0;
  virtual GString GetRedirectLocation() const = 0;
  // Null until the response headers were read; owned by the request.
  virtual HttpHeaderIterator* GetResponseHeaders() = 0;
  // A paused request stops between chunks.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual bool IsPaused() const = 0;
};
