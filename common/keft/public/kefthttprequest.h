// KeftHttpRequest: a fetch of an ordinary web address that the multiplexer
// endpoint performs for the client, carried as a service request whose name
// is the address and whose payload is an HTTP request frame. The serialized
// record is a chain of cached pieces over the bodies, never one copy.
#pragma once

#include <cstdint>

#include "common/base/public/bytesource.h"
#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/keftrecord.h"

// The 16-bit code of a MIME type (exact, case-sensitive): two ASCII letters,
// big-endian, or 0 for a type outside the table.
uint16_t ContentTypeCode(const GString& mime_type);
// The code of the MIME type before the first ";" (a ";" in first place does
// not split), then the parameters after it (untrimmed) as a string, or the
// whole content type as a string when the code is 0. False when a string is
// too long to be written.
bool WriteContentType(const GString& content_type, DataWriter* writer);

// One part of a multipart fetch.
class KeftHttpPart {
 public:
  virtual ~KeftHttpPart();
  // Appends the part's own header.
  virtual void WritePartHeader(DataWriter* writer) const = 0;
  // A new source over the part's content; the caller owns it.
  virtual ByteSource* NewContentSource() const = 0;
};

class KeftHttpRequest : public KeftServiceRequest {
 public:
  // A GET of address, flags 1, record type 0x100, no body.
  explicit KeftHttpRequest(const GString& address);
  ~KeftHttpRequest() override;

  // Each setter also empties the cached pieces, so that the next
  // serialization carries the new value.
  void SetId(int id) override;
  void SetType(uint16_t type) override;
  void SetBodySize(int32_t size) override;
  // The length of the assembled chain.
  int32_t BodySize() override;
  // Header and body over the chain, without copying; the caller owns it.
  ByteSource* NewBodySource() override;
  void WriteBody(DataWriter* writer) const override;
  // buffer is borrowed and becomes the body; null for none.
  void SetPayload(const GVector<uint8_t>* buffer) override;
  // Takes ownership of part; the record becomes a multipart one (0x101).
  void AddPart(KeftHttpPart* part);
  // A new source over the record header; the caller owns it.
  ByteSource* NewHeaderSource() const;

  void SetMethod(const GString& method);
  void SetContentType(const GString& content_type);
  // Appended to the further request headers.
  void AddHeader(const GString& name, const GString& value);

  bool is_multipart() const { return !parts_.IsEmpty(); }

 private:
  // Builds the empty pieces and links them into the chain, once until a
  // setter empties them.
  void Assemble() const;
  void BuildHttpFrame() const;
  void BuildBodyPrefix() const;
  void BuildRecordHeader() const;
  void DropPieces();
  int BodyLength() const;
  // The content type the frame carries: multipart records without their own
  // use "multipart/related".
  GString FrameContentType() const;

  GString method_;
  GString content_type_;
  uint8_t header_count_ = 0;
  GVector<uint8_t> headers_;
  const GVector<uint8_t>* body_ = nullptr;
  GVector<KeftHttpPart*> parts_;

  mutable GVector<uint8_t> record_header_;
  mutable GVector<uint8_t> body_prefix_;
  mutable GVector<uint8_t> http_frame_;
  mutable GVector<uint8_t> part_count_;
  // One serialized header per part, in part order.
  mutable GVector<GVector<uint8_t>*> part_headers_;
  mutable ByteSourceChain chain_;
  mutable bool assembled_ = false;
};
