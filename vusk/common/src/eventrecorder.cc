// Usage events: the event's message, the requests of a flush with their
// holders and adapters, and the two counters in the preferences.
#include "vusk/common/inc/eventrecorder.h"

#include "common/base/public/logging.h"

UserEvent::~UserEvent() = default;

UserEventProto* UserEvent::ToProto() const {
  UserEventProto* message = new UserEventProto;
  message->code.Set(type_id_);
  int64_t time_ms = time_.ToMillisSinceEpoch();
  int64_t start_ms = start_time_.ToMillisSinceEpoch();
  if (time_ms > 0) message->time_ms.Set(time_ms);
  // The low 32 bits, as the message's field holds them.
  if (start_ms > 0) message->duration_ms.Set(static_cast<int32_t>(static_cast<uint32_t>(time_ms - start_ms)));
  if (!text_.IsEmpty()) message->text.Set(text_);
  if (value_ >= 0) {
    message->value.Set(value_);
    for (int32_t number : values_) message->AddValue()->number.Set(number);
  }
  return message;
}

UserEventLogRequest::~UserEventLogRequest() = default;

UserEventLogRequestAdapter* UserEventLogRequest::NewAdapter() {
  adapter_ = new UserEventLogRequestAdapter(this, request_.NewCall());
  return adapter_;
}

UserEventLogRequestAdapter::UserEventLogRequestAdapter(UserEventLogRequest* holder, KeftCall* call)
    : RequestAdapter("UserEventLogRequestAdapter", call), holder_(holder) {}

void UserEventLogRequestAdapter::Start(RequestListener* listener) {
  holder_->busy_ = true;
  RequestAdapter::Start(listener);
}

void UserEventLogRequestAdapter::OnInnerComplete(AsyncRequest*) {
  Release();
  holder_->result_ = holder_->request_.parsed();
}

void UserEventLogRequestAdapter::OnInnerFailed(AsyncRequest*) { Release(); }

void UserEventLogRequestAdapter::Release() {
  holder_->busy_ = false;
  holder_->adapter_ = nullptr;
}

EventRecorder::EventRecorder(Clock* clock, PrefStorage* prefs) : clock_(clock), prefs_(prefs) {
  KDASSERT(clock != nullptr, "EventRecorder without a clock");
}

EventRecorder::~EventRecorder() {
  for (UserEvent* event : pending_) delete event;
  // Each cancel deletes its adapter, whose listener hears nothing.
  while (adapters_.count() > 0) {
    UserEventLogRequestAdapter* adapter = adapters_[0];
    adapters_.Erase(adapters_.begin(), 1);
    adapter->Cancel();
  }
  for (UserEventLogRequest* holder : holders_) delete holder;
}

void EventRecorder::AddEvent(UserEvent* event) {
  if (event == nullptr) return;
  if (!enabled_) {
    delete event;
    return;
  }
  event->set_start_time(event->time());
  event->set_time(GTime::FromMillisSinceEpoch(clock_->CurrentMillisSinceEpoch()));
  pending_.Append(event);
  IncreaseCounter(kPrefEventsRecorded);
}

void EventRecorder::SetEnabled(bool enabled) { enabled_ = enabled; }

bool EventRecorder::IsEnabled() const { return enabled_; }

void EventRecorder::Flush() {
  if (pending_.count() < kFlushThreshold) return;
  GVector<UserEvent*> events;
  events.Swap(&pending_);
  for (int i = 0; i < events.count(); ++i) {
    SendEvent(*events[i], i == events.count() - 1);
    delete events[i];
  }
}

// The message may go as soon as the send has started: the request has
// serialized it by then, and never sends it again.
void EventRecorder::SendEvent(const UserEvent& event, bool send_now) {
  UserEventProto* message = event.ToProto();
  UserEventLogRequest* holder = new UserEventLogRequest(message);
  holder->request()->set_send_now(send_now);
  holders_.Append(holder);
  UserEventLogRequestAdapter* adapter = holder->NewAdapter();
  adapters_.Append(adapter);
  // Without a multiplexer the adapter ends inside Start, holder and all.
  adapter->Start(this);
  delete message;
}

void EventRecorder::RemoveRequest(AsyncRequest* finished) {
  KDASSERT(holders_.count() == adapters_.count(), "EventRecorder holders and adapters differ");
  int index = adapters_.count() - 1;
  while (index >= 0 && adapters_[index] != finished) --index;
  KDASSERT(index >= 0, "EventRecorder told of an unknown request");
  UserEventLogRequest* holder = holders_[index];
  adapters_.Erase(adapters_.begin() + index, 1);
  holders_.Erase(holders_.begin() + index, 1);
  delete holder;
  IncreaseCounter(kPrefEventRequestsDone);
}

void EventRecorder::OnComplete(AsyncRequest* request) { RemoveRequest(request); }

void EventRecorder::OnFailed(AsyncRequest* request) { RemoveRequest(request); }

// An unreadable counter is left as it stands rather than started again.
void EventRecorder::IncreaseCounter(int id) {
  KDASSERT(id == kPrefEventsRecorded || id == kPrefEventRequestsDone, "EventRecorder counter id");
  int32_t count = 0;
  PrefRead read = prefs_.GetInt(id, &count);
  if (read == PrefRead::kFailed) return;
  if (read == PrefRead::kAbsent) prefs_.SetInt(id, 0);
  prefs_.SetInt(id, static_cast<int32_t>(static_cast<uint32_t>(count) + 1));
}
