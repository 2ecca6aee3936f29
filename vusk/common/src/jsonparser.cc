// The JSON values and the recursive-descent parser.
#include "vusk/common/inc/jsonparser.h"

#include <cstring>

#include "common/base/public/logging.h"
#include "common/base/public/parseutils.h"

// Turns a text into a tree of values the caller owns, reading forward through one shared position
// that the parse methods advance. Parse resets that state, reads one value and accepts it only if
// it is an object. A null from a parse method means that no value could be read; arrays and
// objects then store a JSON null and go on at the next separator. The exception is nesting beyond
// the limit: the too_deep_ flag makes the open containers give up, so the whole parse fails.
JsonValue::~JsonValue() = default;

int32_t JsonTypeOf(const JsonValue* value) {
  KDASSERT(value != nullptr);
  return value->Type();
}

int32_t JsonScalar::Type() const { return type_; }

int32_t JsonDouble::Type() const { return kJsonDouble; }

int32_t JsonString::Type() const { return kJsonString; }

// The array owns its elements, so pointers got from it end with it.
JsonArray::~JsonArray() {
  for (JsonValue* element : elements_) delete element;
}

int32_t JsonArray::Type() const { return kJsonArray; }

JsonObject::JsonObject() { members_.Allocate(25); }

JsonObject::~JsonObject() { members_.Clear(); }

int32_t JsonObject::Type() const { return kJsonObject; }

// The result is not null for an absent key: it points to the object's own null_ member. The caller
// must not delete it or keep it longer than the object.
const JsonValue* JsonObject::Get(const GString& key) const {
  Member* member = members_.Find(key);
  KDEXPECT(member != nullptr);
  return member != nullptr ? member->value : &null_;
}

// Takes ownership of the value. A repeated key keeps the last one: {"k": 1, "k": "later"} ends
// with "later", and a pointer an earlier Get gave for k is dead from then on.
void JsonObject::Put(const GString& key, JsonValue* value) {
  if (Member* member = members_.Find(key)) {
    delete member->value;
    member->value = value;
    return;
  }
  members_.Add(new Member{key, value});
}

JsonParser::JsonParser() = default;

JsonParser::~JsonParser() = default;

// The caller owns the result. The state is reset here, so one parser can read several texts in
// turn, also after one that failed.
JsonObject* JsonParser::Parse(const GString& text) {
  text_ = text;
  // Taken from the member copy, not from the argument, so that the units and the Substring calls
  // refer to the same text for the whole parse.
  units_ = text_.GetWideString();
  length_ = text_.Length();
  position_ = 0;
  depth_ = 0;
  too_deep_ = false;
  JsonValue* value = ParseValue();
  SkipWhitespace();
  if (value != nullptr && value->Type() == kJsonObject && !too_deep_) {
    if (!AtEnd()) {
      // Text after the closing brace is logged but does not make the parse fail.
      GString rest = text_.Substring(position_);
      LogWarningIfEnabled("Skipping trailing JSON content %S", &rest);
    }
    return static_cast<JsonObject*>(value);
  }
  LogWarningIfEnabled("Invalid Json");
  // Frees a top-level value that is no object, such as an array or a number; for null this does
  // nothing.
  delete value;
  return nullptr;
}

void JsonParser::SkipWhitespace() {
  while (!AtEnd()) {
    WCHAR c = Current();
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return;
    ++position_;
  }
}

// Whitespace is skipped even when the answer is false, but the unit that did not match stays
// unread for the caller.
bool JsonParser::Expect(WCHAR c) {
  SkipWhitespace();
  if (AtEnd() || Current() != c) return false;
  ++position_;
  return true;
}

