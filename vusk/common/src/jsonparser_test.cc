// JsonParser: the leniency it allows, the shapes it refuses, the escapes, the
// nesting limit; and the values' type codes.
#include "vusk/common/inc/jsonparser.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/scopedptr.h"

namespace {

// Feeds texts to the parser and compares one member, or the refusal, with a literal. Show turns a
// value into a short string by its type code, so that the table tests can check type and content
// together. Parsed objects belong to the test and sit in scoped pointers. The later tests pin what
// the tables can't show: the nesting limit, use of one parser for several texts, lookup of absent
// keys, and the numbers behind the type codes.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

// The parser is gone when this returns, so the object has to stand on its own. The caller must
// delete it.
JsonObject* Parse(const std::string& text) {
  JsonParser parser;
  return parser.Parse(G(text));
}

const JsonValue* Member(const JsonObject& object, const char* key) { return object.Get(G(key)); }

// A readable form of a value, to compare whole results in one line.
std::string Show(const JsonValue* value) {
  // The type code decides which cast is valid, so a wrong code from a value would misread it here.
  // The default branch takes whatever code is left as an object.
  switch (JsonTypeOf(value)) {
    case kJsonArray: {
      const JsonArray* array = static_cast<const JsonArray*>(value);
      std::string out = "[";
      for (int i = 0; i < array->count(); ++i) out += (i > 0 ? "," : "") + Show(array->At(i));
      return out + "]";
    }
    case kJsonString:
      return "'" + Utf8(static_cast<const JsonString*>(value)->value()) + "'";
    case kJsonInteger:
      return "int " + std::to_string(static_cast<const JsonScalar*>(value)->value());
    case kJsonDouble:
      // std::to_string prints six decimals, which is why 2.5e1 is expected as 25.000000.
      return "double " + std::to_string(static_cast<const JsonDouble*>(value)->value());
    case kJsonBoolean:
      return static_cast<const JsonScalar*>(value)->value() != 0 ? "true" : "false";
    case kJsonNull:
      return "null";
    default:
      // Only the member count is shown, without going deeper, so {"x": [1, {"y": 2}]} reads as
      // "object of 1".
      return "object of " + std::to_string(static_cast<const JsonObject*>(value)->count());
  }
}

// Nested(2) is [[]]: the depth is the number of arrays open at once.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST_CASE("JsonParser: members read from lenient and odd replies") {
  struct Case {
    const char* text;
    const char* key;
    const char* expected;
  };
  // A text is repeated when more than one of its members matters. The pairs show that damage stays
  // local: 12abc becomes null, while b after it still reads as 2.
  const Case cases[] = {
      {R"({"a": 1, "b": [true, NULL, 2.5e1],})", "a", "int 1"},
      {R"({"a": 1, "b": [true, NULL, 2.5e1],})", "b", "[true,null,double 25.000000]"},
      {R"({"a": 12abc, "b": 2})", "a", "null"},
      {R"({"a": 12abc, "b": 2})", "b", "int 2"},
      {R"({"s": "x\by"})", "s", "'y'"},
      {R"({"s": "\by"})", "s", "'y'"},
      {R"({"s": "\u0041"})", "s", "'A'"},
      {R"({"s": "\u00G1"})", "s", "''"},
      {R"({"s": "a\u00e9b"})", "s", "'a\xc3\xa9" "b'"},
      {R"({"s": "\"\'\/\\"})", "s", R"('"'/\')"},
      {"{\"s\": \"\\f\\n\\r\\t\"}", "s", "'\f\n\r\t'"},
      {R"({"s": "a\qb"})", "s", R"('a\qb')"},
      {R"({"s": "x"} trailing words)", "s", "'x'"},
      {R"({"k": 1, "k": "later"})", "k", "'later'"},
      {R"({"t": TRUE, "f": False, "n": nUlL})", "t", "true"},
      {R"({"t": TRUE, "f": False, "n": nUlL})", "f", "false"},
      {R"({"t": TRUE, "f": False, "n": nUlL})", "n", "null"},
      {R"({"t": tru, "u": 1})", "t", "null"},
      {R"({"n": -2147483648, "m": 2147483647})", "n", "int -2147483648"},
      {R"({"n": -2147483648, "m": 2147483647})", "m", "int 2147483647"},
      // Keys are 32-bit on the server; anything wider is not a key.
      {R"({"n": 2147483648})", "n", "null"},
      {R"({"d": -0.5, "e": 3E2})", "d", "double -0.500000"},
      {R"({"d": -0.5, "e": 3E2})", "e", "double 300.000000"},
      {R"({"a": [1, , 3]})", "a", "[int 1,null,int 3]"},
      {R"({"a": [1, 2,]})", "a", "[int 1,int 2]"},
      {R"({"a": [], "o": {}})", "a", "[]"},
      {R"({"a": [], "o": {}})", "o", "object of 0"},
      {R"({"o": {"x": [1, {"y": 2}]}})", "o", "object of 1"},
      {" \t\r\n{\"a\"\n:\t7\r}", "a", "int 7"},
      // A value that is not one: a bare word, a stray closer.
      {R"({"w": hello, "v": 1})", "w", "null"},
      {R"({"w": hello, "v": 1})", "v", "int 1"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CAPTURE(c.key);
    ScopedPtr<JsonObject> object(Parse(c.text));
    // Stops the test on a null result, which the next line would dereference.
    REQUIRE(!object.IsEmpty());
    CHECK(Show(Member(*object, c.key)) == c.expected);
  }
}

TEST_CASE("JsonParser: replies that give no object") {
  // Two groups: texts whose top value is missing or no object, and objects that never get their
  // closing brace. In {"a": "x\"} the escaped quote does not end the string, so the brace is
  // swallowed as text. In {"a": 1 "b" the number runs to the end of the text and fails as a whole,
  // and then the brace is missing.
  const char* const cases[] = {
      "",
      "   ",
      "[1, 2]",
      "\"text\"",
      "42",
      "true",
      "null",
      // The last string lacks its closing quote, so the brace is never found.
      R"({"a": "open)",
      R"({"a": "x\"})",
      R"({"a": "\u00)",
      R"({"a": "x\)",
      R"({"a": 1)",
      R"({"a": 1,)",
      R"({"a": [1, 2)",
      R"({"a": [1,)",
      R"({"a": 1 "b")",
      "{",
      "}",
      "garbage",
  };
  for (const char* text : cases) {
    CAPTURE(text);
    CHECK(Parse(text) == nullptr);
  }
}

