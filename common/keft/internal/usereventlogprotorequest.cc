// The usage-event service's request class.
#include "common/keft/public/usereventlogprotorequest.h"

// Sends one usage-event message, serialized through the sender's pointer at each write, and judges
// a reply by the reader's state alone, without reading its bytes.
const char kUserEventLogServiceName[] = "g:log:ev";

UserEventLogProtoRequest::UserEventLogProtoRequest(const UserEventProto* message)
    : KeftProtoRequest(GString::FromUtf8(kUserEventLogServiceName)), message_(message) {}

bool UserEventLogProtoRequest::ParseResponse(DataReader* reader) {
  parsed_ = !reader->failed();
  return parsed_;
}

void UserEventLogProtoRequest::WriteRequest(DataWriter* writer) { message_->SerializeTo(writer); }
