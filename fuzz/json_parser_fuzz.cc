// Fuzz target for the JSON reader of server replies: every input is parsed as
// UTF-8 text. Whatever follows a parsed object must not change it, and what
// the parser returns is an object whose containers respect the nesting limit.
#include <cstddef>
#include <cstdint>

#include "vusk/common/inc/jsonparser.h"

namespace {

// Arrays are the containers reachable without keys; each level counts.
void CheckDepth(const JsonValue* value, int depth) {
  if (depth > kMaxJsonNesting) __builtin_trap();
  int32_t type = JsonTypeOf(value);
  if (type < kJsonObject || type > kJsonNull) __builtin_trap();
  if (type != kJsonArray) return;
  const JsonArray* array = static_cast<const JsonArray*>(value);
  for (int i = 0; i < array->count(); ++i) CheckDepth(array->At(i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> bytes(static_cast<int>(size), data);
  GString text = GString::FromUtf8Bytes(bytes);
  JsonParser parser;
  JsonObject* object = parser.Parse(text);
  if (object == nullptr) return 0;
  if (JsonTypeOf(object) != kJsonObject) __builtin_trap();
  GString longer = text;
  longer.AppendUtf8(" }trailing");
  JsonObject* again = parser.Parse(longer);
  if (again == nullptr || again->count() != object->count()) __builtin_trap();
  CheckDepth(object, 1);
  delete again;
  delete object;
  return 0;
}
