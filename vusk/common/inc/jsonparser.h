// A small, read-only JSON reader for server replies: the parsed values and the
// recursive-descent parser, lenient where that is cheap (keywords in any
// letter case, trailing commas, bad members read as null) and strict on the
// shape the callers need (an object at the top).
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/hashkeys.h"
#include "common/base/public/hashmap.h"

// Type codes of the parsed values.
enum JsonType : int32_t {
  kJsonObject = 0,
  kJsonArray = 1,
  kJsonString = 2,
  kJsonInteger = 3,
  kJsonDouble = 4,
  kJsonBoolean = 5,
  kJsonNull = 6,
};

// Containers nested deeper than this fail the whole parse, so a hostile reply
// cannot exhaust the stack.
constexpr int kMaxJsonNesting = 64;

class JsonValue {
 public:
  virtual ~JsonValue();
  virtual int32_t Type() const = 0;
};

// The type code of value; null is fatal.
int32_t JsonTypeOf(const JsonValue* value);

// An integer, a boolean (0 or 1) or null (0).
class JsonScalar : public JsonValue {
 public:
  JsonScalar(int32_t type, int32_t value) : type_(type), value_(value) {}
  int32_t Type() const override;
  int32_t value() const { return value_; }

 private:
  int32_t type_;
  int32_t value_;
};

class JsonDouble : public JsonValue {
 public:
  explicit JsonDouble(double value) : value_(value) {}
  int32_t Type() const override;
  double value() const { return value_; }

 private:
  double value_;
};

class JsonString : public JsonValue {
 public:
  explicit JsonString(const GString& value) : value_(value) {}
  int32_t Type() const override;
  const GString& value() const { return value_; }

 private:
  GString value_;
};

// Elements in text order, owned.
class JsonArray : public JsonValue {
 public:
  JsonArray() = default;
  JsonArray(const JsonArray&) = delete;
  JsonArray& operator=(const JsonArray&) = delete;
  ~JsonArray() override;
  int32_t Type() const override;

  int count() const { return elements_.count(); }
  // index in 0..count - 1.
  const JsonValue* At(int index) const { return elements_[index]; }
  // Takes ownership.
  void Append(JsonValue* element) { elements_.Append(element); }

 private:
  GVector<JsonValue*> elements_;
};

// Members by key, owned.
class JsonObject : public JsonValue {
 public:
  JsonObject();
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;
  ~JsonObject() override;
  int32_t Type() const override;

  int count() const { return members_.count(); }
  // The value under key, still owned by the object; an absent key is a
  // KDEXPECT failure and gives the object's own null value.
  const JsonValue* Get(const GString& key) const;
  // Takes ownership of value; a key seen before drops its old value.
  void Put(const GString& key, JsonValue* value);

 private:
  struct Member {
    ~Member() { delete value; }
    GString key;
    JsonValue* value;
  };

  HashMap<Member, GStringKeys<Member>> members_;
  JsonScalar null_{kJsonNull, 0};
};

class JsonParser {
 public:
  JsonParser();
  virtual ~JsonParser();
  // The top-level object of text, owned by the caller, or null when the text
  // does not hold an object at the top.
  virtual JsonObject* Parse(const GString& text);

 private:
  bool AtEnd() const { return position_ >= length_; }
  WCHAR Current() const { return units_[position_]; }
  void SkipWhitespace();
  // Skips whitespace, then consumes c when it is next.
  bool Expect(WCHAR c);
  // The text at the position starts with word (letter case ignored) and at
  // least one character follows it.
  bool LookingAt(const char* word) const;
  // Moves to the next comma or closer, or to the end of the text.
  void SkipToSeparator(WCHAR closer);

  JsonValue* ParseValue();
  GString ParseString();
  void AppendEscape(GVector<WCHAR>* units);
  JsonValue* ParseNumber();
  JsonValue* ParseKeyword(const char* word, int32_t type, int32_t value);
  JsonValue* ParseBoolean();
  JsonValue* ParseArray();
  JsonValue* ParseObject();
  // Counts one more open container; false, and the whole parse doomed, at
  // the limit.
  bool Enter();

  GString text_;
  const WCHAR* units_ = nullptr;
  int length_ = 0;
  int position_ = 0;
  int depth_ = 0;
  bool too_deep_ = false;
};
