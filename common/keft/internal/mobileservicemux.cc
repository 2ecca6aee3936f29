// The request multiplexer: batching into POSTs, matching answers to requests
// and the retry policy.
#include "common/keft/public/mobileservicemux.h"

#include <cstring>

#include "common/base/public/logging.h"

namespace {

// Packs the requests handed over by the scheduler into POST bodies, and gives their listeners the
// answers or an error. A request goes from queue_ into a batch on in_flight_; the HTTP callbacks
// find that batch by its http_request pointer. There each request is answered, deferred through
// the scheduler for a retry, or failed, and Finish then frees the batch. A slot is nulled when its
// request is taken out or withdrawn, so the same slot cannot complete a request twice.
bool BytesEqual(const GVector<uint8_t>& bytes, const char* text) {
  size_t length = std::strlen(text);
  return static_cast<size_t>(bytes.count()) == length && std::memcmp(bytes.data(), text, length) == 0;
}

}  // namespace

// The HTTP callbacks clear http_request first, because the request then deletes itself. A pointer
// still set here belongs to a POST cut short by the multiplexer's destruction.
KeftBatch::~KeftBatch() {
  if (http_request != nullptr) http_request->Release();
}

// The HTTP request is given pointers into this batch, so the batch must stay in place until the
// request is done. The body must be complete by now, since its length goes into a header. Sending
// begins only with Start in SendQueued.
void KeftBatch::StartPost(HttpFactory* http, const GString& url) {
  http_request = http->CreatePost(url, &body, &response, &response_info);
  http_request->AddHeader(GString::FromUtf8("Content-Type"), GString::FromUtf8(kKeftContentType));
  http_request->AddHeader(GString::FromUtf8("Content-Length"), GString::Format("%d", body.count()));
}

MobileServiceMux::MobileServiceMux(AlarmList* alarms, HttpFactory* http, Clock* clock, KeftClientInfo* client_info,
                                   KeftClientConfig* config)
    : scheduler_(new KeftSendScheduler(this, alarms, clock)),
      http_(http),
      client_info_(client_info),
      config_(config),
      clock_(clock) {}

// Client info and config are owned here; the alarm list, HTTP factory and clock are not. Batches
// still in flight are dropped without a word to their listeners.
MobileServiceMux::~MobileServiceMux() {
  delete client_info_;
  delete scheduler_;
  delete config_;
  while (!in_flight_.IsEmpty()) {
    KeftBatch* batch = in_flight_[in_flight_.count() - 1];
    in_flight_.Erase(&in_flight_[in_flight_.count() - 1], 1);
    delete batch;
  }
}

void MobileServiceMux::AddRequests(const GVector<KeftRequest*>& requests) {
  // Requests are queued even while paused, so they are kept for a later SendQueued.
  queue_.Append(requests.data(), requests.count());
  if (paused_) {
    LogInfoIfEnabled("Request not processed because KEFT is paused.");
    return;
  }
  SendQueued();
}

void MobileServiceMux::SendQueued() {
  while (!queue_.IsEmpty()) {
    int32_t running_size = client_info_->TotalSize() + 2;
    int taken = 0;
    // Withdrawn entries (null) are dropped with the taken ones.
    int walked = 0;
    for (; walked < queue_.count(); ++walked) {
      KeftRequest* request = queue_[walked];
      if (request == nullptr) continue;
      ++taken;
      running_size += request->TotalSize();
      // Breaking before the append leaves this request at the head of the queue for the next POST.
      // The first request is taken whatever its size, otherwise one larger than the limit would
      // keep the outer loop running forever.
      if (taken > 1 && running_size > kMaxBodyBytes) break;
      assembling_.Append(request);
    }
    queue_.Erase(queue_.begin(), walked);
    // Happens when the queue held nothing but withdrawn entries; no empty POST is sent.
    if (assembling_.IsEmpty()) continue;

    KeftBatch* batch = new KeftBatch;
    batch->client_info_size = client_info_->TotalSize();
    for (KeftRequest* request : assembling_) {
      // Ids are given at each send, so a retry gets a new one. They run through 16 bits, with 0
      // after 65535, and are matched only within one batch.
      request->SetId(static_cast<int>(id_counter_ & 0xFFFF));
      ++id_counter_;
    }
    batch->requests.Append(assembling_.data(), assembling_.count());
    assembling_.Resize(0);
    DataWriter writer(&batch->body);
    WriteKeftPostBody(client_info_, batch->requests, &writer);
    batch->StartPost(http_, config_->strings[KeftClientConfig::kEndpoint]);
    // The batch is listed before Start so that a callback can find it.
    in_flight_.Append(batch);
    batch->http_request->Start(this);
  }
}

void MobileServiceMux::RemoveRequest(KeftRequest* request) {
  scheduler_->Remove(request);
  // Every entry goes: a request submitted twice sits in a batch twice, and
  // the queue holds requests also between resuming and SendQueued.
  for (KeftBatch* batch : in_flight_) {
    // Slots are nulled, not erased: the POST carries on, and a later record for this request finds
    // no match and is dropped.
    for (KeftRequest*& entry : batch->requests) {
      if (entry == request) entry = nullptr;
    }
  }
  for (KeftRequest*& entry : queue_) {
    if (entry == request) entry = nullptr;
  }
}

