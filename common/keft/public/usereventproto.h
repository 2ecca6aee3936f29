// The message of the usage-event service "g:log:ev": one recorded event, its
// code, text, value with its list of numbers, and its times. Fields the
// client never sets are declared all the same, so that the server's side
// reads every field a message may carry.
#pragma once

#include "common/keft/public/protomessage.h"

// One number of an event's list, an element of the event's group 12.
#define USER_EVENT_VALUE_PROTO_FIELDS(F) F(INT32, 13, number, 1)

class UserEventValueProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(UserEventValueProto, USER_EVENT_VALUE_PROTO_FIELDS)
};

// The client sets 2 (the code) always; 3 (text), 4 (value) with group 12 (its
// list), 10 (time minus start time, ms) and 14 (time, ms since 1970) when
// the event has them.
#define USER_EVENT_PROTO_FIELDS(F)                   \
  F(STRING, 1, field1)                               \
  F(INT32, 2, code)                                  \
  F(STRING, 3, text)                                 \
  F(INT32, 4, value)                                 \
  F(INT32, 5, field5, 1)                             \
  F(STRING, 6, field6)                               \
  F(STRING, 7, field7)                               \
  F(INT32, 8, field8)                                \
  F(INT32, 9, field9)                                \
  F(INT32, 10, duration_ms)                          \
  F(BOOL, 11, field11)                               \
  F(REPEATED_GROUP, 12, values, UserEventValueProto) \
  F(INT64, 14, time_ms)                              \
  F(STRING, 15, field15)                             \
  F(STRING, 16, field16)                             \
  F(INT32, 17, field17)                              \
  F(INT32, 18, field18)                              \
  F(INT32, 19, field19)                              \
  F(INT32, 20, field20)                              \
  F(STRING, 21, field21)                             \
  F(INT32, 22, field22)                              \
  F(INT32, 23, field23)                              \
  F(STRING, 24, field24)                             \
  F(STRING, 25, field25)                             \
  F(INT32, 26, field26)

class UserEventProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(UserEventProto, USER_EVENT_PROTO_FIELDS)

 public:
  // A new element at the end of group 12.
  UserEventValueProto* AddValue() { return values.Add(); }
};
