// MobileServiceMux: the one channel of the typed service requests to the
// server. It packs queued requests behind the client information into one
// POST, matches the answer's records to the requests by id, and decides which
// failures requeue a request and which end it.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/keftrecord.h"
#include "common/keft/public/keftresponse.h"
#include "common/keft/public/keftsendscheduler.h"
#include "common/net/http/winm/public/httpfactory.h"
#include "common/net/http/winm/public/httprequest.h"

// One POST and what belongs to it.
struct KeftBatch {
  KeftBatch() = default;
  // Releases the HTTP request while it is still held, and does so first: its
  // worker writes into the buffers below until the release has joined it.
  ~KeftBatch();
  KeftBatch(const KeftBatch&) = delete;
  KeftBatch& operator=(const KeftBatch&) = delete;

  // Asks the factory for the POST of body to url.
  void StartPost(HttpFactory* http, const GString& url);

  int32_t client_info_size = 0;
  // Owned until its final callback begins; it deletes itself after that
  // callback.
  HttpRequest* http_request = nullptr;
  GVector<uint8_t> body;
  GVector<uint8_t> response;
  // In body order; withdrawn and answered ones become null.
  GVector<KeftRequest*> requests;
  HttpResponseInfo response_info;
};

class MobileServiceMux : public HttpRequestListener, public KeftRequestSink {
 public:
  // One POST carries requests up to this many bytes; its first request goes
  // whatever its size.
  static constexpr int32_t kMaxBodyBytes = 0x8000;

  // alarms, http and clock are borrowed; client_info and config are owned
  // (client_info reads config).
  MobileServiceMux(AlarmList* alarms, HttpFactory* http, Clock* clock, KeftClientInfo* client_info,
                   KeftClientConfig* config);
  // Deletes the client information, the scheduler (its alarms and deferred
  // entries) and the configuration, then the POSTs in flight from the last
  // to the first: each releases its HTTP request before the buffers that the
  // request's worker writes into. Queued and pending requests belong to
  // their senders.
  ~MobileServiceMux() override;
  MobileServiceMux(const MobileServiceMux&) = delete;
  MobileServiceMux& operator=(const MobileServiceMux&) = delete;

  KeftSendScheduler* scheduler() const { return scheduler_; }
  KeftClientInfo* client_info() const { return client_info_; }
  // The clock of the calls made over this multiplexer.
  Clock* clock() const { return clock_; }

  // While paused, requests only queue. Set and cleared by its owners, who
  // call SendQueued after clearing it.
  bool paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }

  void AddRequests(const GVector<KeftRequest*>& requests) override;
  // Sends everything queued, in as many POSTs as the size rule needs.
  void SendQueued();
  // Withdraws the request everywhere: deferred, pending, in flight, queued.
  // Its listener hears nothing more.
  void RemoveRequest(KeftRequest* request);

  void OnComplete(HttpRequest* request) override;
  void OnFailed(HttpRequest* request) override;
  // The HTTP request appends the data to the batch itself.
  void OnData(HttpRequest* request) override;

  int queued_count() const { return queue_.count(); }
  int in_flight_count() const { return in_flight_.count(); }

 private:
  // The batch whose POST this is, or null; it stays on the in-flight list
  // until its answer has been delivered, so that RemoveRequest reaches it.
  KeftBatch* FindBatch(HttpRequest* request) const;
  void Finish(KeftBatch* batch);
  // Delivers the records that follow the protocol version; the requests
  // without an answer stay in the batch.
  void DeliverResponses(KeftBatch* batch, HttpRequest* http, DataReader* reader);
  bool HasBinaryContentType(HttpRequest* http) const;
  // The records handed to listeners carry http, the POST's request, which is
  // alive while it calls back. Each request still in the batch is deferred
  // for a retry while it has attempts left, else fails with status -3.
  void RequeueOrFail(KeftBatch* batch, HttpRequest* http);
  // Each request still in the batch fails with status code.
  void FailAll(KeftBatch* batch, HttpRequest* http, int32_t code);
  // Takes the next request off the batch (null when none is left) so that a
  // listener that withdraws another request of the same batch finds it no
  // longer there or not yet handled.
  static KeftRequest* TakeNext(KeftBatch* batch);
  // Hands the request's listener an error response with that status.
  void HandError(KeftBatch* batch, HttpRequest* http, KeftRequest* request, int32_t status);

  uint32_t id_counter_ = 0;
  bool paused_ = false;
  KeftSendScheduler* scheduler_;
  HttpFactory* http_;
  KeftClientInfo* client_info_;
  KeftClientConfig* config_;
  Clock* clock_;
  GVector<KeftRequest*> assembling_;
  GVector<KeftRequest*> queue_;
  GVector<KeftBatch*> in_flight_;
};
