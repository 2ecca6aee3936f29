// Small string-list messages: a list of entries of three strings each (kept
// as group elements), with a list of string pairs beside it.
#pragma once

#include "common/keft/public/protomessage.h"

#define STRING_TRIPLE_PROTO_FIELDS(F) \
  F(STRING, 2, first)                 \
  F(STRING, 3, second)                \
  F(STRING, 4, third)

class StringTripleProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(StringTripleProto, STRING_TRIPLE_PROTO_FIELDS)
};

#define STRING_PAIR_PROTO_FIELDS(F) \
  F(STRING, 1, first)               \
  F(STRING, 2, second)

class StringPairProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(StringPairProto, STRING_PAIR_PROTO_FIELDS)
};

#define STRING_TRIPLE_LIST_PROTO_FIELDS(F)            \
  F(REPEATED_GROUP, 1, entries, StringTripleProto)    \
  F(REPEATED_MESSAGE, 5, pairs, StringPairProto)

class StringTripleListProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(StringTripleListProto, STRING_TRIPLE_LIST_PROTO_FIELDS)

 public:
  // A new empty entry at the end of the list.
  StringTripleProto* AddEntry() { return entries.Add(); }
};
