// Message classes made from field lists: what they write, how they read by
// declared kind, what they skip, and how they fail.
#include "common/keft/public/protomessage.h"

#include <doctest/doctest.h>

#include <string>

#include "common/keft/internal/sampleproto.h"
#include "common/keft/internal/testmessages.h"

namespace {

// Compares messages with exact bytes: a message is filled in code or parsed from hexadecimal text,
// then its fields or its serialized form are checked. Fill and kFilled describe the same message,
// one as setter calls and one as bytes, so a change to one needs the matching change in the other.
// Later cases feed hand-made input, some of it malformed or very deep, and look at the result, the
// fields read before a stop and the reader's position.
GString Utf(const char* text) { return GString::FromUtf8(text); }

// A SampleProto with every field set once.
void Fill(SampleProto* message) {
  message->name.Set(Utf("ab"));
  message->aliases.Append(Utf("x"));
  // An empty element still counts: it is written as 12 00 and read back as a second alias.
  message->aliases.Append(Utf(""));
  message->code.Set(1);
  message->offset.Set(-1200000);
  message->entry.Mutable()->label.Set(Utf("e"));
  message->stamp.Set(300);
  // This equals the declared default and is written all the same, since the has-flag decides and
  // not the value.
  message->delta.Set(-1);
  message->enabled.Set(false);
  message->mask.Set(0x0102030405060708ull);
  message->values.Add()->number.Set(3);
  message->values.Add()->number.Set(7);
  message->ratio.Set(1.5);
  message->kinds.Append(5);
  message->kinds.Append(10);
  message->children.Add()->name.Set(Utf("c"));
}

// A tag is the field number shifted left by three, plus the wire type: 63 and 64 open and close a
// group of field 12. From field 16 on the tag takes two bytes, as 16 << 3 is 128, or 80 01. The
// text is compared whole, so single spaces must separate the pairs and none may follow the last.
const char kFilled[] =
    "0A 02 61 62 "                         // 1 "ab"
    "12 01 78 12 00 "                      // 2 "x", ""
    "2D 01 00 00 00 "                      // 5 fixed32 1
    "35 80 B0 ED FF "                      // 6 -1200000
    "3A 03 72 01 65 "                      // 7 { 14 "e" }
    "40 AC 02 "                            // 8 300
    "48 FF FF FF FF FF FF FF FF FF 01 "    // 9 -1, sign-extended
    "50 00 "                               // 10 false
    "59 08 07 06 05 04 03 02 01 "          // 11
    "63 68 03 64 63 68 07 64 "             // 12 groups {13: 3} {13: 7}
    "79 00 00 00 00 00 00 F8 3F "          // 15 1.5
    "80 01 05 80 01 0A "                   // 16 5, 10
    "8A 01 03 0A 01 63";                   // 17 { 1 "c" }

}  // namespace

TEST_CASE("a message writes its set fields in list order, each by its kind") {
  SampleProto message;
  Fill(&message);
  CHECK(Serialized(message) == kFilled);
}

TEST_CASE("a new message writes nothing and reads its defaults") {
  SampleProto message;
  CHECK(Serialized(message).empty());
  CHECK(message.delta.value() == -1);
  CHECK(message.enabled.value());
  CHECK_FALSE(message.entry.has());
  // Reading through an absent entry gives the nested class's own default, 1 for number.
  CHECK(message.entry.value().number.value() == 1);
  CHECK(message.TypeId() == 17);
  // SampleEntryProto does not override TypeId, so the base class's 0 shows.
  CHECK(message.entry.value().TypeId() == 0);
}

TEST_CASE("an empty string whose has-flag is set writes its tag and a zero length") {
  SampleProto message;
  message.name.Set(GString());
  // Mutable alone marks the entry present, so an empty nested message is written as 3A 00.
  message.entry.Mutable();
  CHECK(Serialized(message) == "0A 00 3A 00");
}

