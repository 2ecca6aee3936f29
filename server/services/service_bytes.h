// Texts and messages as the stand-in server's services hand them around:
// UTF-8 std::string on the server's side, GString and bytes on the client's.
#pragma once

#include <string>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/keft/public/protomessage.h"

namespace ombrix::server {

inline GString FromUtf8(const std::string& text) {
  return GString::FromUtf8Bytes(
      GVector<uint8_t>(static_cast<int>(text.size()), reinterpret_cast<const uint8_t*>(text.data())));
}

inline std::string ToUtf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

inline std::string Serialize(const ProtoMessage& message) {
  OwningDataWriter writer;
  message.SerializeTo(&writer);
  const GVector<uint8_t>& bytes = writer.bytes_written();
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// Parses a record's payload into message.
inline bool ParsePayload(const std::string& payload, ProtoMessage* message) {
  GVector<uint8_t> bytes(static_cast<int>(payload.size()), reinterpret_cast<const uint8_t*>(payload.data()));
  DataReader reader(&bytes);
  return message->ParseFrom(&reader, nullptr);
}

}  // namespace ombrix::server
