// Serialization of the multiplexer's outgoing records.
#include "common/keft/public/keftrecord.h"

namespace {

// In the platform string's order.
const KeftClientConfig::Index kPlatformParts[] = {
    KeftClientConfig::kProductToken,        KeftClientConfig::kApplicationVersion, KeftClientConfig::kPlatformName,
    KeftClientConfig::kDistributionChannel, KeftClientConfig::kUiLanguage,
};

}  // namespace

KeftRecord::~KeftRecord() = default;

KeftResponseListener::~KeftResponseListener() = default;

// The request owns whatever listener it still holds here, so a caller that wants to keep the
// listener must clear the link first.
KeftRequest::~KeftRequest() { delete listener_; }

void KeftRequest::SetId(int id) {
  KeftRecord::SetId(id);
  // The id is part of the body, so the cached bytes are stale. The measured size stays, since an
  // id takes two bytes whatever its value.
  serialized_.Resize(0);
}

int32_t KeftRequest::TotalSize() { return BodySize() + kKeftRecordHeaderSize; }

int32_t KeftRequest::BodySize() {
  // -1 means not yet measured. The size comes from a trial write: service name "g:c" without
  // payload gives 2 + 2 + 3 + 2 + 4 = 13.
  if (body_size_ == -1) {
    OwningDataWriter scratch;
    WriteBody(&scratch);
    body_size_ = scratch.bytes_written().count();
  }
  return body_size_;
}

ByteSource* KeftRequest::NewBodySource() {
  if (serialized_.IsEmpty()) {
    DataWriter writer(&serialized_);
    WriteRecord(&writer);
  }
  return new MemoryByteSource(&serialized_);
}

void KeftRequest::WriteHeader(DataWriter* writer) {
  // The length precedes the body, so WriteBody has to produce the same number of bytes in the
  // trial write and in the real one.
  writer->WriteUint32(static_cast<uint32_t>(BodySize()));
  writer->WriteUint16(type_);
}

void KeftRequest::WriteRecord(DataWriter* writer) {
  WriteHeader(writer);
  WriteBody(writer);
}

void KeftRequest::DropSerialized() {
  body_size_ = -1;
  serialized_.Resize(0);
}

KeftClientInfo::KeftClientInfo(const KeftClientConfig* config) : KeftRequest(kKeftClientInfoType), config_(config) {
  for (size_t i = 0; i < sizeof kPlatformParts / sizeof kPlatformParts[0]; ++i) {
    if (i > 0) platform_.AppendUtf8(",");
    // An empty part still leaves its comma, which keeps the positions fixed. The string is built
    // once, while WriteBody reads the config again, so the config must outlive this object.
    platform_.Append(config_->strings[kPlatformParts[i]]);
  }
}

void KeftClientInfo::SetCookie(uint64_t cookie) {
  cookie_ = cookie;
  DropSerialized();
}

int32_t KeftClientInfo::TotalSize() { return BodySize() + 2 + kKeftRecordHeaderSize; }

void KeftClientInfo::WriteBody(DataWriter* writer) const {
  writer->WriteUtf(platform_);
  writer->WriteUint32(static_cast<uint32_t>(cookie_ >> 32));
  writer->WriteUint32(static_cast<uint32_t>(cookie_));
  writer->WriteUtf(config_->strings[KeftClientConfig::kClientExtra]);
}

void KeftClientInfo::WriteHeader(DataWriter* writer) {
  // The version precedes the length field and is not counted in it; TotalSize adds its two bytes
  // separately.
  writer->WriteUint16(kKeftProtocolVersion);
  KeftRequest::WriteHeader(writer);
}

KeftServiceRequest::KeftServiceRequest(const GString& service_name, uint16_t flags)
    : KeftServiceRequest(service_name, flags, nullptr) {}

KeftServiceRequest::KeftServiceRequest(const GString& service_name, uint16_t flags, const GVector<uint8_t>* payload)
    : KeftRequest(kKeftServiceRequestType), payload_(payload), flags_(flags), service_name_(service_name) {}

// Asking uses up an attempt, so call this once per failure.
bool KeftServiceRequest::CanRetry() { return --attempts_left_ > 0; }

int64_t KeftServiceRequest::NextBackoff() {
  int64_t backoff = backoff_;
  backoff_ *= 2;
  return backoff;
}

void KeftServiceRequest::WriteBody(DataWriter* writer) const {
  writer->WriteUint16(static_cast<uint16_t>(id_));
  writer->WriteUtf(service_name_);
  writer->WriteUint16(flags_);
  WritePayload(writer);
}

void KeftServiceRequest::SetPayload(const GVector<uint8_t>* payload) {
  // Only the pointer is kept: the vector must live until the last serialization. The size goes
  // too, since the new payload may differ in length.
  payload_ = payload;
  DropSerialized();
}

void KeftServiceRequest::WritePayload(DataWriter* writer) const {
  // A null payload and an empty one look the same on the wire: a zero length and no bytes.
  int length = payload_ == nullptr ? 0 : payload_->count();
  writer->WriteUint32(static_cast<uint32_t>(length));
  if (length > 0) writer->buffer()->Append(payload_->data(), length);
}

void WriteKeftPostBody(KeftClientInfo* client_info, const GVector<KeftRequest*>& requests, DataWriter* writer) {
  // The client information goes first because its header carries the protocol version that opens
  // the body.
  client_info->WriteRecord(writer);
  for (KeftRequest* request : requests) request->WriteRecord(writer);
}
