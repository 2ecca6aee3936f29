// Work that completes later on the UI thread: asynchronous requests and the
// request adapter, alarms polled on the periodic tick, and the shutdown
// hooks that keep outstanding background requests until they end. UI thread
// only; nothing here takes a lock.
#pragma once

#include <cstdint>

#include "common/base/public/glist.h"
#include "common/base/winm/public/winmgtime.h"

class AsyncRequest;

// Exactly one of OnComplete and OnFailed is called when a request ends; the
// request passed is the one that ended, so one listener can serve several.
class RequestListener {
 public:
  virtual void OnComplete(AsyncRequest* request) = 0;
  virtual void OnFailed(AsyncRequest* request) = 0;
  virtual void OnProgress(AsyncRequest* request);
  virtual ~RequestListener();
};

class AsyncRequest {
 public:
  virtual void Start(RequestListener* listener) = 0;
  // After Cancel the listener hears nothing more.
  virtual void Cancel() = 0;
  virtual ~AsyncRequest();
};

// The base of the service-level requests: runs one inner request at a time,
// lets the subclass interpret its end, and reports its own end to its
// listener. It deletes itself after reporting, and when cancelled.
class RequestAdapter : public AsyncRequest {
 public:
  // class_name (static text) names the adapter in its log lines; inner, the
  // first inner request, is owned until it ends.
  RequestAdapter(const char* class_name, AsyncRequest* inner);
  // Fatal when already started.
  void Start(RequestListener* listener) override;
  // Cancels the inner request and deletes the adapter; nobody is told.
  void Cancel() override;
  // Cancels an inner request that is still held.
  ~RequestAdapter() override;

 protected:
  // The inner request completed; the step may clear the success flag, or
  // start another inner request to go on.
  virtual void OnInnerComplete(AsyncRequest* inner) = 0;
  // The inner request failed; the step may set the success flag.
  virtual void OnInnerFailed(AsyncRequest* inner);

  // Makes request the inner request and starts it; from inside a step it
  // starts once the step has returned.
  void StartInner(AsyncRequest* request);
  AsyncRequest* inner() const { return inner_; }
  bool success() const { return success_; }
  void set_success(bool success) { success_ = success; }

 private:
  // The listener part given to the inner requests.
  class InnerListener : public RequestListener {
   public:
    explicit InnerListener(RequestAdapter* adapter) : adapter_(adapter) {}
    void OnComplete(AsyncRequest* request) override;
    void OnFailed(AsyncRequest* request) override;
    void OnProgress(AsyncRequest* request) override;

   private:
    RequestAdapter* adapter_;
  };

  // The inner request ended: runs the step, then reports and deletes the
  // adapter unless the step started another inner request.
  void InnerEnded(AsyncRequest* request, bool success, const char* what, const char* outcome);
  void Log(const char* what) const;

  InnerListener inner_listener_{this};
  RequestListener* listener_ = nullptr;
  AsyncRequest* inner_;
  const char* class_name_;
  bool success_ = false;
  bool in_step_ = false;
};

class Alarm;

class AlarmCallback {
 public:
  virtual void OnAlarm(Alarm* alarm) = 0;
  virtual ~AlarmCallback();
};

class AlarmList;

// A one-shot alarm: created with a delay, scheduled once, then fired or
// cancelled, after which it returns to its list and must not be used again.
class Alarm : public GListNode {
 public:
  // Fatal for a null callback or an alarm already scheduled. Due at the
  // clock's ticks now plus the delay.
  virtual void Schedule(AlarmCallback* callback);
  virtual void Cancel();
  ~Alarm() override;

 private:
  friend class AlarmList;
  explicit Alarm(AlarmList* list) : list_(list) {}

  AlarmList* list_;
  AlarmCallback* callback_ = nullptr;  // null while not scheduled
  int64_t value_ = -1;                 // delay, then due ticks; -1 while spare
};

// Alarms in order of their due times, fired by polling: FireDueAlarms runs
// on every tick of the 3000 ms timer, so an alarm fires on the first tick at
// or after its due time.
class AlarmList {
 public:
  static constexpr int kMaxSpares = 8;

  AlarmList();
  AlarmList(const AlarmList&) = delete;
  AlarmList& operator=(const AlarmList&) = delete;
  // Fatal while alarms are scheduled.
  virtual ~AlarmList();
  // Fatal for a negative delay (clock ticks: microseconds). The alarm is not
  // yet scheduled.
  virtual Alarm* NewAlarm(int64_t delay);
  // Called whenever the schedule changes; nothing to do here.
  virtual void OnScheduleChanged();

  // Fires every alarm due by now, the earliest first; alarms that callbacks
  // schedule and that are already due fire in the same pass.
  void FireDueAlarms();

  int scheduled_count() const { return scheduled_.count(); }
  int spare_count() const { return spare_.count(); }

 private:
  friend class Alarm;
  void Schedule(Alarm* alarm);
  // Clears the callback, then keeps the node as a spare or deletes it.
  void Recycle(Alarm* alarm);

  WinmClock clock_;
  GList scheduled_;
  GList spare_;
};

// Keeps an outstanding background request that nobody else waits for; the
// caller starts the request with the hook as its listener. The hook leaves
// the list and deletes itself when the request ends; RunShutdownHooks
// cancels the requests still outstanding.
class ShutdownHook : public GListNode, public RequestListener {
 public:
  // Fatal once shutdown has begun or for a null request.
  explicit ShutdownHook(AsyncRequest* request);
  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;
  void OnProgress(AsyncRequest* request) override;
  ~ShutdownHook() override;

  // Unlinks and deletes the hook; fatal once the list is gone.
  void Remove();

 private:
  friend void RunShutdownHooks();
  AsyncRequest* request_;  // not owned
};

// Cancels every outstanding hooked request in the order they were added and
// frees the list.
void RunShutdownHooks();
// Set by the services container right after it ran the hooks; no hook may be
// created afterwards.
void SetShutdownBegun();
