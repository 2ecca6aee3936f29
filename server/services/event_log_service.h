// The stand-in server's usage-event service "g:log:ev": it keeps every event
// it receives, read with the client's own message classes, and answers an
// empty message with status 200 or the status a test gives an event's code;
// a message that does not parse gets status 400.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/mux_endpoint.h"

namespace ombrix::server {

// One event as the service read it; absent fields read as not had.
struct UserEventSeen {
  int id = 0;  // of the record
  bool parsed = false;
  int code = 0;
  bool has_text = false;
  std::string text;
  bool has_value = false;
  int value = 0;
  std::vector<int> values;  // group 12, in order
  bool has_duration = false;
  int duration_ms = 0;  // time minus start time
  bool has_time = false;
  int64_t time_ms = 0;  // since 1970
};

class EventLogHandler {
 public:
  explicit EventLogHandler(MuxEndpoint* endpoint);
  ~EventLogHandler();
  EventLogHandler(const EventLogHandler&) = delete;
  EventLogHandler& operator=(const EventLogHandler&) = delete;

  // Events of this code are answered with status (and an empty payload).
  void SetStatus(int code, int status);
  // Every event so far, oldest first.
  std::vector<UserEventSeen> Events() const;
  // Their codes alone.
  std::vector<int> Codes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The event as the service reads a record's payload.
UserEventSeen ReadUserEvent(const MuxRequestRecord& record);

}  // namespace ombrix::server
