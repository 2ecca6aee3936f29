// Fuzz target for the reader of fetched HTTP replies: the first four bytes
// are the declared payload length, the rest the payload of one service
// response. A reply that parses must hold as many headers as its count byte
// says, and its body must be the declared payload's last bytes.
#include <cstddef>
#include <cstdint>

#include "common/keft/public/keftresponse.h"

namespace {

// Null when the input has no declared length.
KeftServiceResponse* ResponseOver(const GVector<uint8_t>& input) {
  DataReader input_reader(&input);
  uint32_t declared = input_reader.ReadUint32();
  if (input_reader.failed()) return nullptr;
  GVector<uint8_t> payload = input_reader.ReadBytes(input.count() - input_reader.position());
  OwningDataWriter body;
  body.WriteUint16(1);
  body.WriteUint16(200);
  body.WriteUtf(GString());
  body.WriteUint32(declared);
  if (!payload.IsEmpty()) body.buffer()->Append(payload.data(), payload.count());
  DataReader reader(&body.bytes_written());
  KeftServiceResponse* response = new KeftServiceResponse;
  if (!response->Parse(&reader, body.bytes_written().count())) __builtin_trap();
  return response;
}

void CheckReply(const KeftHttpResponse& reply, const KeftServiceResponse& response) {
  const GVector<uint8_t>& payload = response.payload();
  if (reply.header_names().count() != payload[0]) __builtin_trap();
  if (reply.header_values().count() != payload[0]) __builtin_trap();
  int declared = response.BodySize();
  int body_start = declared - reply.BodySize();
  if (declared > payload.count() || body_start < 1) __builtin_trap();
  if (reply.BodySize() == 0) return;
  GVector<uint8_t> tail = GVector<uint8_t>::Borrow(payload.data() + body_start, reply.BodySize());
  if (!tail.Equals(reply.body())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> input(static_cast<int>(size), data);
  KeftServiceResponse* response = ResponseOver(input);
  if (response == nullptr) return 0;
  KeftHttpResponse reply;
  if (reply.Parse(response)) CheckReply(reply, *response);
  delete response;
  return 0;
}