void MobileServiceMux::OnComplete(HttpRequest* http) {
  KeftBatch* batch = FindBatch(http);
  if (batch == nullptr) return;
  // The HTTP request deletes itself after this callback.
  batch->http_request = nullptr;
  if (!HasBinaryContentType(http)) {
    LogWarningIfEnabled(
        "An error occured during response processing, the response did not have the right content type, all "
        "requests will be requeued");
    RequeueOrFail(batch, http);
    Finish(batch);
    return;
  }
  DataReader reader(&batch->response);
  if (!ReadKeftReplyVersion(&reader)) {
    LogWarningIfEnabled("All requests failed because an invalid protocol version was detected in the response");
    // A wrong version fails the requests at once, unlike a wrong content type, which leads to
    // retries.
    FailAll(batch, http, kKeftStatusBadVersion);
    Finish(batch);
    return;
  }
  DeliverResponses(batch, http, &reader);
  // DeliverResponses has nulled the slots it answered, so this reaches only requests the reply
  // held no record for.
  RequeueOrFail(batch, http);
  Finish(batch);
}

void MobileServiceMux::OnFailed(HttpRequest* http) {
  KeftBatch* batch = FindBatch(http);
  if (batch == nullptr) return;
  batch->http_request = nullptr;
  int32_t status = http->GetStatusCode();
  switch (status) {
    case kKeftStatusNotImplemented:
      LogInfoIfEnabled("MobileServiceMux - received HTTP_NOT_IMPLEMENTED");
      FailAll(batch, http, status);
      break;
    case kKeftStatusBadGateway:
      LogInfoIfEnabled("MobileServiceMux - received HTTP_BAD_GATEWAY; will requeue the affected requests");
      // Of the failures reported here, only a bad gateway leads to a retry.
      RequeueOrFail(batch, http);
      break;
    case kKeftStatusSubrequestTimeout:
      LogInfoIfEnabled("MobileServiceMux - received HTTP_SUBREQUEST_TIMEOUT");
      FailAll(batch, http, status);
      break;
    default:
      LogInfoIfEnabled("MobileServiceMux - bad response code from the server (%d)", status);
      FailAll(batch, http, status);
      break;
  }
  Finish(batch);
}

// Nothing is read piecemeal; OnComplete parses the whole of batch->response.
void MobileServiceMux::OnData(HttpRequest*) {}

KeftBatch* MobileServiceMux::FindBatch(HttpRequest* request) const {
  for (KeftBatch* batch : in_flight_) {
    if (batch->http_request == request) return batch;
  }
  return nullptr;
}

void MobileServiceMux::Finish(KeftBatch* batch) {
  for (KeftBatch*& entry : in_flight_) {
    if (entry == batch) {
      // The loop must end right after the erase, which changes the list it walks.
      in_flight_.Erase(&entry, 1);
      break;
    }
  }
  delete batch;
}

bool MobileServiceMux::HasBinaryContentType(HttpRequest* http) const {
  HttpHeaderIterator* headers = http->GetResponseHeaders();
  if (headers == nullptr) return false;
  for (headers->Reset(); !headers->AtEnd(); headers->Next()) {
    // Name and value are compared byte for byte, so a different letter case or an added parameter
    // counts as no match.
    if (BytesEqual(headers->Name(), "Content-Type") && BytesEqual(headers->Value(), kKeftContentType)) return true;
  }
  return false;
}

void MobileServiceMux::DeliverResponses(KeftBatch* batch, HttpRequest* http, DataReader* reader) {
  int read = 0;
  for (;;) {
    bool readable = true;
    KeftServiceResponse* response = ReadKeftResponse(reader, &readable);
    if (response == nullptr) break;
    ++read;
    response->AttachHttp(http, &batch->response_info);
    // The record's id, not the request's: the listener may delete its request.
    int16_t id = response->id();
    for (KeftRequest*& entry : batch->requests) {
      if (entry == nullptr || entry->id() != id) continue;
      KeftRequest* request = entry;
      // Cleared before the listener runs, so the request is already out of the batch if the
      // listener deletes or withdraws it.
      entry = nullptr;
      KeftResponseListener* listener = request->listener();
      if (listener != nullptr) {
        bool ok = true;
        listener->HandleResponse(request, response, &ok);
        // A listener that reports failure only causes a log line; the request counts as answered
        // and is not retried.
        if (!ok) {
          LogWarningIfEnabled("MobileServiceMux - request [%d] failed, an error occurred during processing its response.",
                              id);
        }
      }
      break;
    }
    // The response dies here, so a listener must not keep the pointer.
    delete response;
  }
  if (read == 0) {
    LogWarningIfEnabled("An error occured during response processing, all unprocessed requests will be requeued");
  }
}

KeftRequest* MobileServiceMux::TakeNext(KeftBatch* batch) {
  // Each call searches from the front again, because a listener run between two calls may have
  // withdrawn further requests from this batch.
  for (KeftRequest*& entry : batch->requests) {
    if (entry != nullptr) {
      KeftRequest* request = entry;
      entry = nullptr;
      return request;
    }
  }
  return nullptr;
}

void MobileServiceMux::RequeueOrFail(KeftBatch* batch, HttpRequest* http) {
  while (KeftRequest* request = TakeNext(batch)) {
    if (request->CanRetry()) {
      scheduler_->Defer(request, request->NextBackoff());
    } else {
      HandError(batch, http, request, kKeftStatusRetriesSpent);
    }
  }
}

void MobileServiceMux::FailAll(KeftBatch* batch, HttpRequest* http, int32_t code) {
  while (KeftRequest* request = TakeNext(batch)) HandError(batch, http, request, code);
}

void MobileServiceMux::HandError(KeftBatch* batch, HttpRequest* http, KeftRequest* request, int32_t status) {
  KeftResponseListener* listener = request->listener();
  if (listener == nullptr) return;
  // The error lives on the stack and is valid only during the call.
  KeftErrorResponse error(request->id(), status, http, &batch->response_info);
  bool ok = true;
  listener->HandleResponse(request, &error, &ok);
}