TEST_CASE("JsonParser: a member without its colon is dropped and the next one read") {
  // The member c takes two rounds to drop. Skipping stops at the comma inside its brackets, then 4
  // is tried as a key, has no quote and no colon, and is skipped up to the brace. Only b is
  // stored.
  ScopedPtr<JsonObject> object(Parse(R"({"a" 1, "b": 2, "c" [3, 4]})"));
  REQUIRE(!object.IsEmpty());
  CHECK(object->count() == 1);
  CHECK(Show(Member(*object, "b")) == "int 2");
}

TEST_CASE("JsonParser: a key without quotes reads as the empty key, without its member") {
  // The key reads as empty and the position stays on the letter a, so no colon is found there and
  // everything up to the comma is skipped. Nothing is stored under the empty key.
  ScopedPtr<JsonObject> object(Parse(R"({a: 1, "b": 2})"));
  REQUIRE(!object.IsEmpty());
  CHECK(object->count() == 1);
  CHECK(Show(Member(*object, "b")) == "int 2");
}

TEST_CASE("JsonParser: containers nest up to the limit and no deeper") {
  // The outer object takes one level itself, so limit - 1 arrays inside it reach the limit
  // exactly.
  std::string deepest_allowed = "{\"a\": " + Nested(kMaxJsonNesting - 1) + "}";
  ScopedPtr<JsonObject> object(Parse(deepest_allowed));
  REQUIRE(!object.IsEmpty());
  CHECK(JsonTypeOf(Member(*object, "a")) == kJsonArray);

  // One level more fails the whole parse rather than reading as null.
  CHECK(Parse("{\"a\": " + Nested(kMaxJsonNesting) + ", \"b\": 1}") == nullptr);
  // The refusal passes up through an object inside an object too; neither stores a null for it.
  CHECK(Parse("{\"a\": {\"b\": " + Nested(kMaxJsonNesting) + "}}") == nullptr);
  // Far deeper than any stack would hold.
  CHECK(Parse("{\"a\": " + std::string(1000000, '[')) == nullptr);
  // The same for objects: 100000 opened and none closed. Recursion ends at the limit, however long
  // the text is.
  std::string objects;
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  CHECK(Parse(objects) == nullptr);
}

