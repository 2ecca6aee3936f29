// The parse loop shared by every message class, and nested-message framing.
#include "common/keft/public/protomessage.h"

#include "common/base/public/logging.h"

ProtoMessage::~ProtoMessage() = default;

bool ProtoMessage::ParseFrom(DataReader* reader, void* context) {
  ProtoNestingGuard guard;
  if (guard.TooDeep()) return false;
  int field = 0;
  int wire_type = 0;
  while (ProtoReadTag(reader, &field, &wire_type)) {
    if (wire_type == kProtoEndGroup) break;
    if (!ParseFieldWith(field, wire_type, reader, context)) return false;
  }
  return !reader->failed();
}

bool ProtoMessage::ParseField(int field, int wire_type, DataReader* reader) {
  return ParseFieldWith(field, wire_type, reader, nullptr);
}

int ProtoMessage::TypeId() const { return 0; }

namespace {

// Room for size more bytes at the end of the writer's buffer.
uint8_t* MakeRoom(DataWriter* writer, int size) {
  GVector<uint8_t>* out = writer->buffer();
  int start = out->count();
  out->Resize(start + size);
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

bool ProtoParseMessageField(ProtoMessage* message, DataReader* reader, void* context) {
  GVector<uint8_t> bytes = ProtoReadBytes(reader);
  if (reader->failed()) return false;
  DataReader nested(&bytes);
  return message->ParseFrom(&nested, context);
}