TEST_CASE("what a message writes it reads back") {
  SampleProto message;
  REQUIRE(Parse(kFilled, &message));
  CHECK(message.name.value().EqualsUtf8("ab"));
  // REQUIRE leaves the case on a wrong count, before the index below could go past the end.
  REQUIRE(message.aliases.count() == 2);
  CHECK(message.aliases[1].IsEmpty());
  CHECK(message.code.value() == 1u);
  CHECK(message.offset.value() == -1200000);
  CHECK(message.entry.has());
  CHECK(message.entry.value().label.value().EqualsUtf8("e"));
  CHECK(message.stamp.value() == 300);
  CHECK(message.delta.value() == -1);
  CHECK(message.enabled.has());
  CHECK_FALSE(message.enabled.value());
  CHECK(message.mask.value() == 0x0102030405060708ull);
  REQUIRE(message.values.count() == 2);
  CHECK(message.values[1].number.value() == 7);
  // Has-flags belong to the single element: the second group, 63 68 07 64, carries no label.
  CHECK_FALSE(message.values[1].label.has());
  CHECK(message.ratio.value() == 1.5);
  REQUIRE(message.kinds.count() == 2);
  CHECK(message.kinds[1] == 10);
  REQUIRE(message.children.count() == 1);
  CHECK(message.children[0].name.value().EqualsUtf8("c"));
  CHECK(Serialized(message) == kFilled);
}

TEST_CASE("Clear brings every field back to its default") {
  SampleProto message;
  Fill(&message);
  message.Clear();
  CHECK(Serialized(message).empty());
  // Cleared means the declared default, here -1, and not zero.
  CHECK(message.delta.value() == -1);
  CHECK(message.enabled.value());
  CHECK(message.values.count() == 0);
  CHECK(message.aliases.count() == 0);
  CHECK(message.entry.value().label.value().IsEmpty());
}

TEST_CASE("MutableMessageField marks a nested message or appends an element") {
  SampleProto message;
  // For a single message field both calls give the same object, and either one marks it present.
  CHECK(message.MutableMessageField(7) == message.entry.Mutable());
  CHECK(message.entry.has());
  // On a repeated field the call itself appends, so asking twice would leave two elements.
  ProtoMessage* group = message.MutableMessageField(12);
  CHECK(message.values.count() == 1);
  CHECK(group == message.values.Mutable(0));
  CHECK(message.MutableMessageField(17) != nullptr);
  CHECK(message.children.count() == 1);
  // Field 1 is declared but is a string, and field 3 is not declared; both give null.
  CHECK(message.MutableMessageField(1) == nullptr);
  CHECK(message.MutableMessageField(3) == nullptr);
}

TEST_CASE("known fields are read by their declared kind, whatever the wire type") {
  // Field 9 (int32) sent as length-delimited: its "length" byte is read as
  // the varint, and the byte after it as the next tag (field 1 "").
  SampleProto message;
  CHECK(Parse("4A 05 0A 00", &message));
  CHECK(message.delta.value() == 5);
  CHECK(message.name.has());
}

TEST_CASE("an int32 read back keeps the low 32 bits of the varint") {
  SampleProto message;
  // The varint is 2^32 - 1, whose low 32 bits are all ones: -1 as an int32.
  CHECK(Parse("48 FF FF FF FF 0F", &message));
  CHECK(message.delta.value() == -1);
  // Here the fifth byte, 10, adds 16 << 28 = 2^32, which leaves the low 32 bits zero. The message
  // is not cleared in between; the later value replaces the earlier.
  CHECK(Parse("48 80 80 80 80 10", &message));
  CHECK(message.delta.value() == 0);
}

TEST_CASE("undeclared fields are skipped by their wire type") {
  SampleProto message;
  // Field 1 stands last on purpose: its "z" comes out right only if the skips before it used up
  // exactly their own bytes. In the last tag but one, F2 FF 1F is 524274, or 65534 * 8 + 2.
  CHECK(Parse("18 AC 02 "                     // 3 varint
              "19 01 02 03 04 05 06 07 08 "   // 3 fixed64
              "1A 02 61 62 "                  // 3 bytes
              "1D 01 02 03 04 "               // 3 fixed32
              "1B 08 01 53 08 02 54 1C "      // 3 group holding a group of 10
              "F2 FF 1F 01 00 "               // 65534 bytes
              "0A 01 7A",                     // 1 "z"
              &message));
  CHECK(message.name.value().EqualsUtf8("z"));
}

TEST_CASE("an undeclared field of an unknown wire type fails the parse") {
  SampleProto message;
  // 1E is field 3 with wire type 6, whose size cannot be known. The name read before it stays set.
  CHECK_FALSE(Parse("0A 01 7A 1E 00", &message));
  CHECK(message.name.value().EqualsUtf8("z"));
}

