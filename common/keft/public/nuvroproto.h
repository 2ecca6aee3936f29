// The messages of the suggestion service "g:nvr/s": the request the client
// fills once per query, and the reply whose result items become suggestions.
// Fields the client neither sets nor reads are declared all the same, so
// that replies carrying them parse and the fields after them are read.
#pragma once

#include "common/keft/public/protomessage.h"

// A position in degrees; also used inside results.
#define NUVRO_POINT_PROTO_FIELDS(F) \
  F(DOUBLE, 1, latitude)            \
  F(DOUBLE, 2, longitude)           \
  F(DOUBLE, 3, field3)

// One point type serves the request's position and the points inside listings, part 6 and part 10,
// so a change here alters both directions of the service. Coordinates are plain degrees as
// doubles, unlike LocLatLngProto, which holds degrees times 10^7: 47.5 degrees is 47.5 here and
// 475000000 there. A position taken from the location service must go through LocE7ToDegrees
// first.
class NuvroPointProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroPointProto, NUVRO_POINT_PROTO_FIELDS)
};

// Request switches; the client sets 3, 6 and 7 (whether location use is on).
#define NUVRO_REQUEST_FLAGS_PROTO_FIELDS(F) \
  F(BOOL, 1, flag1)                         \
  F(BOOL, 2, flag2)                         \
  F(BOOL, 3, flag3)                         \
  F(BOOL, 4, flag4)                         \
  F(BOOL, 5, flag5)                         \
  F(BOOL, 6, flag6)                         \
  F(BOOL, 7, location_used)                 \
  F(BOOL, 8, flag8)                         \
  F(BOOL, 9, flag9)                         \
  F(BOOL, 10, flag10)

// In protocol buffer encoding each switch costs two bytes, so with 3, 6 and 7 true and nothing
// else set the message is 18 01 30 01 38 01. location_used tells the server that location use is
// on, not that a position follows: the request can carry it as true without a position.
class NuvroRequestFlagsProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroRequestFlagsProto, NUVRO_REQUEST_FLAGS_PROTO_FIELDS)
};

// The list is a macro that takes another macro, F, and applies it to every field. Each line but
// the last must end in a backslash, and a // comment inside the list would swallow the fields
// after it, because lines are joined before comments are removed.
#define NUVRO_CLIENT_INFO_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                    \
  F(STRING, 2, field2)                    \
  F(STRING, 3, field3)                    \
  F(STRING, 4, field4)                    \
  F(STRING, 5, field5)                    \
  F(STRING, 6, field6)                    \
  F(INT64, 7, field7)                     \
  F(STRING, 8, field8)                    \
  F(STRING, 9, field9)                    \
  F(STRING, 10, field10)                  \
  F(STRING, 11, field11)                  \
  F(BOOL, 12, field12)                    \
  F(STRING, 13, field13)

class NuvroClientInfoProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroClientInfoProto, NUVRO_CLIENT_INFO_PROTO_FIELDS)
};

// The client sets the query (2) and the flags (6) always, the position (1)
// when location use is on and a position is known.
#define NUVRO_SUGGEST_REQUEST_PROTO_FIELDS(F)   \
  F(MESSAGE, 1, position, NuvroPointProto)      \
  F(STRING, 2, query)                           \
  F(STRING, 3, field3)                          \
  F(MESSAGE, 6, flags, NuvroRequestFlagsProto)  \
  F(STRING, 7, field7)                          \
  F(INT32, 8, field8)                           \
  F(FIXED64, 26, field26)                       \
  F(FIXED64, 27, field27)                       \
  F(FIXED64, 28, field28)                       \
  F(FIXED64, 29, field29)                       \
  F(FIXED64, 30, field30)                       \
  F(INT32, 31, field31)                         \
  F(STRING, 32, field32)                        \
  F(STRING, 33, field33)                        \
  F(INT32, 34, field34)                         \
  F(INT32, 35, field35)                         \
  F(MESSAGE, 257, client_info, NuvroClientInfoProto)

