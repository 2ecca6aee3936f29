// The factory of the program's HTTP requests.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/net/http/winm/public/httprequest.h"

// Connection states.
constexpr int32_t kConnectionNone = 0;
constexpr int32_t kConnectionRequested = 1;
constexpr int32_t kConnectionWaiting = 2;

// Connection kinds.
constexpr int32_t kConnectionKindUnknown = 0;
constexpr int32_t kConnectionKindWifi = 1;
constexpr int32_t kConnectionKindDesktop = 2;
constexpr int32_t kConnectionKindCellular = 3;

class HttpFactory {
 public:
  virtual ~HttpFactory() = default;
  virtual int32_t GetConnectionState() const { return kConnectionNone; }
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual int32_t Reserved3() { return 0; }
  virtual int32_t GetConnectionKind() const { return kConnectionKindUnknown; }
  virtual void SetUserAgent(const GString& user_agent) = 0;
  // The returned request belongs to the caller until it is started; the
  // response buffer and info must outlive it.
  virtual HttpRequest* CreateGet(const GString& url, GVector<uint8_t>* response, HttpResponseInfo* info) = 0;
  virtual HttpRequest* CreatePost(const GString& url, const GVector<uint8_t>* body, GVector<uint8_t>* response,
                                  HttpResponseInfo* info) = 0;
  virtual void* Reserved4() { return nullptr; }
  // A GET whose response buffer is not reserved to the announced length.
  virtual HttpRequest* CreateGetStreaming(const GString& url, GVector<uint8_t>* response,
                                          HttpResponseInfo* info) = 0;
};