TEST_CASE("a field number above 65535 is taken modulo 65536") {
  // Field 65537 with wire type 2 is field 1.
  SampleProto message;
  // 8A 80 20 is 524298 = 65537 * 8 + 2, and 65537 cut to 16 bits is 1.
  CHECK(Parse("8A 80 20 01 7A", &message));
  CHECK(message.name.value().EqualsUtf8("z"));
}

TEST_CASE("an over-long varint reads as 0 and the parse goes on") {
  SampleProto message;
  // The ten FF bytes are used up as one varint, and the 0A after them is taken as the next tag.
  // The field counts as present although its value became 0.
  CHECK(Parse("40 FF FF FF FF FF FF FF FF FF FF 0A 01 7A", &message));
  CHECK(message.stamp.has());
  CHECK(message.stamp.value() == 0);
}

TEST_CASE("an end-group tag ends the parse of a message") {
  SampleProto message;
  // 0C is an end tag with no group open. Had the parse gone on, 40 01 would have set stamp to 1.
  CHECK(Parse("0A 01 7A 0C 40 01", &message));
  CHECK_FALSE(message.stamp.has());
}

TEST_CASE("truncated input fails the parse and keeps what came before") {
  // Each input opens with a whole field 1 and breaks off in what follows, so the name shows that a
  // failed parse does not undo earlier fields.
  const std::string cases[] = {
      "0A 01 7A 12 05 61",        // string shorter than its length
      "0A 01 7A 2D 01 00",        // fixed32 short
      "0A 01 7A 59 01",           // fixed64 short
      "0A 01 7A 40 80",           // varint ends inside
      "0A 01 7A 3A 04 72 01",     // nested message shorter than its length
      "0A 01 7A 8A",              // tag ends inside
  };
  for (const std::string& hex : cases) {
    CAPTURE(hex);
    SampleProto message;
    CHECK_FALSE(Parse(hex, &message));
    CHECK(message.name.value().EqualsUtf8("z"));
  }
}

TEST_CASE("a nested message that fails fails its parent") {
  SampleProto message;
  // Field 7 holds field 14 claiming 5 bytes of the 1 that the nested message has.
  CHECK_FALSE(Parse("3A 03 72 05 65 0A 01 7A", &message));
  // The name follows the broken child in the input, and the parent stops before reaching it.
  CHECK_FALSE(message.name.has());
}

TEST_CASE("a group element reads up to its end tag, then the parent goes on") {
  SampleProto message;
  // A group has no length; 64 closes it, and 0A is then read as a tag of the parent.
  CHECK(Parse("63 68 03 64 0A 01 7A", &message));
  REQUIRE(message.values.count() == 1);
  CHECK(message.values[0].number.value() == 3);
  CHECK(message.name.value().EqualsUtf8("z"));
}

TEST_CASE("nesting deeper than the limit fails the parse instead of the stack") {
  // Each level: field 17 holding the rest.
  auto nested = [](int depth) {
    OwningDataWriter inner;
    ProtoWriteStringField(&inner, 1, GString::FromUtf8("z"));
    GVector<uint8_t> bytes = inner.bytes_written();
    // Counting starts at 1 because the innermost message is a level itself: nested(1) wraps
    // nothing, nested(2) wraps once.
    for (int i = 1; i < depth; ++i) {
      OwningDataWriter outer;
      ProtoWriteBytesField(&outer, 17, bytes);
      bytes = outer.bytes_written();
    }
    return bytes;
  };
  // The limit itself is still allowed; the next input, one level deeper, is the first to fail.
  GVector<uint8_t> allowed = nested(kMaxProtoNesting);
  DataReader allowed_reader(&allowed);
  SampleProto message;
  CHECK(message.ParseFrom(&allowed_reader, nullptr));

  GVector<uint8_t> deeper = nested(kMaxProtoNesting + 1);
  DataReader deeper_reader(&deeper);
  SampleProto other;
  CHECK_FALSE(other.ParseFrom(&deeper_reader, nullptr));

  // Undeclared groups nest without any length, so a short input can nest
  // very deep.
  GVector<uint8_t> groups;
  // 1B opens a group of field 3 and nothing closes it, so each byte read goes one level deeper.
  // The message's own level counts towards the same limit as the skipped groups.
  for (int i = 0; i < 100000; ++i) groups.Append(0x1B);
  DataReader groups_reader(&groups);
  SampleProto third;
  CHECK_FALSE(third.ParseFrom(&groups_reader, nullptr));
}

