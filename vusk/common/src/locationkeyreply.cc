// Reading the key server's reply.
#include <memory>

#include "vusk/common/inc/jsonparser.h"
#include "vusk/common/inc/locationkeyservice.h"

namespace {

// Turns the JSON body of a key reply into a LocationKeyReply. A body that does not parse gives the
// default reply, and a field of the wrong type counts as missing, since both readers check the
// type before they cast.
bool ReadInteger(const JsonObject& object, const char* name, int32_t* out) {
  const JsonValue* value = object.Get(GString::FromUtf8(name));
  if (value->Type() != kJsonInteger) return false;
  *out = static_cast<const JsonScalar*>(value)->value();
  return true;
}

GString ReadString(const JsonObject& object, const char* name) {
  const JsonValue* value = object.Get(GString::FromUtf8(name));
  if (value->Type() != kJsonString) return GString();
  return static_cast<const JsonString*>(value)->value();
}

}  // namespace

LocationKeyReply ReadLocationKeyReply(const GVector<uint8_t>& body) {
  LocationKeyReply reply;
  JsonParser parser;
  std::unique_ptr<JsonObject> object(parser.Parse(GString::FromUtf8Bytes(body)));
  if (object == nullptr) return reply;
  // Each key is read on its own, so a body with only latkey 1 leaves latitude_key at 1 while
  // has_keys is false. Go by has_keys before using either key.
  bool has_latitude = ReadInteger(*object, "latkey", &reply.latitude_key);
  bool has_longitude = ReadInteger(*object, "lonkey", &reply.longitude_key);
  reply.has_keys = has_latitude && has_longitude && reply.latitude_key != 0 && reply.longitude_key != 0;
  reply.check_string = ReadString(*object, "cs");
  reply.id = ReadString(*object, "varnelkey");
  return reply;
}
