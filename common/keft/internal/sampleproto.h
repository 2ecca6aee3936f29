// Two small message classes with a field of every kind, declared the way all
// message classes are: for the tests and the fuzz target of the
// protocol-buffer code.
#pragma once

#include "common/keft/public/protomessage.h"

#define SAMPLE_ENTRY_PROTO_FIELDS(F) \
  F(INT32, 13, number, 1)            \
  F(STRING, 14, label)

class SampleEntryProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(SampleEntryProto, SAMPLE_ENTRY_PROTO_FIELDS)
};

#define SAMPLE_PROTO_FIELDS(F)                     \
  F(STRING, 1, name)                               \
  F(REPEATED_STRING, 2, aliases)                   \
  F(FIXED32, 5, code)                              \
  F(SFIXED32, 6, offset)                           \
  F(MESSAGE, 7, entry, SampleEntryProto)           \
  F(INT64, 8, stamp)                               \
  F(INT32, 9, delta, -1)                           \
  F(BOOL, 10, enabled, true)                       \
  F(FIXED64, 11, mask)                             \
  F(REPEATED_GROUP, 12, values, SampleEntryProto)  \
  F(DOUBLE, 15, ratio)                             \
  F(REPEATED_INT32, 16, kinds)                     \
  F(REPEATED_MESSAGE, 17, children, SampleProto)

class SampleProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(SampleProto, SAMPLE_PROTO_FIELDS)
  int TypeId() const override { return 17; }
};
