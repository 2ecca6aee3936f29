// Usage events: what the application records (start, searches, quitting,
// ...) with its time, kept in memory and sent, one "g:log:ev" request per
// event, when the application goes to the background with enough of them
// waiting. Nothing is stored: events still waiting at exit are lost. UI
// thread only.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gtime.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/usereventlogprotorequest.h"
#include "common/keft/public/usereventproto.h"
#include "vusk/common/inc/prefstore.h"

// The codes of the events the application records.
constexpr int32_t kUserEventSearch = 4;
constexpr int32_t kUserEventHistoryCleared = 9;
constexpr int32_t kUserEventQuit = 41;
constexpr int32_t kUserEventTermsFirstAccepted = 42;
constexpr int32_t kUserEventStart = 56;
constexpr int32_t kUserEventLaunchBarRelayout = 103;

class UserEvent {
 public:
  explicit UserEvent(int32_t type_id) : type_id_(type_id) {}
  virtual ~UserEvent();
  UserEvent(const UserEvent&) = delete;
  UserEvent& operator=(const UserEvent&) = delete;

  // A new message, the caller's: the code always; the time and the time
  // since the start when they are after 1970; the text when not empty; the
  // value with its list when the value is not negative.
  virtual UserEventProto* ToProto() const;

  int32_t type_id() const { return type_id_; }
  // Zero when none.
  const GTime& start_time() const { return start_time_; }
  void set_start_time(const GTime& time) { start_time_ = time; }
  // Zero until recorded.
  const GTime& time() const { return time_; }
  void set_time(const GTime& time) { time_ = time; }
  const GString& text() const { return text_; }
  void set_text(const GString& text) { text_ = text; }
  // -1 for none.
  int32_t value() const { return value_; }
  void set_value(int32_t value) { value_ = value; }
  const GVector<int32_t>& values() const { return values_; }
  void AddValue(int32_t value) { values_.Append(value); }

 private:
  int32_t type_id_;
  GTime start_time_;
  GTime time_;
  GString text_;
  int32_t value_ = -1;
  GVector<int32_t> values_;
};

class UserEventLogRequestAdapter;

// One event's request while it runs: the request itself, its running
// adapter, and how it went.
class UserEventLogRequest {
 public:
  // message stays the caller's; it is serialized when the adapter starts.
  explicit UserEventLogRequest(const UserEventProto* message) : request_(message) {}
  virtual ~UserEventLogRequest();
  UserEventLogRequest(const UserEventLogRequest&) = delete;
  UserEventLogRequest& operator=(const UserEventLogRequest&) = delete;

  // The adapter of one send, over a new call of the request; it becomes the
  // running adapter.
  virtual UserEventLogRequestAdapter* NewAdapter();

  UserEventLogProtoRequest* request() { return &request_; }
  bool busy() const { return busy_; }
  bool result() const { return result_; }
  UserEventLogRequestAdapter* adapter() const { return adapter_; }

 private:
  friend class UserEventLogRequestAdapter;

  bool busy_ = false;
  bool result_ = false;
  UserEventLogRequestAdapter* adapter_ = nullptr;
  UserEventLogProtoRequest request_;
};

class UserEventLogRequestAdapter : public RequestAdapter {
 public:
  // call: the holder's request's call for this send.
  UserEventLogRequestAdapter(UserEventLogRequest* holder, KeftCall* call);
  // Marks the holder busy, then starts the call.
  void Start(RequestListener* listener) override;

 protected:
  void OnInnerComplete(AsyncRequest* inner) override;
  void OnInnerFailed(AsyncRequest* inner) override;

 private:
  // The send has ended: the holder is no longer busy nor runs this adapter.
  void Release();

  UserEventLogRequest* holder_;
};

class EventRecorder : public RequestListener {
 public:
  // Events waiting before a flush sends them.
  static constexpr int kFlushThreshold = 10;

  // clock and prefs are borrowed; both are required.
  EventRecorder(Clock* clock, PrefStorage* prefs);
  // Drops the waiting events and cancels the running requests: nothing of
  // them is sent or heard afterwards.
  virtual ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  // Takes the event (null is ignored). While enabled it is stamped with the
  // current time (its earlier time becoming its start time), kept and
  // counted in pref 25; otherwise it is deleted.
  virtual void AddEvent(UserEvent* event);
  virtual void SetEnabled(bool enabled);
  virtual bool IsEnabled() const;

  // With at least kFlushThreshold events waiting, sends each as its own
  // request; all but the last wait in the multiplexer's scheduler, so that
  // the last one hands them over together.
  void Flush();
  // A finished adapter leaves with its holder; pref 26 counts it.
  void RemoveRequest(AsyncRequest* finished);

  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;

  int pending_count() const { return pending_.count(); }
  int running_count() const { return adapters_.count(); }

 private:
  void SendEvent(const UserEvent& event, bool send_now);
  // Adds one to pref 25 or 26.
  void IncreaseCounter(int id);

  Clock* clock_;
  PrefStore prefs_;
  bool enabled_ = true;
  GVector<UserEvent*> pending_;
  GVector<UserEventLogRequest*> holders_;
  // Parallel to holders_.
  GVector<UserEventLogRequestAdapter*> adapters_;
};
