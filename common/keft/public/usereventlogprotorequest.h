// The request of the usage-event service: one event message out; the reply's
// body is not looked at.
#pragma once

#include "common/keft/public/keftprotorequest.h"
#include "common/keft/public/usereventproto.h"

extern const char kUserEventLogServiceName[];  // "g:log:ev"

class UserEventLogProtoRequest : public KeftProtoRequest {
 public:
  // message stays the sender's; it is read only when a send starts, which
  // serializes it into the request's payload.
  explicit UserEventLogProtoRequest(const UserEventProto* message);

  // Succeeds when the body could be read, whatever it holds.
  bool ParseResponse(DataReader* reader) override;
  void WriteRequest(DataWriter* writer) override;

  // The outcome of the last reply's parse; false before any.
  bool parsed() const { return parsed_; }

 private:
  const UserEventProto* message_;
  bool parsed_ = false;
};