// Only the text is folded to lower case, so the word must be given in lower case. At least one
// unit has to follow the word in the text; inside an object a closer must come anyway. That unit
// is not checked here.
bool JsonParser::LookingAt(const char* word) const {
  int n = static_cast<int>(std::strlen(word));
  if (length_ - position_ <= n) return false;
  for (int i = 0; i < n; ++i) {
    WCHAR c = units_[position_ + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<WCHAR>(c - u'A' + u'a');
    if (c != static_cast<WCHAR>(word[i])) return false;
  }
  return true;
}

// Stops on the separator without consuming it and knows nothing of quotes or nesting. In "c" [3,
// 4] without a colon it stops at the comma inside the brackets, and the 4 is then tried as the
// next key.
void JsonParser::SkipToSeparator(WCHAR closer) {
  while (!AtEnd() && Current() != u',' && Current() != closer) ++position_;
}

// A refused call leaves depth_ as it was, so callers lower it only after a true result. too_deep_
// stays set until the next Parse.
bool JsonParser::Enter() {
  if (depth_ >= kMaxJsonNesting) {
    too_deep_ = true;
    return false;
  }
  ++depth_;
  return true;
}

JsonValue* JsonParser::ParseValue() {
  SkipWhitespace();
  if (AtEnd()) return nullptr;
  switch (Current()) {
    case u'"':
      return new JsonString(ParseString());
    case u'-':
    case u'.':
    case u'e':
    case u'E':
    case u'+':
      return ParseNumber();
    case u't':
    case u'T':
    case u'f':
    case u'F':
      return ParseBoolean();
    case u'n':
    case u'N':
      return ParseKeyword("null", kJsonNull, 0);
    case u'[':
      return ParseArray();
    case u'{':
      return ParseObject();
    default:
      return Current() >= u'0' && Current() <= u'9' ? ParseNumber() : nullptr;
  }
}

// Copies in runs: chunk marks the start of plain text not yet copied. Without an opening quote
// nothing but whitespace is consumed and the result is empty, which callers cannot tell from "".
GString JsonParser::ParseString() {
  if (!Expect(u'"')) {
    LogWarningIfEnabled("Required Quote not found");
    return GString();
  }
  GVector<WCHAR> units;
  int chunk = position_;
  while (!AtEnd()) {
    WCHAR c = Current();
    if (c == u'"') {
      units.Append(units_ + chunk, position_ - chunk);
      ++position_;
      return GString::FromWideVector(units);
    }
    if (c != u'\\') {
      ++position_;
      continue;
    }
    // The run must be copied before the escape is handled, because \b removes the last unit
    // already in the buffer: x\by becomes y.
    units.Append(units_ + chunk, position_ - chunk);
    AppendEscape(&units);
    chunk = position_;
  }
  // Unterminated: what follows the last escape is dropped.
  return GString::FromWideVector(units);
}

// At a backslash: consumes the escape and appends what it stands for.
void JsonParser::AppendEscape(GVector<WCHAR>* units) {
  ++position_;
  if (AtEnd()) return;
  WCHAR c = Current();
  ++position_;
  switch (c) {
    case u'"':
    case u'\'':
    case u'/':
    case u'\\':
      units->Append(c);
      return;
    case u'f':
      units->Append(u'\f');
      return;
    case u'n':
      units->Append(u'\n');
      return;
    case u'r':
      units->Append(u'\r');
      return;
    case u't':
      units->Append(u'\t');
      return;
    case u'b':
      if (!units->IsEmpty()) units->Erase(units->end() - 1, 1);
      return;
    case u'u':
      break;
    default:
      LogInfoIfEnabled("Unrecognized escape sequence. Character code: %d", static_cast<int32_t>(c));
      // An unknown escape keeps its backslash, so a\qb reads as the same four characters.
      units->Append(u'\\');
      units->Append(c);
      return;
  }
  if (length_ - position_ < 4) {
    // With fewer than four units left the rest is given up, and the string ends as an unterminated
    // one.
    position_ = length_;
    return;
  }
  GVector<uint8_t> digits;
  for (int i = 0; i < 4; ++i) {
    WCHAR d = units_[position_ + i];
    // A plain cast could turn a wide unit into a digit: 0x0141 would become 0x41, the letter A.
    // The question mark makes ParseHex fail instead.
    digits.Append(static_cast<uint8_t>(d < 0x80 ? d : u'?'));
  }
  position_ += 4;
  bool error;
  uint32_t code = ParseHex(digits, &error);
  if (error) {
    LogInfoIfEnabled("Invalid Unicode character");
    return;
  }
  units->Append(static_cast<WCHAR>(code));
}

// Takes everything up to the next separator as one piece, so 12abc fails as a whole instead of
// reading as 12.
JsonValue* JsonParser::ParseNumber() {
  int start = position_;
  while (!AtEnd() && Current() != u',' && Current() != u']' && Current() != u'}') ++position_;
  GString number = text_.Substring(start, position_).Trim();
  bool error;
  // Without an exponent or a point the number must fit 32 bits. 2147483648 gives null here; it
  // does not fall back to a double.
  if (number.IndexOf(u'e') < 0 && number.IndexOf(u'E') < 0 && number.IndexOf(u'.') < 0) {
    int32_t value = ParseInt(number, &error);
    return error ? nullptr : new JsonScalar(kJsonInteger, value);
  }
  double value = ParseDouble(number, &error);
  return error ? nullptr : new JsonDouble(value);
}

JsonValue* JsonParser::ParseKeyword(const char* word, int32_t type, int32_t value) {
  if (!LookingAt(word)) return nullptr;
  position_ += static_cast<int>(std::strlen(word));
  return new JsonScalar(type, value);
}

JsonValue* JsonParser::ParseBoolean() {
  if (Current() == u't' || Current() == u'T') return ParseKeyword("true", kJsonBoolean, 1);
  return ParseKeyword("false", kJsonBoolean, 0);
}

JsonValue* JsonParser::ParseArray() {
  ++position_;
  if (!Enter()) return nullptr;
  JsonArray* array = new JsonArray();
  bool ok = true;
  while (true) {
    SkipWhitespace();
    // Tested on each round, so both [] and a comma before the closer are accepted.
    if (!AtEnd() && Current() == u']') break;
    JsonValue* element = ParseValue();
    // Must come before the null check below: otherwise a container that is too deep would be
    // stored as a JSON null and parsing would go on.
    if (too_deep_) {
      ok = false;
      break;
    }
    if (element == nullptr) {
      LogWarningIfEnabled("Could not parse an element of the JSON array.  Replacing element with NULL.");
      element = new JsonScalar(kJsonNull, 0);
      SkipToSeparator(u']');
    }
    array->Append(element);
    if (!Expect(u',')) break;
    if (AtEnd()) {
      ok = false;
      break;
    }
  }
  // Undoes the successful Enter on every way out of the loop, whether the array is kept or
  // deleted.
  --depth_;
  if (ok && Expect(u']')) return array;
  delete array;
  return nullptr;
}

JsonValue* JsonParser::ParseObject() {
  if (!Expect(u'{')) {
    LogWarningIfEnabled("Required Syntax caracter not found");
    return nullptr;
  }
  if (!Enter()) return nullptr;
  JsonObject* object = new JsonObject();
  bool ok = true;
  while (true) {
    SkipWhitespace();
    if (!AtEnd() && Current() == u'}') break;
    // A key without quotes leaves the position on its first letter, so the colon check below fails
    // and the member is skipped. For {: 1} the check succeeds, and the value is stored under the
    // empty key.
    GString key = ParseString();
    if (!Expect(u':')) {
      // Without its colon the member is dropped whole: its value is not read.
      LogWarningIfEnabled("Required Syntax caracter not found");
      SkipToSeparator(u'}');
    } else {
      JsonValue* value = ParseValue();
      if (too_deep_) {
        ok = false;
        break;
      }
      if (value == nullptr) {
        LogWarningIfEnabled("Could not parse Json Object");
        value = new JsonScalar(kJsonNull, 0);
        SkipToSeparator(u'}');
      }
      object->Put(key, value);
    }
    if (!Expect(u',')) break;
    if (AtEnd()) {
      ok = false;
      break;
    }
  }
  --depth_;
  if (ok && Expect(u'}')) return object;
  delete object;
  return nullptr;
}