// The field numbers are the contract with the server, so the gaps (4, 5, 9 to 25, 36 to 256) must
// not be closed by renumbering. Numbers above 15 need a longer tag: client_info gives 257 * 8 + 2
// = 2058, written as the two bytes 8A 10. When no position is known, leave field 1 unset; a point
// of 0, 0 would be a real place.
class NuvroSuggestRequestProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroSuggestRequestProto, NUVRO_SUGGEST_REQUEST_PROTO_FIELDS)
};

// FIXED32 takes four bytes whatever the value, INT64 a variable number, so the two cannot be
// swapped without misreading the reply. By the protocol buffer rules fixed32 is unsigned, while
// the location messages use SFIXED32: the bytes FF FF FF FF mean 4294967295 here and -1 there.
#define NUVRO_RESPONSE_EXTRA_PROTO_FIELDS(F) \
  F(INT64, 1, field1)                        \
  F(FIXED32, 2, field2)                      \
  F(FIXED32, 3, field3)

class NuvroResponseExtraProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResponseExtraProto, NUVRO_RESPONSE_EXTRA_PROTO_FIELDS)
};

// An ad: string 1 is the text shown.
#define NUVRO_AD_RESULT_PROTO_FIELDS(F) \
  F(STRING, 1, text)                    \
  F(STRING, 2, field2)                  \
  F(STRING, 3, field3)                  \
  F(STRING, 4, field4)                  \
  F(STRING, 5, field5)                  \
  F(STRING, 6, field6)                  \
  F(STRING, 7, field7)                  \
  F(STRING, 8, field8)                  \
  F(STRING, 9, field9)                  \
  F(STRING, 10, field10)

class NuvroAdResultProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroAdResultProto, NUVRO_AD_RESULT_PROTO_FIELDS)
};

// A listing: string 1 is the text shown.
#define NUVRO_LISTING_RESULT_PROTO_FIELDS(F) \
  F(STRING, 1, text)                         \
  F(REPEATED_STRING, 2, field2)              \
  F(STRING, 3, field3)                       \
  F(STRING, 4, field4)                       \
  F(FIXED32, 5, field5)                      \
  F(FIXED32, 6, field6)                      \
  F(MESSAGE, 7, point, NuvroPointProto)      \
  F(INT64, 8, field8)

// Field 2 is repeated, so each of its strings arrives under its own tag and there may be none.
// Declaring it as a single STRING would leave room for one of them at most.
class NuvroListingResultProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroListingResultProto, NUVRO_LISTING_RESULT_PROTO_FIELDS)
};

// Sub-kinds of a suggestion result.
constexpr int32_t kNuvroSuggestionNavigation = 1;
// Navigation is the default of kind in the list below, so a query result has to carry its kind
// explicitly, as the bytes 08 02.
constexpr int32_t kNuvroSuggestionQuery = 2;

// A query (text in 2) or a navigation (address in 2, title in 4).
#define NUVRO_SUGGESTION_RESULT_PROTO_FIELDS(F) \
  F(INT32, 1, kind, kNuvroSuggestionNavigation) \
  F(STRING, 2, text)                            \
  F(INT32, 3, field3)                           \
  F(STRING, 4, title)

// The text is in field 2 here, not in field 1 as in ads and listings. Check kind before using it:
// for a query, text is the query itself, while for a navigation it is the address and the readable
// name is in title.
class NuvroSuggestionResultProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroSuggestionResultProto, NUVRO_SUGGESTION_RESULT_PROTO_FIELDS)
};

// A local pin: the query of a local business search.
#define NUVRO_PIN_RESULT_PROTO_FIELDS(F) F(STRING, 1, query)

class NuvroPinResultProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroPinResultProto, NUVRO_PIN_RESULT_PROTO_FIELDS)
};

