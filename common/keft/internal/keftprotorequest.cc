// Service requests over the multiplexer: one record per send, the reply
// parsed into the response message, and calls that end themselves.
#include "common/keft/public/keftprotorequest.h"

#include "common/base/public/logging.h"
#include "common/keft/public/keftresponse.h"

namespace {

MobileServiceMux* g_mux = nullptr;

}  // namespace

void SetKeftServiceMux(MobileServiceMux* mux) { g_mux = mux; }

MobileServiceMux* GetKeftServiceMux() { return g_mux; }

KeftCallSource::~KeftCallSource() {}

void KeftCall::Start(RequestListener* listener) {
  listener_ = listener;
  start_micros_ = clock_ != nullptr ? clock_->Ticks() : 0;
  if (source_ == nullptr) {
    Finish(nullptr, false);
    return;
  }
  source_->Send();
}

void KeftCall::Cancel() {
  if (source_ != nullptr) source_->Cancel();
  delete this;
}

void KeftCall::Finish(KeftResponse* response, bool completed) {
  response_ = response;
  if (completed) {
    listener_->OnComplete(this);
  } else {
    listener_->OnFailed(this);
  }
  delete this;
}

KeftRequestFactory::~KeftRequestFactory() {}

KeftServiceRequest* KeftRequestFactory::Create(const GString& service_name, uint16_t flags,
                                               const GVector<uint8_t>* payload) {
  return new KeftServiceRequest(service_name, flags, payload);
}

KeftCall* KeftCallingRequest::NewCall() {
  if (call_ != nullptr) {
    // The answer to the previous call's record must not end the new call,
    // and the previous call's Cancel must not withdraw the new one's work.
    WithdrawRecord();
    DetachCall();
  }
  MobileServiceMux* mux = GetKeftServiceMux();
  call_ = new KeftCall(this, mux != nullptr ? mux->clock() : nullptr);
  return call_;
}

void KeftCallingRequest::Cancel() {
  if (record_ != nullptr) record_->SetListener(nullptr);
  if (call_ == nullptr) return;
  DropRecord();
  call_ = nullptr;
}

void KeftCallingRequest::Submit(MobileServiceMux* mux, KeftServiceRequest* record) {
  record_ = record;
  record->SetListener(this);
  mux->scheduler()->Add(record, send_now_);
  submitted_ = true;
}

void KeftCallingRequest::FinishCall(KeftResponse* response, bool completed) {
  KeftCall* call = call_;
  call_ = nullptr;
  call->Finish(response, completed);
}

void KeftCallingRequest::WithdrawRecord() {
  if (record_ == nullptr) return;
  if (MobileServiceMux* mux = GetKeftServiceMux()) mux->RemoveRequest(record_);
}

void KeftCallingRequest::DetachCall() {
  if (call_ == nullptr) return;
  call_->Detach();
  call_ = nullptr;
}

void KeftCallingRequest::DropRecord() {
  if (record_ == nullptr) return;
  // The record deletes a listener still linked to it.
  record_->SetListener(nullptr);
  if (MobileServiceMux* mux = GetKeftServiceMux()) mux->RemoveRequest(record_);
  delete record_;
  record_ = nullptr;
}

KeftProtoRequest::KeftProtoRequest(const GString& service_name, KeftRequestFactory* factory)
    : service_name_(service_name), factory_(factory != nullptr ? factory : new KeftRequestFactory) {}

KeftProtoRequest::~KeftProtoRequest() {
  // The sender may still hold the call and cancel it later.
  DetachCall();
  if (record_ != nullptr) Cancel();
  DropRecord();
  delete factory_;
}

void KeftProtoRequest::Send() {
  MobileServiceMux* mux = GetKeftServiceMux();
  // The call is already started: without a multiplexer it can only fail.
  if (mux == nullptr) {
    FinishCall(nullptr, false);
    return;
  }
  if (response_held_) {
    FinishCall(nullptr, true);
    return;
  }
  // The previous record borrows the payload: it leaves the multiplexer
  // before the payload changes under it.
  DropRecord();
  // The writer appends: the last send's message must not travel again.
  payload_.Resize(0);
  DataWriter writer(&payload_);
  WriteRequest(&writer);
  Submit(mux, factory_->Create(service_name_, flags_, &payload_));
}

void KeftProtoRequest::Reset() {
  payload_.Resize(0);
  response_held_ = false;
}

void KeftProtoRequest::HandleResponse(KeftRequest*, KeftResponse* response, bool* ok) {
  response_held_ = false;
  if (call() == nullptr) return;
  if (response->IsError()) {
    LogWarningIfEnabled("The server sent back an error");
    FinishCall(response, false);
    return;
  }
  *ok = response->Status() == kKeftStatusOk;
  if (*ok) {
    DataReader* reader = response->NewBodyReader();
    *ok = reader != nullptr && ParseResponse(reader);
    delete reader;
  }
  if (*ok) {
    response_held_ = true;
  } else {
    LogWarningIfEnabled("An error occurred while attempting to extract the response");
  }
  FinishCall(response, response_held_);
}
