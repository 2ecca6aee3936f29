// Fuzz target for the readers of server bytes: every input is read as a
// multiplexer reply (whose payloads are read as messages), as one
// protocol-buffer message, as the location service's reply through its
// request's parser, and as block-format varints.
#include <cstddef>
#include <cstdint>

#include "common/keft/internal/sampleproto.h"
#include "common/keft/public/blockwriter.h"
#include "common/keft/public/keftresponse.h"
#include "common/keft/public/locationqueryprotorequest.h"

namespace {

// A parsed message is written again. What the writer produces must parse,
// and after one more round (strings settle on their stored form) writing and
// reading must agree byte for byte.
template <typename Message>
void RoundTrip(Message* message) {
  GVector<uint8_t> rounds[3];
  for (GVector<uint8_t>& round : rounds) {
    DataWriter writer(&round);
    message->SerializeTo(&writer);
    DataReader again(&round);
    message->Clear();
    if (!message->ParseFrom(&again, nullptr)) __builtin_trap();
  }
  if (!rounds[1].Equals(rounds[2])) __builtin_trap();
}

void ReadMessage(const GVector<uint8_t>& bytes) {
  DataReader reader(&bytes);
  SampleProto message;
  if (message.ParseFrom(&reader, nullptr)) RoundTrip(&message);
}

// The reply parser replaces the reply it holds, so it is fed twice.
void ReadLocationReply(const GVector<uint8_t>& bytes) {
  LocRequestProto request;
  LocationQueryProtoRequest parser(&request);
  for (int pass = 0; pass < 2; ++pass) {
    DataReader reader(&bytes);
    bool parsed = parser.ParseResponse(&reader);
    if (parser.ResponseMessage() == nullptr) __builtin_trap();
    if (parsed) RoundTrip(parser.ResponseMessage());
  }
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
  ReadLocationReply(bytes);
  ReadBlockVarints(bytes);
  return 0;
}