TEST_CASE("JsonParser: one parser reads several texts, each from its start") {
  JsonParser parser;
  ScopedPtr<JsonObject> first(parser.Parse(G(R"({"a": 1})")));
  // An array as top value is refused, and the refusal must leave nothing behind that disturbs the
  // next text.
  CHECK(parser.Parse(G("[]")) == nullptr);
  ScopedPtr<JsonObject> second(parser.Parse(G(R"({"b": 2})")));
  REQUIRE(!first.IsEmpty());
  REQUIRE(!second.IsEmpty());
  // Read after two further parses on the same parser, so the first object must not depend on the
  // parser's current text.
  CHECK(Show(Member(*first, "a")) == "int 1");
  CHECK(Show(Member(*second, "b")) == "int 2");
}

TEST_CASE("JsonObject: an absent key gives the object's null value") {
  ScopedPtr<JsonObject> object(Parse(R"({"a": 1})"));
  REQUIRE(!object.IsEmpty());
  const JsonValue* absent = Member(*object, "latkey");
  CHECK(JsonTypeOf(absent) == kJsonNull);
  CHECK(static_cast<const JsonScalar*>(absent)->value() == 0);
  // Compares pointers: both absent keys lead to the one null value inside the object, not to a new
  // value for each call.
  CHECK(Member(*object, "other") == absent);
}

TEST_CASE("JsonObject: many members grow the table and all stay findable") {
  // 200 members are far more than the 25 the constructor allocates for. The comma after the last
  // one is left in, since the parser accepts it.
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  ScopedPtr<JsonObject> object(Parse(text + "}"));
  REQUIRE(!object.IsEmpty());
  CHECK(object->count() == 200);
  for (int i = 0; i < 200; ++i) {
    CHECK(Show(Member(*object, ("k" + std::to_string(i)).c_str())) == "int " + std::to_string(i));
  }
}

TEST_CASE("JsonValue: type codes") {
  JsonObject object;
  JsonArray array;
  // The codes are written as plain numbers on purpose of the check: with the constants on both
  // sides, a renumbering would go unnoticed.
  CHECK(JsonTypeOf(&object) == 0);
  CHECK(JsonTypeOf(&array) == 1);
  // The temporary pointer lives until the end of the full expression, long enough for JsonTypeOf
  // to read the value.
  CHECK(JsonTypeOf(std::make_unique<JsonString>(G("s")).get()) == 2);
  CHECK(JsonTypeOf(std::make_unique<JsonScalar>(kJsonInteger, 5).get()) == 3);
  CHECK(JsonTypeOf(std::make_unique<JsonDouble>(0.5).get()) == 4);
  CHECK(JsonTypeOf(std::make_unique<JsonScalar>(kJsonBoolean, 1).get()) == 5);
  CHECK(JsonTypeOf(std::make_unique<JsonScalar>(kJsonNull, 0).get()) == 6);
}

TEST_CASE("JsonTypeOf: a holder without a value is fatal") {
  // The assertion has to stop the call before value->Type() is reached through a null pointer. Its
  // text must name the source file.
  std::string text = ExpectFatal([] { JsonTypeOf(nullptr); });
  CHECK(text.find("jsonparser") != std::string::npos);
}
