// The suggestion messages byte for byte: the request as the client fills it,
// a reply with results of every kind, and the string-list messages.
#include "common/keft/public/nuvroproto.h"

#include <doctest/doctest.h>

#include <string>

#include "common/keft/internal/testmessages.h"
#include "common/keft/public/stringtripleproto.h"

namespace {

// Builds the GString values that the message fields take from plain literals.
GString Utf(const char* text) { return GString::FromUtf8(text); }

std::string Text(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// The request of one query, filled the way the client fills it.
void FillRequest(NuvroSuggestRequestProto* request, const char* query, bool location_used, const double* position) {
  request->query.Set(Utf(query));
  NuvroRequestFlagsProto* flags = request->flags.Mutable();
  // These two flags are the same in every request and give the bytes 18 01 and 30 01.
  // location_used is set even when false, so it is always written, as 38 00 or 38 01.
  flags->flag3.Set(true);
  flags->flag6.Set(true);
  flags->location_used.Set(location_used);
  // Without a position Mutable is never called, so the field stays absent and no empty point is
  // written.
  if (position != nullptr) {
    NuvroPointProto* point = request->position.Mutable();
    point->latitude.Set(position[0]);
    point->longitude.Set(position[1]);
  }
}

// One item of each kind, in this order: ad, listing, query suggestion,
// navigation, local pin, field 5 nested three deep, fields 7, 9 and 10, an item
// without a kind, a suggestion without its payload; then field 2.
const char kReply[] =
    "0A 08 08 01 12 04 0A 02 61 64 "                    // ad "ad"
    "0A 0D 08 02 1A 09 0A 02 6C 69 2D 01 00 00 00 "     // listing "li", field 5 = 1
    "0A 09 08 03 22 05 08 02 12 01 71 "                 // query "q"
    "0A 0C 08 03 22 08 08 01 12 01 75 22 01 74 "        // navigation "u", title "t"
    "0A 07 08 06 42 03 0A 01 70 "                       // pin "p"
    "0A 11 08 04 2A 0D 0A 01 61 4A 08 0A 01 62 4A 03 0A 01 63 "  // 5: { 1: "a", 9: { 1: "b", 9: { 1: "c" } } }
    "0A 0A 08 05 3A 06 12 04 12 02 6E 76 "              // 7: { 2: { 2: "nv" } }
    "0A 06 08 05 4A 02 20 07 "                          // 9: { 4: 7 }
    "0A 0D 08 05 52 09 12 02 22 00 1A 03 D2 01 00 "     // 10: { 2: { 4: "" }, 3: { 26: "" } }
    "0A 05 12 03 0A 01 78 "                             // no kind: ad "x"
    "0A 02 08 03 "                                      // suggestion without field 4
    "12 02 08 05";                                      // extra { 1: 5 }

}  // namespace

// Fields 1, 2 and 6 carry position, query and flags, seen in the tags 0A, 12 and 32.
TEST_CASE("suggestion requests serialize position, query and flags in that order") {
  struct Case {
    const char* name;
    const char* query;
    bool location_used;
    bool with_position;
    const char* bytes;
  };
  const double position[] = {1.5, -2.0};
  // Doubles are written as eight bytes, lowest first: 1.5 ends in F8 3F and -2.0 in 00 C0. Each
  // has a one-byte tag, so the point is 2 * 9 = 18 bytes long, hence 0A 12. The empty query still
  // appears as 12 00, because a field that was set is written whatever its value.
  const Case cases[] = {
      {"location off", "ab", false, false, "12 02 61 62 32 06 18 01 30 01 38 00"},
      {"location on, no position", "ab", true, false, "12 02 61 62 32 06 18 01 30 01 38 01"},
      {"location on with a position", "ab", true, true,
       "0A 12 09 00 00 00 00 00 00 F8 3F 11 00 00 00 00 00 00 00 C0 "
       "12 02 61 62 32 06 18 01 30 01 38 01"},
      {"empty query", "", false, false, "12 00 32 06 18 01 30 01 38 00"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    NuvroSuggestRequestProto request;
    FillRequest(&request, c.query, c.location_used, c.with_position ? position : nullptr);
    CHECK(Serialized(request) == c.bytes);
  }
}

// Both coordinates are exact in binary, so they can be compared with == after the round trip.
TEST_CASE("a request parses back into the fields it was made of") {
  const double position[] = {51.5, -0.125};
  NuvroSuggestRequestProto request;
  FillRequest(&request, "wea", true, position);
  NuvroSuggestRequestProto parsed;
  REQUIRE(Parse(Serialized(request), &parsed));
  CHECK(Text(parsed.query.value()) == "wea");
  CHECK(parsed.position.value().latitude.value() == 51.5);
  CHECK(parsed.position.value().longitude.value() == -0.125);
  // has() tells whether a field was in the bytes, while value() can be read in either case. Fields
  // that nobody set must stay absent after parsing, or the second serialization would differ from
  // the first.
  CHECK_FALSE(parsed.position.value().field3.has());
  CHECK(parsed.flags.value().location_used.value());
  CHECK_FALSE(parsed.flags.value().flag1.has());
  CHECK_FALSE(parsed.client_info.has());
  CHECK(Serialized(parsed) == Serialized(request));
}

TEST_CASE("the client-info field is written only once it is marked present") {
  NuvroSuggestRequestProto request;
  CHECK(Serialized(request).empty());
  // Asking for the field by number returns the embedded message and marks it present, though it is
  // still empty. The tag is 257 * 8 + 2 = 2058: its low seven bits with the continuation bit give
  // 8A, the rest gives 10, and 00 is the length.
  CHECK(request.MutableMessageField(257) == &request.client_info.value());
  // Field 257, wire type 2: the tag takes two bytes.
  CHECK(Serialized(request) == "8A 10 00");
  // Clear has to remove the presence mark as well, or the empty field would still be written.
  request.Clear();
  CHECK(Serialized(request).empty());
}

// The checks follow the order of the items in kReply, so moving an item there shifts the indexes
// here.
TEST_CASE("a reply with results of every kind parses item by item") {
  NuvroSuggestResponseProto reply;
  REQUIRE(Parse(kReply, &reply));
  REQUIRE(reply.results.count() == 11);
  const NuvroResultItemProto& ad = reply.results[0];
  CHECK(ad.kind.value() == kNuvroResultAd);
  CHECK(Text(ad.ad.value().text.value()) == "ad");
  const NuvroResultItemProto& listing = reply.results[1];
  CHECK(listing.kind.value() == kNuvroResultListing);
  CHECK(Text(listing.listing.value().text.value()) == "li");
  CHECK(listing.listing.value().field5.value() == 1u);
  const NuvroSuggestionResultProto& query = reply.results[2].suggestion.value();
  CHECK(query.kind.value() == kNuvroSuggestionQuery);
  CHECK(Text(query.text.value()) == "q");
  const NuvroSuggestionResultProto& nav = reply.results[3].suggestion.value();
  CHECK(nav.kind.value() == kNuvroSuggestionNavigation);
  CHECK(Text(nav.text.value()) == "u");
  CHECK(Text(nav.title.value()) == "t");
  CHECK(reply.results[4].kind.value() == kNuvroResultPin);
  CHECK(Text(reply.results[4].pin.value().query.value()) == "p");

  // The parts nest inside each other: part5 itself holds "a", its only part holds "b", and the
  // part inside that one holds "c".
  const NuvroResultPart5Proto& part5 = reply.results[5].part5.value();
  REQUIRE(part5.parts.count() == 1);
  REQUIRE(part5.parts[0].parts.count() == 1);
  CHECK(Text(part5.parts[0].parts[0].field1.value()) == "c");
  CHECK(Text(reply.results[6].part7.value().values[0].field2.value()) == "nv");
  // The bytes of this item contain no field 1, so the 1 read here is the default.
  CHECK(reply.results[6].part7.value().values[0].field1.value() == 1);
  CHECK(reply.results[7].part9.value().field4.value() == 7);
  const NuvroResultPart10Proto& part10 = reply.results[8].part10.value();
  // An empty string in a repeated field still counts as an element.
  CHECK(part10.entries[0].field4.count() == 1);
  // Field 26 was sent with length zero, so only has() can tell it from a field that was not sent.
  CHECK(part10.strings.value().field26.has());

  // No kind counts as an ad; a suggestion without its payload reads as a
  // navigation with empty address and title.
  CHECK_FALSE(reply.results[9].kind.has());
  CHECK(reply.results[9].kind.value() == kNuvroResultAd);
  CHECK(Text(reply.results[9].ad.value().text.value()) == "x");
  // Reading the value of an absent message gives one with default fields, so callers need no null
  // check but must ask has() if the difference matters.
  const NuvroResultItemProto& bare = reply.results[10];
  CHECK_FALSE(bare.suggestion.has());
  CHECK(bare.suggestion.value().kind.value() == kNuvroSuggestionNavigation);
  CHECK(bare.suggestion.value().text.value().IsEmpty());
  CHECK(reply.extra.value().field1.value() == 5);
}

// An exact match also requires that defaults are not written: the item without a kind must not
// gain one. The literal goes through FromHex and Hex so that its spacing cannot affect the
// comparison.
TEST_CASE("a reply serializes back to the bytes it was parsed from") {
  NuvroSuggestResponseProto reply;
  REQUIRE(Parse(kReply, &reply));
  CHECK(Serialized(reply) == Hex(FromHex(kReply)));
}

TEST_CASE("a reply item skips undeclared fields and keeps reading after them") {
  // Item { 1: 3, 11: varint 9, 12: fixed32, 4: { 1: 2, 2: "q" } }.
  NuvroSuggestResponseProto reply;
  // The tag 58 is field 11 as a varint and takes one more byte; 65 is field 12 as fixed32 and
  // takes four. If either skip were off by a byte, the 22 that opens field 4 would not be read as
  // a tag. The second item shows that the outer message is still aligned as well.
  REQUIRE(Parse("0A 10 08 03 58 09 65 01 02 03 04 22 05 08 02 12 01 71 0A 02 08 06", &reply));
  REQUIRE(reply.results.count() == 2);
  CHECK(Text(reply.results[0].suggestion.value().text.value()) == "q");
  CHECK(reply.results[1].kind.value() == kNuvroResultPin);
}

TEST_CASE("a truncated reply fails and keeps the items before the fault") {
  NuvroSuggestResponseProto reply;
  // The second item announces nine bytes but only five follow.
  CHECK_FALSE(Parse("0A 08 08 01 12 04 0A 02 61 64 0A 09 08 03 22 05 08", &reply));
  // The check allows for a partly read second item in the list; only the first one has to be
  // complete.
  REQUIRE(reply.results.count() >= 1);
  CHECK(Text(reply.results[0].ad.value().text.value()) == "ad");
}

TEST_CASE("detail strings are written in their own order, field 26 after field 2") {
  // This is the order of writing, with each number from 1 to 29 exactly once. It is not ascending:
  // 26 follows 2, and 17 comes before 6.
  const int order[] = {1,  2,  26, 3,  4,  5,  17, 6,  7,  8,  9,  10, 11, 21, 18,
                       19, 20, 22, 23, 24, 25, 12, 13, 29, 15, 16, 14, 27, 28};
  NuvroDetailStringsProto strings;
  std::string expected;
  for (int field : order) {
    NuvroDetailStringsProto one;
    // Each field set alone finds its member by number.
    GVector<uint8_t> bytes;
    int tag = field << 3 | 2;
    // From field 16 on the tag is 128 or more and needs two bytes. Field 26 gives 26 * 8 + 2 =
    // 210, written as D2 01, while field 15 gives 122 and fits in one.
    if (tag >= 128) {
      bytes.Append(static_cast<uint8_t>(tag | 0x80));
      bytes.Append(static_cast<uint8_t>(tag >> 7));
    } else {
      bytes.Append(static_cast<uint8_t>(tag));
    }
    bytes.Append(1);
    // Each field gets its own one-byte text, so a mix-up of two members shows: field 1 holds "A"
    // and field 26 holds "Z".
    bytes.Append(static_cast<uint8_t>('A' + field - 1));
    REQUIRE(Parse(Hex(bytes), &one));
    // Parsing into the same object again adds to what it holds, so after the loop strings has all
    // the fields.
    REQUIRE(Parse(Hex(bytes), &strings));
    CHECK(Serialized(one) == Hex(bytes));
    expected += (expected.empty() ? "" : " ") + Hex(bytes);
  }
  CHECK(Serialized(strings).rfind("0A 01 41 12 01 42 D2 01 01 5A", 0) == 0);
  CHECK(Serialized(strings) == expected);
  CHECK(strings.TypeId() == 3514611);
  CHECK(NuvroDetailEntryProto().TypeId() == 3546500);
  CHECK(NuvroResultItemProto().TypeId() == 0);
}

// A group has no length: 0B opens field 1 and 0C closes it. A pair is an ordinary message with the
// tag 2A and a length.
TEST_CASE("three-string entries are groups of field 1, pairs messages of field 5") {
  StringTripleListProto list;
  StringTripleProto* entry = list.AddEntry();
  entry->first.Set(Utf("a"));
  entry->second.Set(Utf("b"));
  entry->third.Set(Utf("c"));
  // Only the second string is set, to an empty text, so the group contains 1A 00 and nothing for
  // the other two.
  list.AddEntry()->second.Set(Utf(""));
  CHECK(Serialized(list) == "0B 12 01 61 1A 01 62 22 01 63 0C 0B 1A 00 0C");

  StringTripleListProto parsed;
  // The input is a full entry, then a pair, then an empty group. The empty group still counts as
  // an entry, and a pair between two entries does not disturb their order.
  REQUIRE(Parse("0B 12 01 61 1A 01 62 22 01 63 0C 2A 06 0A 01 78 12 01 79 0B 0C", &parsed));
  REQUIRE(parsed.entries.count() == 2);
  CHECK(Text(parsed.entries[0].third.value()) == "c");
  CHECK_FALSE(parsed.entries[1].first.has());
  REQUIRE(parsed.pairs.count() == 1);
  CHECK(Text(parsed.pairs[0].second.value()) == "y");
  // On a repeated field each such call appends a new element and returns it, so the list grows
  // from two entries to three and from one pair to two.
  ProtoMessage* added_entry = parsed.MutableMessageField(1);
  ProtoMessage* added_pair = parsed.MutableMessageField(5);
  CHECK(added_entry == &parsed.entries[2]);
  CHECK(added_pair == &parsed.pairs[1]);
  // The list has no message in field 2, as that number is used only inside its entries and pairs,
  // so the result is null.
  CHECK(parsed.MutableMessageField(2) == nullptr);
}
