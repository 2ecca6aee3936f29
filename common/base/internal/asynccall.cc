// Asynchronous requests and the request adapter, alarms, and shutdown hooks.
#include "common/base/public/asynccall.h"

#include "common/base/public/logging.h"

namespace {

// Chains asynchronous requests, runs timed callbacks and cancels requests still outstanding at
// shutdown. A RequestAdapter listens to one inner request at a time; when that ends, a step may
// supply another, and otherwise the adapter reports once to its own listener and deletes itself.
// An AlarmList keeps scheduled alarms sorted by due time and reuses finished ones; they run only
// when FireDueAlarms is called. A ShutdownHook is a request's listener that removes itself when
// the request ends, and RunShutdownHooks cancels the requests whose hooks remain.
GList* g_shutdown_hooks = nullptr;
bool g_shutdown_begun = false;

}  // namespace

void RequestListener::OnProgress(AsyncRequest*) {}
RequestListener::~RequestListener() = default;
AsyncRequest::~AsyncRequest() = default;

// ---- RequestAdapter ---------------------------------------------------------

RequestAdapter::RequestAdapter(const char* class_name, AsyncRequest* inner)
    : inner_(inner), class_name_(class_name) {}

RequestAdapter::~RequestAdapter() {
  if (inner_ != nullptr) inner_->Cancel();
}

// The adapter's address is the number in its log lines.
void RequestAdapter::Log(const char* what) const {
  LogDebug("RequestAdapter %s %d: %s", class_name_, static_cast<int>(reinterpret_cast<intptr_t>(this)), what);
}

void RequestAdapter::Start(RequestListener* listener) {
  Log("start");
  KDASSERT(listener_ == nullptr, "RequestAdapter started twice");
  listener_ = listener;
  inner_->Start(&inner_listener_);
}

void RequestAdapter::Cancel() {
  Log("cancel");
  if (inner_ != nullptr) {
    AsyncRequest* inner = inner_;
    // Cleared first, because the destructor run by the delete below cancels inner_ if it is still
    // set.
    inner_ = nullptr;
    inner->Cancel();
  }
  delete this;
}

// Without an override a failure is passed on, since success_ stays false.
void RequestAdapter::OnInnerFailed(AsyncRequest*) {}

void RequestAdapter::StartInner(AsyncRequest* request) {
  inner_ = request;
  // During a step the request is only stored; InnerEnded starts it once the step has returned.
  if (!in_step_) request->Start(&inner_listener_);
}

void RequestAdapter::InnerEnded(AsyncRequest* request, bool success, const char* what, const char* outcome) {
  KDASSERT(request == inner_, "RequestAdapter callback from a foreign request");
  // Cleared before the step, so that a non-null inner_ afterwards means the step has supplied a
  // next request.
  inner_ = nullptr;
  Log(what);
  // Set before the step, which may overturn it; the choice of report below reads success_, not the
  // parameter.
  success_ = success;
  in_step_ = true;
  if (success) {
    OnInnerComplete(request);
  } else {
    OnInnerFailed(request);
  }
  in_step_ = false;
  if (inner_ != nullptr) {
    // The chain goes on; a request that ends at once may delete the adapter
    // inside Start, so nothing of it is touched afterwards.
    inner_->Start(&inner_listener_);
    return;
  }
  Log(outcome);
  if (success_) {
    listener_->OnComplete(this);
  } else {
    listener_->OnFailed(this);
  }
  // The listener may still use the adapter during its callback, but must leave the deletion to
  // this line.
  delete this;
}

void RequestAdapter::InnerListener::OnComplete(AsyncRequest* request) {
  adapter_->InnerEnded(request, true, "inner request complete", "complete");
}

void RequestAdapter::InnerListener::OnFailed(AsyncRequest* request) {
  adapter_->InnerEnded(request, false, "inner request failed", "failed");
}

void RequestAdapter::InnerListener::OnProgress(AsyncRequest* request) {
  KDASSERT(request == adapter_->inner_, "RequestAdapter progress from a foreign request");
  adapter_->listener_->OnProgress(adapter_);
}

// ---- Alarms -----------------------------------------------------------------

AlarmCallback::~AlarmCallback() = default;

void Alarm::Schedule(AlarmCallback* callback) {
  KDASSERT(callback != nullptr, "Alarm scheduled without a callback");
  KDASSERT(callback_ == nullptr, "Alarm scheduled twice");
  callback_ = callback;
  list_->Schedule(this);
}

