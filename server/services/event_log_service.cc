// The usage-event service of the stand-in server: reading each event message
// and answering it.
#include "server/services/event_log_service.h"

#include <mutex>

#include "common/base/public/datastream.h"
#include "common/keft/public/usereventlogprotorequest.h"
#include "common/keft/public/usereventproto.h"

namespace ombrix::server {

namespace {

// Reads usage events from request records, logs them and answers with an empty payload. The
// service callback runs the state's Answer, which parses the record through ReadUserEvent, appends
// the result and looks up a status by event code. Setters and getters reach the same state under
// its mutex.
constexpr int kStatusOk = 200;
constexpr int kStatusBadRequest = 400;

}  // namespace

// Fills in the fields even when parsing fails, so callers must check parsed before relying on
// them. The has-flags tell an absent field from one sent with its default value.
UserEventSeen ReadUserEvent(const MuxRequestRecord& record) {
  UserEventSeen seen;
  seen.id = record.id;
  GVector<uint8_t> bytes(static_cast<int>(record.payload.size()),
                         reinterpret_cast<const uint8_t*>(record.payload.data()));
  DataReader reader(&bytes);
  UserEventProto event;
  seen.parsed = event.ParseFrom(&reader, nullptr);
  seen.code = event.code.value();
  seen.has_text = event.text.has();
  GVector<uint8_t> text;
  event.text.value().ToUtf8(&text);
  // The buffer is copied by its count, as it is not treated as zero-terminated.
  seen.text.assign(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(text.count()));
  seen.has_value = event.value.has();
  seen.value = event.value.value();
  for (int i = 0; i < event.values.count(); ++i) seen.values.push_back(event.values[i].number.value());
  seen.has_duration = event.duration_ms.has();
  seen.duration_ms = event.duration_ms.value();
  seen.has_time = event.time_ms.has();
  seen.time_ms = event.time_ms.value();
  return seen;
}

struct EventLogHandler::State {
  mutable std::mutex mutex;
  std::map<int, int> statuses;
  std::vector<UserEventSeen> events;

  // An event that does not parse is still logged, and its 400 wins over a status set for its code.
  MuxAnswer Answer(const MuxRequestRecord& record) {
    UserEventSeen seen = ReadUserEvent(record);
    int status = kStatusOk;
    {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(seen);
      auto it = statuses.find(seen.code);
      // Codes without an entry keep status 200.
      if (it != statuses.end()) status = it->second;
    }
    if (!seen.parsed) return MakeAnswer(kStatusBadRequest, "");
    return MakeAnswer(status, "");
  }
};

EventLogHandler::EventLogHandler(MuxEndpoint* endpoint) : state_(std::make_shared<State>()) {
  // The callback holds its own reference, so the state outlives the handler for as long as the
  // service stays registered.
  std::shared_ptr<State> state = state_;
  endpoint->SetService(kUserEventLogServiceName,
                       [state](const MuxRequestRecord& record) { return state->Answer(record); });
}

EventLogHandler::~EventLogHandler() = default;

// Applies to events looked up from now on; a second call for the same code replaces the first.
void EventLogHandler::SetStatus(int code, int status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->statuses[code] = status;
}

std::vector<UserEventSeen> EventLogHandler::Events() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->events;
}

std::vector<int> EventLogHandler::Codes() const {
  std::vector<int> codes;
  // Goes through Events(), which locks and copies, so this method must not hold the lock itself.
  for (const UserEventSeen& seen : Events()) codes.push_back(seen.code);
  return codes;
}

}  // namespace ombrix::server
