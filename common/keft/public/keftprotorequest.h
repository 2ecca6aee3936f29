// The service requests that senders use instead of building multiplexer
// records: KeftProtoRequest carries one protocol-buffer message to a service
// and parses its reply; each send is a KeftCall. UI thread only.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/keftrecord.h"
#include "common/keft/public/keftresponse.h"
#include "common/keft/public/mobileservicemux.h"
#include "common/keft/public/protomessage.h"

// The multiplexer that the requests send through; null while there is none
// (before start-up, after shutdown). Set and cleared by its owner.
void SetKeftServiceMux(MobileServiceMux* mux);
MobileServiceMux* GetKeftServiceMux();

class KeftCall;

// What a call drives: the request it sends.
class KeftCallSource {
 public:
  virtual ~KeftCallSource();
  // A new call for one send, made the current one.
  virtual KeftCall* NewCall() = 0;
  virtual void Send() = 0;
  // Withdraws what was submitted; the listener hears nothing.
  virtual void Cancel() = 0;
};

// One send of a request. It deletes itself after telling its listener, and
// when cancelled.
class KeftCall : public AsyncRequest {
 public:
  // clock (the multiplexer's) may be null when there is no multiplexer.
  KeftCall(KeftCallSource* source, Clock* clock) : clock_(clock), source_(source) {}

  // Remembers the listener and the start time, then sends; a detached call
  // fails at once.
  void Start(RequestListener* listener) override;
  // Cancels the request's send (unless detached), then deletes the call.
  void Cancel() override;
  // The request is gone or has moved on to a newer call: nothing reaches it
  // from this call any more. The call stays the sender's, who ends it with
  // Cancel.
  void Detach() { source_ = nullptr; }

  // The answer, while the listener is being told; null otherwise.
  KeftResponse* response() const { return response_; }
  uint64_t start_micros() const { return start_micros_; }

  // The request's side: tells the listener with response attached, then
  // deletes the call.
  void Finish(KeftResponse* response, bool completed);

 private:
  RequestListener* listener_ = nullptr;
  uint64_t start_micros_ = 0;
  Clock* clock_;
  KeftCallSource* source_;
  KeftResponse* response_ = nullptr;
};

// Makes the record of each send.
class KeftRequestFactory {
 public:
  virtual ~KeftRequestFactory();
  // payload is borrowed by the record.
  virtual KeftServiceRequest* Create(const GString& service_name, uint16_t flags, const GVector<uint8_t>* payload);
};

// What the requests of the multiplexer share: the send-now choice, the
// current call, and submitting and withdrawing a record.
class KeftCallingRequest : public KeftResponseListener, public KeftCallSource {
 public:
  KeftCallingRequest() = default;
  KeftCallingRequest(const KeftCallingRequest&) = delete;
  KeftCallingRequest& operator=(const KeftCallingRequest&) = delete;

  // A call still current is given up first: its record leaves the
  // multiplexer and the call is detached.
  KeftCall* NewCall() override;
  // Clears the record's link to this request; with a call current, the
  // record is withdrawn and deleted and the call forgotten. Safe before any
  // send and after the multiplexer has gone.
  void Cancel() override;

  bool send_now() const { return send_now_; }
  void set_send_now(bool send_now) { send_now_ = send_now; }
  bool submitted() const { return submitted_; }
  // The record of the last send; null before the first and once cancelled.
  KeftServiceRequest* record() const { return record_; }

 protected:
  KeftCall* call() const { return call_; }
  // Makes record the current one, points it at this request and hands it to
  // the scheduler.
  void Submit(MobileServiceMux* mux, KeftServiceRequest* record);
  // Detaches the current call and tells it its end; the call, and perhaps
  // this request, are gone afterwards.
  void FinishCall(KeftResponse* response, bool completed);
  // Clears the record's link to this request, withdraws it from the
  // multiplexer (when there is one) and deletes it.
  void DropRecord();
  // Takes the record out of the multiplexer (when there is one) but keeps it.
  void WithdrawRecord();
  // Detaches the current call and forgets it; for a request going away.
  void DetachCall();

  KeftServiceRequest* record_ = nullptr;

 private:
  bool send_now_ = true;
  bool submitted_ = false;
  KeftCall* call_ = nullptr;
};

class KeftProtoRequest : public KeftCallingRequest {
 public:
  // factory is owned (null: the plain one).
  explicit KeftProtoRequest(const GString& service_name, KeftRequestFactory* factory = nullptr);
  // Detaches the current call and cancels what is still submitted.
  ~KeftProtoRequest() override;
  KeftProtoRequest(const KeftProtoRequest&) = delete;
  KeftProtoRequest& operator=(const KeftProtoRequest&) = delete;

  void HandleResponse(KeftRequest* record, KeftResponse* response, bool* ok) override;
  // Decodes the reply body into the response message.
  virtual bool ParseResponse(DataReader* reader) = 0;
  // Appends the request message.
  virtual void WriteRequest(DataWriter* writer) = 0;
  // Empties the payload and forgets a held response.
  virtual void Reset();

  // Without a multiplexer the call fails at once. Completes at once while a
  // response is held; otherwise submits a new record, withdrawing the
  // previous one first (it borrows the payload that is rewritten).
  void Send() override;

  bool response_held() const { return response_held_; }
  const GString& service_name() const { return service_name_; }

 private:
  bool response_held_ = false;
  GString service_name_;
  uint16_t flags_ = 0;
  KeftRequestFactory* factory_;
  GVector<uint8_t> payload_;
};

// A request with its message classes. The sender keeps the request message;
// the response message is the request's until released.
template <typename Request, typename Response>
class KeftTypedProtoRequest : public KeftProtoRequest {
 public:
  KeftTypedProtoRequest(const GString& service_name, Request* request)
      : KeftProtoRequest(service_name), request_(request), request_released_(true) {}
  ~KeftTypedProtoRequest() override {
    if (!request_released_) delete request_;
    if (!response_released_) delete response_;
  }

  virtual Request* RequestMessage() const { return request_; }
  // Null until a reply has been parsed.
  virtual Response* ResponseMessage() const { return response_; }
  virtual Request* ReleaseRequestMessage() {
    request_released_ = true;
    return request_;
  }
  virtual Response* ReleaseResponseMessage() {
    response_released_ = true;
    return response_;
  }

  bool ParseResponse(DataReader* reader) override {
    if (!response_released_) delete response_;
    response_ = new Response;
    response_released_ = false;
    return response_->ParseFrom(reader, nullptr);
  }
  void WriteRequest(DataWriter* writer) override { request_->SerializeTo(writer); }

 private:
  Request* request_;
  Response* response_ = nullptr;
  bool request_released_;
  bool response_released_ = false;
};
