// Messages written to and read from hexadecimal text, for the byte-exact
// tests of the message classes.
#pragma once

#include <string>

#include "common/keft/internal/testbytes.h"
#include "common/keft/public/protomessage.h"

inline std::string Serialized(const ProtoMessage& message) {
  OwningDataWriter writer;
  message.SerializeTo(&writer);
  return Hex(writer.bytes_written());
}

// ParseFrom over the bytes of hex, without a context.
inline bool Parse(const std::string& hex, ProtoMessage* message) {
  GVector<uint8_t> data = FromHex(hex);
  DataReader reader(&data);
  return message->ParseFrom(&reader, nullptr);
}