// Written in this order, not by number.
#define NUVRO_DETAIL_STRINGS_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                       \
  F(STRING, 2, field2)                       \
  F(STRING, 26, field26)                     \
  F(STRING, 3, field3)                       \
  F(STRING, 4, field4)                       \
  F(STRING, 5, field5)                       \
  F(STRING, 17, field17)                     \
  F(STRING, 6, field6)                       \
  F(STRING, 7, field7)                       \
  F(STRING, 8, field8)                       \
  F(STRING, 9, field9)                       \
  F(STRING, 10, field10)                     \
  F(STRING, 11, field11)                     \
  F(STRING, 21, field21)                     \
  F(STRING, 18, field18)                     \
  F(STRING, 19, field19)                     \
  F(STRING, 20, field20)                     \
  F(STRING, 22, field22)                     \
  F(STRING, 23, field23)                     \
  F(STRING, 24, field24)                     \
  F(STRING, 25, field25)                     \
  F(STRING, 12, field12)                     \
  F(STRING, 13, field13)                     \
  F(STRING, 29, field29)                     \
  F(STRING, 15, field15)                     \
  F(STRING, 16, field16)                     \
  F(STRING, 14, field14)                     \
  F(STRING, 27, field27)                     \
  F(STRING, 28, field28)

// The list uses each number from 1 to 29 exactly once, so a new field needs 30 or above. Sorting
// the list would change the bytes written: with fields 3 and 26 both set, 26 goes out first. A
// reader that goes by field numbers gets the same values either way.
class NuvroDetailStringsProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroDetailStringsProto, NUVRO_DETAIL_STRINGS_PROTO_FIELDS)
  int TypeId() const override { return 3514611; }
};

#define NUVRO_DETAIL_ENTRY_PROTO_FIELDS(F) \
  F(INT32, 1, field1)                      \
  F(STRING, 2, field2)                     \
  F(STRING, 3, field3)                     \
  F(REPEATED_STRING, 4, field4)            \
  F(STRING, 5, field5)

// This class and NuvroDetailStringsProto override TypeId, each with its own number, while the
// other messages here keep the inherited one. No access label stands before the override, so it
// has whatever access PROTO_MESSAGE_BODY leaves in force.
class NuvroDetailEntryProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroDetailEntryProto, NUVRO_DETAIL_ENTRY_PROTO_FIELDS)
  int TypeId() const override { return 3546500; }
};

// This message is used in two places, as field 10 of a result item and as the repeated field 10 of
// part 5, so an edit to the list affects both.
#define NUVRO_RESULT_PART10_PROTO_FIELDS(F)                \
  F(STRING, 1, field1)                                     \
  F(REPEATED_MESSAGE, 2, entries, NuvroDetailEntryProto)   \
  F(MESSAGE, 3, strings, NuvroDetailStringsProto)          \
  F(STRING, 4, field4)                                     \
  F(FIXED64, 5, field5)                                    \
  F(FIXED64, 6, field6)                                    \
  F(FIXED32, 7, field7)                                    \
  F(FIXED32, 8, field8)                                    \
  F(MESSAGE, 9, point, NuvroPointProto)                    \
  F(FIXED64, 10, field10)                                  \
  F(FIXED32, 11, field11)

class NuvroResultPart10Proto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultPart10Proto, NUVRO_RESULT_PART10_PROTO_FIELDS)
};

// Nests itself in field 9.
#define NUVRO_RESULT_PART5_PROTO_FIELDS(F)                 \
  F(STRING, 1, field1)                                     \
  F(STRING, 2, field2)                                     \
  F(FIXED64, 3, field3)                                    \
  F(INT32, 4, field4)                                      \
  F(FIXED64, 5, field5)                                    \
  F(FIXED64, 6, field6)                                    \
  F(FIXED64, 7, field7)                                    \
  F(FIXED64, 8, field8)                                    \
  F(REPEATED_MESSAGE, 9, parts, NuvroResultPart5Proto)     \
  F(REPEATED_MESSAGE, 10, details, NuvroResultPart10Proto)

// The list above may name this class before it is declared, because a macro is expanded where it
// is used, and inside the class body the name is already known. The type is still incomplete
// there, so parts cannot be a plain member of the same type. The declaration sets no limit on the
// nesting, so code that walks parts must expect any depth, including none.
class NuvroResultPart5Proto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultPart5Proto, NUVRO_RESULT_PART5_PROTO_FIELDS)
};

#define NUVRO_RESULT_PART6_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                     \
  F(MESSAGE, 2, point, NuvroPointProto)    \
  F(STRING, 3, field3)                     \
  F(STRING, 4, field4)                     \
  F(STRING, 5, field5)