void Alarm::Cancel() {
  // An alarm not yet scheduled has no callback and is in no schedule, so it goes straight to the
  // recycling.
  if (callback_ != nullptr) {
    list_->scheduled_.Remove(this);
    list_->OnScheduleChanged();
  }
  list_->Recycle(this);
}

Alarm::~Alarm() = default;

AlarmList::AlarmList() = default;

AlarmList::~AlarmList() {
  KDASSERT(scheduled_.IsEmpty(), "AlarmList destroyed with alarms scheduled");
  spare_.Clear();
}

Alarm* AlarmList::NewAlarm(int64_t delay) {
  KDASSERT(delay >= 0, "Alarm with a negative delay");
  Alarm* alarm;
  if (spare_.IsEmpty()) {
    alarm = new Alarm(this);
  } else {
    alarm = static_cast<Alarm*>(spare_.first());
    spare_.Remove(alarm);
    KDEXPECT(alarm->callback_ == nullptr);
  }
  // Until Schedule adds the clock's ticks, value_ holds a delay and not a due time.
  alarm->value_ = delay;
  return alarm;
}

void AlarmList::OnScheduleChanged() {}

void AlarmList::Schedule(Alarm* alarm) {
  alarm->value_ += static_cast<int64_t>(clock_.Ticks());
  GListNode* position = scheduled_.first();
  // Stops at the first alarm that is not due earlier, so equal times fire newest first: a new 500
  // goes before an existing 500 but after a 200.
  while (position != scheduled_.end() && static_cast<Alarm*>(position)->value_ < alarm->value_) {
    position = position->next();
  }
  scheduled_.PushBack(alarm, position);
  OnScheduleChanged();
}

void AlarmList::Recycle(Alarm* alarm) {
  alarm->callback_ = nullptr;
  if (spare_.count() >= kMaxSpares) {
    delete alarm;
    return;
  }
  alarm->value_ = -1;
  spare_.PushBack(alarm);
}

void AlarmList::FireDueAlarms() {
  // The clock is read once for the whole pass. With now at 400 and alarms due at 300 and 500, the
  // first fires and the sorted list lets the loop stop at the second.
  int64_t now = static_cast<int64_t>(clock_.Ticks());
  while (!scheduled_.IsEmpty()) {
    auto* alarm = static_cast<Alarm*>(scheduled_.first());
    KDEXPECT(alarm->callback_ != nullptr);
    if (alarm->value_ > now) break;
    scheduled_.Remove(alarm);
    KDASSERT(alarm->callback_ != nullptr, "Alarm due without a callback");
    alarm->callback_->OnAlarm(alarm);
    // callback_ stays set until this point, so scheduling an alarm again from inside its own
    // callback trips the assertion in Alarm::Schedule.
    Recycle(alarm);
  }
  OnScheduleChanged();
}

// ---- Shutdown hooks ---------------------------------------------------------

ShutdownHook::ShutdownHook(AsyncRequest* request) : request_(request) {
  KDASSERT(!g_shutdown_begun, "ShutdownHook after shutdown");
  KDASSERT(request != nullptr, "ShutdownHook without a request");
  if (g_shutdown_hooks == nullptr) g_shutdown_hooks = new GList();
  g_shutdown_hooks->PushBack(this);
}

void ShutdownHook::OnComplete(AsyncRequest*) { Remove(); }
void ShutdownHook::OnFailed(AsyncRequest*) { Remove(); }
void ShutdownHook::OnProgress(AsyncRequest*) {}
ShutdownHook::~ShutdownHook() = default;

void ShutdownHook::Remove() {
  KDASSERT(g_shutdown_hooks != nullptr, "ShutdownHook removed after the hooks ran");
  g_shutdown_hooks->Remove(this);
  delete this;
}

void RunShutdownHooks() {
  if (g_shutdown_hooks == nullptr) return;
  while (!g_shutdown_hooks->IsEmpty()) {
    auto* hook = static_cast<ShutdownHook*>(g_shutdown_hooks->first());
    g_shutdown_hooks->Remove(hook);
    hook->request_->Cancel();
    delete hook;
  }
  delete g_shutdown_hooks;
  // The null pointer makes a second run return at once and lets a later hook create a new list.
  g_shutdown_hooks = nullptr;
}

void SetShutdownBegun() { g_shutdown_begun = true; }
