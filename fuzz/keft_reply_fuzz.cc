// Fuzz target for the readers of server bytes: every input is read as a
// multiplexer reply (whose payloads are read as messages), as one
// protocol-buffer message and as block-format varints.
#include <cstddef>
#include <cstdint>

#include "common/keft/internal/sampleproto.h"
#include "common/keft/public/blockwriter.h"
#include "common/keft/public/keftresponse.h"

namespace {

// A parsed message is written again. What the writer produces must parse,
// and after one more round (strings settle on their stored form) writing and
// reading must agree byte for byte.
void ReadMessage(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  SampleProto message;
  if (!message.ParseFrom(&reader, nullptr)) return;
  GVector<uint8_t> rounds[3];
  for (GVector<uint8_t>& round : rounds) {
    DataWriter writer(&round);
    message.SerializeTo(&writer);
    DataReader again(&round);
    message.Clear();
    if (!message.ParseFrom(&again, nullptr)) __builtin_trap();
  }
  if (!rounds[1].Equals(rounds[2])) __builtin_trap();
}

void ReadReply(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  if (!ReadKeftReplyVersion(&reader)) return;
  bool ok = true;
  while (KeftServiceResponse* response = ReadKeftResponse(&reader, &ok)) {
    ReadMessage(response->payload());
    delete response;
  }
}

void ReadBlockVarints(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  while (!reader.failed() && reader.position() < reader.size()) {
    ReadVarint32(&reader);
    ReadVarint64(&reader);
    ReadVarintString(&reader);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> bytes(static_cast<int>(size), data);
  ReadReply(bytes);
  ReadMessage(bytes);
  ReadBlockVarints(bytes);
  return 0;
}
