// Reading the multiplexer's reply records and decoding their payloads.
#include "common/keft/public/keftresponse.h"

#include "common/codec/public/ziptools.h"
#include "common/keft/public/protowire.h"

KeftResponse::KeftResponse(int id, int32_t status) : KeftRecord(kKeftServiceResponseType), status_(status) {
  SetId(id);
}

void KeftResponse::AttachHttp(HttpRequest* request, HttpResponseInfo* info) {
  post_request_ = request;
  post_response_info_ = info;
}

KeftServiceResponse::KeftServiceResponse() : KeftResponse(-1, -1) {}

DataReader* KeftServiceResponse::NewBodyReader() { return new DataReader(&payload()); }

bool KeftServiceResponse::Parse(DataReader* reader, int32_t body_length) {
  SetId(reader->ReadUint16());
  // The cast to a signed 16-bit value comes before widening, so 0xFFFD on the wire becomes -3 and
  // not 65533.
  SetStatus(static_cast<int16_t>(reader->ReadUint16()));
  content_encoding_ = reader->ReadUtf();
  declared_length_ = reader->ReadUint32();
  // The payload is whatever follows the fields, measured by position; the declared length plays no
  // part in it.
  GVector<uint8_t> payload = reader->ReadBytes(body_length - reader->position());
  // One check covers all the reads above, as a failure stays set in the reader.
  if (reader->failed()) return false;
  raw_payload_ = GVector<uint8_t>(payload.count(), payload.data());
  SetBodySize(body_length);
  return Decode();
}

bool KeftServiceResponse::Decode() {
  // Until a token inflates something, payload() stands for the raw bytes, which is what the first
  // pass below needs.
  decoded_is_raw_ = true;
  decoded_payload_.Resize(0);
  if (content_encoding_.IsEmpty()) return true;
  GVector<GString> tokens = content_encoding_.Split(static_cast<WCHAR>(','));
  // The last encoding applied is listed last, so it is undone first. An empty token matches
  // neither name and fails.
  for (int i = tokens.count() - 1; i >= 0; --i) {
    if (tokens[i].EqualsUtf8("n")) continue;
    if (!tokens[i].EqualsUtf8("g")) return false;
    // Unzip stops at kMaxInflatedBytes, so no reply can exhaust memory.
    GVector<uint8_t> inflated;
    bool ok = false;
    Unzip(&payload(), &inflated, &ok);
    if (!ok) return false;
    // The input may be decoded_payload_ itself on a second "g", so the output goes to a separate
    // vector and is swapped in only after success.
    decoded_payload_.Swap(&inflated);
    decoded_is_raw_ = false;
  }
  return true;
}

KeftErrorResponse::KeftErrorResponse(int id, int32_t status, HttpRequest* request, HttpResponseInfo* info)
    : KeftResponse(id, status) {
  AttachHttp(request, info);
}

KeftHttpResponse::KeftHttpResponse() : KeftResponse(-1, -1) {}

int32_t KeftHttpResponse::Status() const {
  // The service response is held by pointer and asked each time, so it must outlive this object
  // once Parse has run.
  return response_ == nullptr ? KeftResponse::Status() : response_->Status();
}

bool KeftHttpResponse::Parse(KeftServiceResponse* response) {
  response_ = response;
  SetId(response->id());
  // Clearing first lets one object parse several replies without mixing their headers.
  header_names_.Resize(0);
  header_values_.Resize(0);
  body_.Resize(0);
  DataReader reader(&response->payload());
  int header_count = reader.ReadByte();
  // The count is one byte, so at most 255 headers; a failed read ends the loop early and is
  // reported after the body read.
  for (int i = 0; i < header_count && !reader.failed(); ++i) {
    header_names_.Append(reader.ReadUtf());
    header_values_.Append(reader.ReadUtf());
  }
  // The declared length is the server's: shorter than the header block (or
  // negative), it fails the read like a short one.
  int64_t body_length = static_cast<int64_t>(response->BodySize()) - reader.position();
  if (body_length < 0) return false;
  GVector<uint8_t> body = reader.ReadBytes(static_cast<int>(body_length));
  if (reader.failed()) return false;
  body_ = GVector<uint8_t>(body.count(), body.data());
  SetBodySize(body_.count());
  return true;
}

GString KeftHttpResponse::GetHeader(const GString& name) const {
  for (int i = 0; i < header_names_.count(); ++i) {
    // The first match wins and case matters. A missing header and an empty one both give an empty
    // string.
    if (header_names_[i].Equals(name)) return header_values_[i];
  }
  return GString();
}

bool ReadKeftReplyVersion(DataReader* reader) {
  uint16_t version = reader->ReadUint16();
  return !reader->failed() && version == kKeftProtocolVersion;
}

KeftServiceResponse* ReadKeftResponse(DataReader* reader, bool* ok) {
  *ok = false;
  uint32_t body_length = reader->ReadUint32();
  uint16_t type = reader->ReadUint16();
  // The body is consumed before the type is looked at, so after a record of another type the
  // reader stands at the next one.
  GVector<uint8_t> body = ProtoReadBytesOfLength(reader, body_length);
  if (reader->failed()) return nullptr;
  *ok = true;
  // Null with ok set means a record of another type; null with ok cleared means the end of the
  // data or a malformed record.
  if (type != kKeftServiceResponseType) return nullptr;
  KeftServiceResponse* response = new KeftServiceResponse;
  // A reader over this body alone keeps a bad field length from running into the next record.
  DataReader body_reader(&body);
  if (response->Parse(&body_reader, static_cast<int32_t>(body_length))) return response;
  delete response;
  *ok = false;
  return nullptr;
}
