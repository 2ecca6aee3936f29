// The records of the multiplexer's answers: service responses read from the
// reply of a POST, and the error responses that stand for an answer that
// never came.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/keftrecord.h"

class HttpRequest;
struct HttpResponseInfo;

// Statuses a response carries: the server's per record, the HTTP status of a
// failed POST, or the multiplexer's own for a request it gave up.
constexpr int32_t kKeftStatusOk = 200;
constexpr int32_t kKeftStatusInternalError = 500;
constexpr int32_t kKeftStatusNotImplemented = 501;
constexpr int32_t kKeftStatusBadGateway = 502;
constexpr int32_t kKeftStatusUnavailable = 503;
constexpr int32_t kKeftStatusSubrequestTimeout = 550;
constexpr int32_t kKeftStatusBadVersion = 2;
constexpr int32_t kKeftStatusRetriesSpent = -3;

// An incoming record, of type 0x8100.
class KeftResponse : public KeftRecord {
 public:
  KeftResponse(int id, int32_t status);

  // The payload length that the record reports.
  virtual int32_t BodySize() const = 0;
  // A new reader over the payload, which the caller deletes; null when there
  // is none. It reads this record's bytes: delete it first.
  virtual DataReader* NewBodyReader() = 0;
  virtual int32_t Status() const { return status_; }
  virtual void SetStatus(int32_t status) { status_ = status; }
  virtual bool IsError() const = 0;
  // The POST that the answer belongs to, and what its HTTP request recorded.
  virtual HttpRequest* PostRequest() const { return post_request_; }
  virtual HttpResponseInfo* PostResponseInfo() const { return post_response_info_; }
  virtual void AttachHttp(HttpRequest* request, HttpResponseInfo* info);

 private:
  int32_t status_;
  HttpRequest* post_request_ = nullptr;
  HttpResponseInfo* post_response_info_ = nullptr;
};

// One answer of the server. Its record body: request id, status (signed
// 16-bit; 200 is success), content-encoding list, declared payload length,
// then the payload as sent up to the end of the record.
class KeftServiceResponse : public KeftResponse {
 public:
  KeftServiceResponse();

  // The declared payload length, whatever the payload holds.
  int32_t BodySize() const override { return static_cast<int32_t>(declared_length_); }
  // Over the decoded payload.
  DataReader* NewBodyReader() override;
  bool IsError() const override { return false; }
  // Reads a record body of body_length bytes and decodes its payload: the
  // encodings of the list apply from the last to the first, "g" inflating a
  // zlib or gzip stream (at most kMaxInflatedBytes), "n" passing the bytes
  // unchanged. False on a short read, any other or an empty encoding token,
  // or an inflation that fails.
  virtual bool Parse(DataReader* reader, int32_t body_length);

  const GString& content_encoding() const { return content_encoding_; }
  const GVector<uint8_t>& raw_payload() const { return raw_payload_; }
  const GVector<uint8_t>& payload() const { return decoded_is_raw_ ? raw_payload_ : decoded_payload_; }

 private:
  bool Decode();

  uint32_t declared_length_ = 0;
  GString content_encoding_;
  GVector<uint8_t> raw_payload_;
  GVector<uint8_t> decoded_payload_;
  bool decoded_is_raw_ = true;
};

// Made by the multiplexer for a request that got no answer; never on the
// wire. Status -3 (retries spent), 2 (bad protocol version) or the HTTP
// status of a failed POST.
class KeftErrorResponse : public KeftResponse {
 public:
  KeftErrorResponse(int id, int32_t status, HttpRequest* request, HttpResponseInfo* info);

  int32_t BodySize() const override { return 0; }
  DataReader* NewBodyReader() override { return nullptr; }
  bool IsError() const override { return true; }
};

// The answer to a KeftHttpRequest, parsed from the decoded payload of its
// service response: a header count byte, that many (name, value) string
// pairs, then the body, which is the declared payload length less the header
// block. Its status is the fetched resource's HTTP status.
class KeftHttpResponse : public KeftResponse {
 public:
  KeftHttpResponse();

  int32_t BodySize() const override { return body_.count(); }
  // Over the body.
  DataReader* NewBodyReader() override { return new DataReader(&body_); }
  int32_t Status() const override;
  bool IsError() const override { return false; }
  // True when the payload holds a whole reply. response is borrowed and must
  // outlive this one.
  bool Parse(KeftServiceResponse* response);
  // The value of the first header named exactly name, or empty.
  GString GetHeader(const GString& name) const;

  const GVector<uint8_t>& body() const { return body_; }
  // Hands the body over, leaving this one empty.
  void TakeBody(GVector<uint8_t>* out) { out->Swap(&body_); }
  const GVector<GString>& header_names() const { return header_names_; }
  const GVector<GString>& header_values() const { return header_values_; }

 private:
  KeftServiceResponse* response_ = nullptr;
  GVector<GString> header_names_;
  GVector<GString> header_values_;
  GVector<uint8_t> body_;
};

// Reads the protocol version that opens a reply: true when it is there and
// is 1.
bool ReadKeftReplyVersion(DataReader* reader);
// Reads the next record of a reply. Answers a new service response (the
// caller owns it), or null when the reading ends: with *ok false when the
// record is short or does not parse, with *ok true when it is of another
// type (the bytes after it are not looked at).
KeftServiceResponse* ReadKeftResponse(DataReader* reader, bool* ok);
