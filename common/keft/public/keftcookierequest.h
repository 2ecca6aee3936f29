// KeftCookieRequest: asks the server for the client cookie, an 8-byte
// big-endian number answered to the service "g:c".
#pragma once

#include <cstdint>

#include "common/keft/public/keftprotorequest.h"

extern const char kCookieServiceName[];  // "g:c"
constexpr int32_t kCookieBytes = 8;

class KeftCookieRequest : public KeftCallingRequest {
 public:
  KeftCookieRequest();
  // Detaches the current call, cancels, then deletes the record.
  ~KeftCookieRequest() override;

  // The cookie is taken only from a reply with status 200 whose payload is
  // declared and found to be exactly 8 bytes.
  void HandleResponse(KeftRequest* record, KeftResponse* response, bool* ok) override;
  // Valid after completion.
  uint64_t GetCookie() const { return cookie_; }
  bool has_cookie() const { return has_cookie_; }

  // Without a multiplexer the call fails at once; with a cookie it completes at
  // once; a cancelled request is not sent again.
  void Send() override;

 private:
  // The cookie of a usable reply; false otherwise.
  static bool ReadCookie(KeftResponse* response, uint64_t* cookie);

  uint64_t cookie_ = 0;
  bool has_cookie_ = false;
};