class NuvroResultPart6Proto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultPart6Proto, NUVRO_RESULT_PART6_PROTO_FIELDS)
};

// The fourth argument is the default: an entry that arrives without field 1 reads as 1, not 0, so
// a 1 does not show that the server sent it.
#define NUVRO_NAMED_VALUE_PROTO_FIELDS(F) \
  F(INT32, 1, field1, 1)                  \
  F(STRING, 2, field2)                    \
  F(STRING, 3, field3)

class NuvroNamedValueProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroNamedValueProto, NUVRO_NAMED_VALUE_PROTO_FIELDS)
};

// The values are repeated and each carries its own field1, so two of them may hold the same
// number; nothing in the list makes them unique.
#define NUVRO_RESULT_PART7_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                     \
  F(REPEATED_MESSAGE, 2, values, NuvroNamedValueProto)

class NuvroResultPart7Proto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultPart7Proto, NUVRO_RESULT_PART7_PROTO_FIELDS)
};

#define NUVRO_RESULT_PART9_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                     \
  F(STRING, 2, field2)                     \
  F(STRING, 3, field3)                     \
  F(INT64, 4, field4)                      \
  F(INT64, 5, field5)

// By the protocol buffer rules an INT64 is a varint: small values take one byte, and a negative
// one takes ten.
class NuvroResultPart9Proto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultPart9Proto, NUVRO_RESULT_PART9_PROTO_FIELDS)
};

// Kinds of a result item: which payload field is meaningful.
constexpr int32_t kNuvroResultAd = 1;
constexpr int32_t kNuvroResultListing = 2;
// An item of this kind needs a second decision on the payload's own kind, whose numbers overlap
// with these: 1 is an ad here but a navigation there, and 2 is a listing here but a query there.
// Do not compare one kind with the other's constants.
constexpr int32_t kNuvroResultSuggestion = 3;
// Kinds are not field numbers, and no fixed offset links them. Kinds 1, 2 and 3 have their
// payloads in fields 2, 3 and 4, but kind 6 has its payload in field 8, not 7. Choose the payload
// case by case, and allow for values such as 4 and 5 that have no constant here.
constexpr int32_t kNuvroResultPin = 6;

// The payloads are independent fields, not a oneof, so an item can carry several or none, and
// nothing here checks them against kind. Since kind defaults to the ad value, an item without
// field 1 reads as an ad even when no ad payload came with it.
#define NUVRO_RESULT_ITEM_PROTO_FIELDS(F)                  \
  F(INT32, 1, kind, kNuvroResultAd)                        \
  F(MESSAGE, 2, ad, NuvroAdResultProto)                    \
  F(MESSAGE, 3, listing, NuvroListingResultProto)          \
  F(MESSAGE, 4, suggestion, NuvroSuggestionResultProto)    \
  F(MESSAGE, 5, part5, NuvroResultPart5Proto)              \
  F(MESSAGE, 6, part6, NuvroResultPart6Proto)              \
  F(MESSAGE, 7, part7, NuvroResultPart7Proto)              \
  F(MESSAGE, 8, pin, NuvroPinResultProto)                  \
  F(MESSAGE, 9, part9, NuvroResultPart9Proto)              \
  F(MESSAGE, 10, part10, NuvroResultPart10Proto)

// The payload classes must stay declared above this one, because the body macro names them when it
// expands here.
class NuvroResultItemProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroResultItemProto, NUVRO_RESULT_ITEM_PROTO_FIELDS)
};

// The results in the server's order.
#define NUVRO_SUGGEST_RESPONSE_PROTO_FIELDS(F)            \
  F(REPEATED_MESSAGE, 1, results, NuvroResultItemProto)   \
  F(MESSAGE, 2, extra, NuvroResponseExtraProto)

// A reader goes through results from first to last, picks the payload by each item's kind and, for
// suggestions, then looks at the inner kind. The position in the list is the rank, as no field of
// the item is declared as one, so code that filters or merges items must keep their order. An
// empty list is a valid reply.
class NuvroSuggestResponseProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(NuvroSuggestResponseProto, NUVRO_SUGGEST_RESPONSE_PROTO_FIELDS)
};
