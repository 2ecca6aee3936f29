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

// The message's bytes as a string, as they stand in a record's payload.
inline std::string MessageBytes(const ProtoMessage& message) {
  OwningDataWriter writer;
  message.SerializeTo(&writer);
  const GVector<uint8_t>& bytes = writer.bytes_written();
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// ParseFrom over the bytes of hex, without a context.
inline bool Parse(const std::string& hex, ProtoMessage* message) {
  GVector<uint8_t> data = FromHex(hex);
  DataReader reader(&data);
  return message->ParseFrom(&reader, nullptr);
}
