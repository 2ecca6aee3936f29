// The records that the request multiplexer sends in the body of its POST: the
// client information that opens every body and one service request per
// queued request. All integers are big-endian; strings are DataWriter strings.
#pragma once

#include <cstdint>

#include "common/base/public/bytesource.h"
#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

class KeftRequest;
class KeftResponse;

constexpr uint16_t kKeftProtocolVersion = 1;
// The "Content-Type" of the POST, and the only one accepted for its reply.
constexpr char kKeftContentType[] = "application/binary";

// Record types.
constexpr uint16_t kKeftClientInfoType = 1;
constexpr uint16_t kKeftServiceRequestType = 0x100;
// An HTTP fetch with parts; a plain one is a service request.
constexpr uint16_t kKeftHttpMultipartType = 0x101;
constexpr uint16_t kKeftServiceResponseType = 0x8100;

// Body length (4 bytes) and record type (2 bytes).
constexpr int kKeftRecordHeaderSize = 6;

class KeftRecord {
 public:
  explicit KeftRecord(uint16_t type) : type_(type) {}
  KeftRecord(const KeftRecord&) = delete;
  KeftRecord& operator=(const KeftRecord&) = delete;
  virtual ~KeftRecord();

  // Keeps the low 16 bits.
  virtual void SetId(int id) { id_ = static_cast<int16_t>(id); }
  virtual void SetType(uint16_t type) { type_ = type; }
  virtual void SetBodySize(int32_t size) { body_size_ = size; }

  int16_t id() const { return id_; }
  uint16_t type() const { return type_; }

 protected:
  uint16_t type_;
  int16_t id_ = 0;
  // -1 until known.
  int32_t body_size_ = -1;
};

// Told of the answer to its request: once per server response or error
// response. For a server response *ok is true on entry and the listener
// clears it when it cannot use the response; for an error response *ok means
// nothing.
class KeftResponseListener {
 public:
  virtual ~KeftResponseListener();
  virtual void HandleResponse(KeftRequest* request, KeftResponse* response, bool* ok) = 0;
};

// An outgoing record: a header (body length, type) and a body.
class KeftRequest : public KeftRecord {
 public:
  explicit KeftRequest(uint16_t type) : KeftRecord(type) {}
  // Deletes the listener when it is still set.
  ~KeftRequest() override;

  // A new id also renews the serialized record, so that a resent request
  // never carries the id of its earlier POST.
  void SetId(int id) override;

  // Spends one attempt; true while another one is left.
  virtual bool CanRetry() = 0;
  // The delay before the next attempt in microseconds, -1 for none.
  virtual int64_t NextBackoff() = 0;
  // The whole record, header included.
  virtual int32_t TotalSize();
  // Measured once, by writing the body; the id has a fixed width, so later
  // id changes keep it.
  virtual int32_t BodySize();
  // A source over the serialized record (header and body), serialized on the
  // first call; the caller owns it.
  virtual ByteSource* NewBodySource();
  virtual void WriteBody(DataWriter* writer) const = 0;
  virtual void WriteHeader(DataWriter* writer);

  // Header and body, serialized anew.
  void WriteRecord(DataWriter* writer);
  KeftResponseListener* listener() const { return listener_; }
  // The record owns the listener from here on; clearing the link (null)
  // hands it back without deleting it.
  void SetListener(KeftResponseListener* listener) { listener_ = listener; }

 protected:
  // Forgets the serialized record and its size, after a change to the body.
  void DropSerialized();

 private:
  KeftResponseListener* listener_ = nullptr;
  GVector<uint8_t> serialized_;
};

// The seven configuration strings of the multiplexer.
struct KeftClientConfig {
  enum Index {
    kProductToken = 0,
    kApplicationVersion = 1,
    kUiLanguage = 2,
    kDistributionChannel = 3,
    kClientExtra = 4,  // left empty by the services container
    kEndpoint = 5,     // the address of the multiplexer endpoint
    kPlatformName = 6,
    kCount = 7,
  };
  GString strings[kCount];
};

// Opens every POST body: the protocol version, then this record of type 1.
class KeftClientInfo : public KeftRequest {
 public:
  // config is borrowed and must outlive the record.
  explicit KeftClientInfo(const KeftClientConfig* config);

  void SetCookie(uint64_t cookie);
  uint64_t cookie() const { return cookie_; }
  // Product token, application version, platform name, distribution channel
  // and UI language, joined by ",".
  const GString& platform() const { return platform_; }

  bool CanRetry() override { return false; }
  int64_t NextBackoff() override { return -1; }
  // Protocol version and header included.
  int32_t TotalSize() override;
  void WriteBody(DataWriter* writer) const override;
  // The protocol version, then the record header.
  void WriteHeader(DataWriter* writer) override;

 private:
  uint64_t cookie_ = 0;
  const KeftClientConfig* config_;
  GString platform_;
};

// One typed request to a service of the server, carrying an opaque payload.
class KeftServiceRequest : public KeftRequest {
 public:
  static constexpr int kAttempts = 2;
  static constexpr int64_t kFirstBackoff = 500000;

  // Flags: 0 for protocol-buffer and cookie requests, 1 for HTTP fetches.
  KeftServiceRequest(const GString& service_name, uint16_t flags);
  // payload is borrowed: its owner keeps it alive and unchanged while the
  // request is queued or in flight.
  KeftServiceRequest(const GString& service_name, uint16_t flags, const GVector<uint8_t>* payload);

  bool CanRetry() override;
  // The current backoff; the next one is twice as long.
  int64_t NextBackoff() override;
  void WriteBody(DataWriter* writer) const override;
  // null for none.
  virtual void SetPayload(const GVector<uint8_t>* payload);
  // The payload length (4 bytes), then the payload.
  virtual void WritePayload(DataWriter* writer) const;

  const GString& service_name() const { return service_name_; }
  uint16_t flags() const { return flags_; }

 private:
  const GVector<uint8_t>* payload_;
  int attempts_left_ = kAttempts;
  int64_t backoff_ = kFirstBackoff;
  uint16_t flags_;
  GString service_name_;
};

// A POST body: the client information, then every request's record in order.
void WriteKeftPostBody(KeftClientInfo* client_info, const GVector<KeftRequest*>& requests, DataWriter* writer);
