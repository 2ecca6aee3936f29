// The send scheduler: quiet-time batching on the alarm list and deferred
// retries.
#include "common/keft/public/keftsendscheduler.h"

#include <algorithm>

KeftRequestSink::~KeftRequestSink() = default;

KeftDeferredRequest::KeftDeferredRequest(KeftSendScheduler* scheduler, Alarm* alarm, KeftRequest* request)
    : scheduler_(scheduler), alarm_(alarm), request_(request) {}

KeftDeferredRequest::~KeftDeferredRequest() {
  if (alarm_ != nullptr) alarm_->Cancel();
}

void KeftDeferredRequest::OnAlarm(Alarm*) {
  // The list recycles a fired alarm itself.
  alarm_ = nullptr;
  if (scheduler_->TakeDeferred(this)) scheduler_->Add(request_, true);
  delete this;
}

KeftSendScheduler::KeftSendScheduler(KeftRequestSink* sink, AlarmList* alarms, Clock* clock)
    : sink_(sink), alarms_(alarms), clock_(clock) {}

KeftSendScheduler::~KeftSendScheduler() {
  CancelAlarm();
  GVector<KeftDeferredRequest*> deferred;
  deferred.Swap(&deferred_);
  for (KeftDeferredRequest* entry : deferred) delete entry;
}

void KeftSendScheduler::Add(KeftRequest* request, bool send_now) {
  pending_.Append(request);
  if (send_now) {
    FlushNow();
    return;
  }
  int64_t now = static_cast<int64_t>(clock_->Ticks());
  quiet_deadline_ = now + kQuietMicros;
  if (alarm_ == nullptr) {
    latest_deadline_ = now + kLongestWaitMicros;
    ScheduleAlarm(kQuietMicros);
  }
}

void KeftSendScheduler::FlushNow() {
  CancelAlarm();
  // The sink may submit again while it sends (a listener that starts the
  // next request), so pending is emptied before it is handed over.
  GVector<KeftRequest*> requests;
  requests.Swap(&pending_);
  sink_->AddRequests(requests);
}

void KeftSendScheduler::Defer(KeftRequest* request, int64_t delay) {
  Alarm* alarm = alarms_->NewAlarm(delay);
  KeftDeferredRequest* entry = new KeftDeferredRequest(this, alarm, request);
  deferred_.Append(entry);
  alarm->Schedule(entry);
}

void KeftSendScheduler::OnAlarm(Alarm* alarm) {
  if (alarm != alarm_) return;
  // The list recycles the alarm once this call returns.
  alarm_ = nullptr;
  int64_t remaining = std::min(quiet_deadline_, latest_deadline_) - static_cast<int64_t>(clock_->Ticks());
  if (remaining <= 0) {
    FlushNow();
  } else {
    ScheduleAlarm(remaining);
  }
}

void KeftSendScheduler::Remove(KeftRequest* request) {
  // A request may wait for more than one retry; none may outlive it.
  for (int i = 0; i < deferred_.count();) {
    KeftDeferredRequest* entry = deferred_[i];
    if (entry->request() != request) {
      ++i;
      continue;
    }
    deferred_.Erase(&deferred_[i], 1);
    delete entry;
  }
  for (KeftRequest*& entry : pending_) {
    if (entry == request) entry = nullptr;
  }
}

void KeftSendScheduler::ScheduleAlarm(int64_t delay) {
  alarm_ = alarms_->NewAlarm(delay);
  alarm_->Schedule(this);
}

void KeftSendScheduler::CancelAlarm() {
  if (alarm_ == nullptr) return;
  Alarm* alarm = alarm_;
  alarm_ = nullptr;
  alarm->Cancel();
}

bool KeftSendScheduler::TakeDeferred(KeftDeferredRequest* entry) {
  for (KeftDeferredRequest*& slot : deferred_) {
    if (slot == entry) {
      deferred_.Erase(&slot, 1);
      return true;
    }
  }
  return false;
}
