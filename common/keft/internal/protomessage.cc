// The parse loop shared by every message class, and nested-message framing.
#include "common/keft/public/protomessage.h"

#include "common/base/public/logging.h"

// Parsing reads tag after tag and hands the fields to ParseFieldWith; a length-delimited child
// comes back through ParseFromInput on an input cut to its own bytes. Writing first computes the
// size, then puts the bytes into room made at the writer's end, so the two passes must agree.
ProtoMessage::~ProtoMessage() = default;

bool ProtoMessage::ParseFrom(DataReader* reader, void* context) {
  return ProtoReadThroughInput(reader, [&](ProtoInput* input) { return ParseFromInput(input, context); });
}

bool ProtoMessage::ParseFromInput(ProtoInput* input, void* context) {
  ProtoNestingGuard guard;
  if (guard.TooDeep()) return false;
  int field = 0;
  int wire_type = 0;
  while (input->ReadTag(&field, &wire_type)) {
    // The field number is not compared: in 0A 01 7A 0C 40 01 the 0C ends the message and 40 01
    // stays unread.
    if (wire_type == kProtoEndGroup) break;
    if (!ParseFieldWith(field, wire_type, input, context)) return false;
  }
  // ReadTag returns false at the end of input and on failure alike; failed() tells them apart.
  return !input->failed();
}

bool ProtoMessage::ParseField(int field, int wire_type, DataReader* reader) {
  return ProtoReadThroughInput(reader,
                               [&](ProtoInput* input) { return ParseFieldWith(field, wire_type, input, nullptr); });
}

int ProtoMessage::TypeId() const { return 0; }

namespace {

// Room for size more bytes at the end of the writer's buffer.
uint8_t* MakeRoom(DataWriter* writer, int size) {
  GVector<uint8_t>* out = writer->buffer();
  int start = out->count();
  out->Resize(start + size);
  // The pointer holds only until the buffer grows again.
  return out->data() + start;
}

}  // namespace

void ProtoMessage::SerializeTo(DataWriter* writer) const {
  int size = ComputeSize();
  if (size == 0) return;
  uint8_t* out = MakeRoom(writer, size);
  uint8_t* end = PutFields(out);
  KDASSERT(end == out + size);
}

void ProtoWriteMessageField(DataWriter* writer, int field, const ProtoMessage& message) {
  int size = ProtoMessageFieldSize(field, message);
  uint8_t* out = MakeRoom(writer, size);
  uint8_t* end = ProtoPutMessageField(out, field, message);
  KDASSERT(end == out + size);
}

void ProtoWriteGroup(DataWriter* writer, int field, const ProtoMessage& message) {
  int size = ProtoGroupSize(field, message);
  uint8_t* out = MakeRoom(writer, size);
  uint8_t* end = ProtoPutGroup(out, field, message);
  KDASSERT(end == out + size);
}

bool ProtoParseMessageField(ProtoMessage* message, ProtoInput* input, void* context) {
  uint64_t length = input->ReadVarint();
  const uint8_t* bytes = input->ReadBytes(length);
  if (input->failed()) return false;
  // The read succeeded, so length fits the input and the cast keeps its value.
  ProtoInput nested(bytes, static_cast<int>(length));
  return message->ParseFromInput(&nested, context);
}
