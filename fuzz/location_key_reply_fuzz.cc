// Fuzz target for the reader of the key server's reply: every input is read
// as a reply body. Keys are given only as a non-zero pair, and text after the
// object changes nothing that was read.
#include <cstddef>
#include <cstdint>

#include "vusk/common/inc/locationkeyservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> body(static_cast<int>(size), data);
  LocationKeyReply reply = ReadLocationKeyReply(body);
  if (reply.has_keys && (reply.latitude_key == 0 || reply.longitude_key == 0)) __builtin_trap();
  if (!reply.has_keys) return 0;
  const char tail[] = " }trailing";
  body.Append(reinterpret_cast<const uint8_t*>(tail), static_cast<int>(sizeof tail - 1));
  LocationKeyReply longer = ReadLocationKeyReply(body);
  if (!longer.has_keys || longer.latitude_key != reply.latitude_key || longer.longitude_key != reply.longitude_key ||
      !longer.check_string.Equals(reply.check_string) || !longer.id.Equals(reply.id)) {
    __builtin_trap();
  }
  return 0;
}
