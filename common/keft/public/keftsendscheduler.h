// The send scheduler in front of the request multiplexer: holds submitted
// requests for a short quiet time so that several share one POST, and holds
// requests that wait for a retry.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/keftrecord.h"

// Where the scheduler hands its requests: the multiplexer.
class KeftRequestSink {
 public:
  virtual ~KeftRequestSink();
  // requests may hold null entries (withdrawn requests).
  virtual void AddRequests(const GVector<KeftRequest*>& requests) = 0;
};

class KeftSendScheduler;

// A request that waits for its retry; it ends itself when its alarm fires.
class KeftDeferredRequest : public AlarmCallback {
 public:
  KeftDeferredRequest(KeftSendScheduler* scheduler, Alarm* alarm, KeftRequest* request);
  // Cancels the alarm while it is still pending.
  ~KeftDeferredRequest() override;
  KeftDeferredRequest(const KeftDeferredRequest&) = delete;
  KeftDeferredRequest& operator=(const KeftDeferredRequest&) = delete;

  // Hands the request to the scheduler for sending at once, then deletes
  // itself.
  void OnAlarm(Alarm* alarm) override;
  KeftRequest* request() const { return request_; }

 private:
  KeftSendScheduler* scheduler_;
  Alarm* alarm_;
  KeftRequest* request_;
};

class KeftSendScheduler : public AlarmCallback {
 public:
  static constexpr int64_t kQuietMicros = 100000;
  static constexpr int64_t kLongestWaitMicros = 1000000;

  // sink, alarms and clock are borrowed.
  KeftSendScheduler(KeftRequestSink* sink, AlarmList* alarms, Clock* clock);
  // Cancels the pending alarm and deletes every deferred request.
  ~KeftSendScheduler() override;
  KeftSendScheduler(const KeftSendScheduler&) = delete;
  KeftSendScheduler& operator=(const KeftSendScheduler&) = delete;

  // The submission of every sender. send_now hands the request and everything
  // pending to the sink at once; otherwise the request waits for 100 ms of
  // quiet, at most 1 s after the first waiting one.
  void Add(KeftRequest* request, bool send_now);
  // Hands everything pending to the sink.
  void FlushNow();
  // Sends the request again, at once, after delay microseconds.
  void Defer(KeftRequest* request, int64_t delay);
  void OnAlarm(Alarm* alarm) override;
  // Forgets the request: every deferred entry of it is deleted and every
  // pending entry of it becomes null.
  void Remove(KeftRequest* request);

  int pending_count() const { return pending_.count(); }
  int deferred_count() const { return deferred_.count(); }

 private:
  friend class KeftDeferredRequest;
  void ScheduleAlarm(int64_t delay);
  void CancelAlarm();
  // Takes the entry off the deferred list; false when it is no longer there.
  bool TakeDeferred(KeftDeferredRequest* entry);

  KeftRequestSink* sink_;
  AlarmList* alarms_;
  Clock* clock_;
  Alarm* alarm_ = nullptr;
  GVector<KeftRequest*> pending_;
  GVector<KeftDeferredRequest*> deferred_;
  int64_t quiet_deadline_ = 0;
  int64_t latest_deadline_ = 0;
};
