// The parse loop shared by every message class, and nested-message framing.
#include "common/keft/public/protomessage.h"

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

void ProtoWriteMessageField(DataWriter* writer, int field, const ProtoMessage& message) {
  OwningDataWriter scratch;
  message.SerializeTo(&scratch);
  ProtoWriteBytesField(writer, field, scratch.bytes_written());
}

void ProtoWriteGroup(DataWriter* writer, int field, const ProtoMessage& message) {
  ProtoWriteTag(writer, field, kProtoStartGroup);
  message.SerializeTo(writer);
  ProtoWriteTag(writer, field, kProtoEndGroup);
}

bool ProtoParseMessageField(ProtoMessage* message, DataReader* reader, void* context) {
  GVector<uint8_t> bytes = ProtoReadBytes(reader);
  if (reader->failed()) return false;
  DataReader nested(&bytes);
  return message->ParseFrom(&nested, context);
}
