// The cookie request: one "g:c" record without payload, kept for the whole
// life of the request, and the 8-byte reply.
#include "common/keft/public/keftcookierequest.h"

#include "common/base/public/logging.h"
#include "common/keft/public/keftresponse.h"

const char kCookieServiceName[] = "g:c";

KeftCookieRequest::KeftCookieRequest() {
  record_ = new KeftServiceRequest(GString::FromUtf8(kCookieServiceName), 0);
  record_->SetListener(this);
}

KeftCookieRequest::~KeftCookieRequest() {
  // The sender may still hold the call and cancel it later.
  DetachCall();
  Cancel();
  DropRecord();
}

void KeftCookieRequest::Send() {
  MobileServiceMux* mux = GetKeftServiceMux();
  if (record_ == nullptr) return;
  // The call is already started: without a multiplexer it can only fail.
  if (mux == nullptr) {
    FinishCall(nullptr, false);
    return;
  }
  if (has_cookie_) {
    FinishCall(nullptr, true);
    return;
  }
  // The one record may still be in flight or waiting for a retry: it
  // leaves there first, so that it never sits in two batches.
  WithdrawRecord();
  Submit(mux, record_);
}

bool KeftCookieRequest::ReadCookie(KeftResponse* response, uint64_t* cookie) {
  if (response->IsError()) {
    LogWarningIfEnabled("The server sent back an error");
    return false;
  }
  if (response->BodySize() != kCookieBytes) {
    LogWarningIfEnabled("The cookie response is invalid! length %d, (should be %d)", response->BodySize(),
                        kCookieBytes);
    return false;
  }
  // A refused request carries no cookie, whatever its payload holds.
  if (response->Status() != kKeftStatusOk) return false;
  DataReader* reader = response->NewBodyReader();
  bool read = false;
  if (reader != nullptr) {
    uint64_t high = reader->ReadUint32();
    *cookie = high << 32 | reader->ReadUint32();
    read = !reader->failed() && reader->position() == reader->size();
    delete reader;
  }
  if (!read) LogWarningIfEnabled("An error occurred while attempting to decode the cookie");
  return read;
}

void KeftCookieRequest::HandleResponse(KeftRequest*, KeftResponse* response, bool* ok) {
  if (call() == nullptr) return;
  uint64_t cookie = 0;
  *ok = ReadCookie(response, &cookie);
  if (*ok) {
    cookie_ = cookie;
    has_cookie_ = true;
  }
  FinishCall(response, has_cookie_);
}