TEST_CASE("a reader stands after what a parse read, and fails with it") {
  GVector<uint8_t> data = FromHex("0A 01 7A 0C AA");
  DataReader reader(&data);
  SampleProto message;
  CHECK(message.ParseFrom(&reader, nullptr));
  // The end tag 0C is consumed, AA is not: three bytes of name and one of end tag make 4.
  CHECK(reader.position() == 4);
  CHECK(reader.ReadByte() == 0xAA);

  GVector<uint8_t> cut = FromHex("0A 05 7A");
  DataReader cut_reader(&cut);
  CHECK_FALSE(message.ParseFrom(&cut_reader, nullptr));
  // The failure happens on the input made for the parse and must be carried back to the caller's
  // reader.
  CHECK(cut_reader.failed());

  DataReader failed_reader(&data);
  // A negative length puts the reader into its failed state. The data is still good, so the unset
  // name below shows that the parse respects the earlier failure.
  failed_reader.ReadBytes(-1);
  SampleProto untouched;
  CHECK_FALSE(untouched.ParseFrom(&failed_reader, nullptr));
  CHECK_FALSE(untouched.name.has());
}

TEST_CASE("SerializeTo appends to what the writer holds") {
  SampleProto message;
  message.name.Set(Utf("ab"));
  OwningDataWriter writer;
  writer.WriteUint16(0x0102);
  message.SerializeTo(&writer);
  // The second call neither clears nor overwrites; it adds the same four bytes again.
  message.SerializeTo(&writer);
  CHECK(Hex(writer.bytes_written()) == "01 02 0A 02 61 62 0A 02 61 62");
}

TEST_CASE("lengths of 128 bytes and more take two bytes, nested or not") {
  std::string ascii(200, 'a');
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  // Both texts take 200 bytes of UTF-8, but the accented one has just 100 characters, so a length
  // taken from the character count would show up here.
  for (const std::string& text : {ascii, accented}) {
    SampleProto message;
    message.entry.Mutable()->label.Set(Utf(text.c_str()));
    std::string hex = Serialized(message);
    // Field 7 holding 203 bytes: field 14 holding the 200 bytes of text.
    CHECK(hex.substr(0, 23) == "3A CB 01 72 C8 01 " + std::string(text == ascii ? "61 61" : "C3 A9"));
    // Six bytes of tags and lengths and 200 of text, three characters each, less the space missing
    // after the last.
    CHECK(hex.size() == (6 + 200) * 3 - 1);
    SampleProto parsed;
    CHECK(Parse(hex, &parsed));
    CHECK(parsed.entry.value().label.value().Equals(Utf(text.c_str())));
  }
}

TEST_CASE("strings read back as their UTF-8 bytes give them") {
  // Explicit lengths keep the embedded and trailing zero bytes. The sizes lie on both sides of the
  // 256 units that ProtoReadString widens on the stack, 7F is the highest ASCII value, and the
  // last text hides one three-byte character among 300 ASCII bytes.
  const std::string texts[] = {
      std::string("plain"),         std::string("a\0b", 3),   std::string("ab\0\0", 4), std::string("\0", 1),
      std::string("caf\xC3\xA9"),   std::string(300, 'x'),    std::string(400, '\x7F'),
      std::string(150, 'y') + "\xE2\x82\xAC" + std::string(150, 'z'),
  };
  for (const std::string& text : texts) {
    CAPTURE(text.size());
    GVector<uint8_t> bytes(static_cast<int>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    OwningDataWriter writer;
    // Writing raw bytes keeps the string writer out of the test, so only reading is measured.
    ProtoWriteBytesField(&writer, 1, bytes);
    GVector<uint8_t> data = writer.bytes_written();
    DataReader reader(&data);
    SampleProto message;
    REQUIRE(message.ParseFrom(&reader, nullptr));
    // The general UTF-8 conversion sets the expected result, which the ASCII shortcut has to
    // match.
    CHECK(message.name.value().Equals(GString::FromUtf8Bytes(bytes)));
  }
}

TEST_CASE("an absent nested message reads as its defaults and keeps its address") {
  SampleProto message;
  // The address is taken while the entry is absent. Neither marking it nor clearing the message
  // may move it, so a pointer obtained earlier stays usable.
  const SampleEntryProto* before = &message.entry.value();
  CHECK(before->number.value() == 1);
  CHECK_FALSE(message.entry.has());
  CHECK(Serialized(message).empty());
  CHECK(message.entry.Mutable() == before);
  message.Clear();
  CHECK(&message.entry.value() == before);
  CHECK_FALSE(message.entry.has());
}
