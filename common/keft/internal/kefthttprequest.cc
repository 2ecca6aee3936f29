// The records of HTTP fetches through the multiplexer.
#include "common/keft/public/kefthttprequest.h"

namespace {

// Builds a multiplexer record for an HTTP fetch out of separate byte pieces: record header, body
// prefix, HTTP frame, payload and, for multipart, a part count and the parts. Setters only empty
// the pieces. Whoever asks for the size, the bytes or a source goes through Assemble first, which
// fills the empty pieces and links them into chain_. The chain reads the pieces where they lie, so
// the two must be dropped together.
constexpr uint16_t kHttpFetchFlags = 1;

struct ContentTypeEntry {
  const char* mime_type;
  uint16_t code;
};

// Packs two letters into one big-endian code: 't' and 'x' give 0x7478. The casts keep a negative
// char from spreading its sign bits over the first letter.
constexpr uint16_t Code(char first, char second) {
  return static_cast<uint16_t>((static_cast<uint8_t>(first) << 8) | static_cast<uint8_t>(second));
}

const ContentTypeEntry kContentTypes[] = {
    {"text/xml", Code('t', 'x')},
    {"text/plain", Code('t', 'p')},
    {"application/octet-stream", Code('a', 'o')},
    {"multipart/related", Code('m', 'r')},
    {"image/jpeg", Code('i', 'j')},
    {"application/atom+xml", Code('a', 'a')},
};

const char kMultipartContentType[] = "multipart/related";
const char kContentTypeHeader[] = "Content-Type";

void WriteEmptyString(DataWriter* writer) { writer->WriteUint16(0); }

}  // namespace

// The comparison is exact, so "text/xml " with a trailing blank gives 0, which means no code.
uint16_t ContentTypeCode(const GString& mime_type) {
  for (const ContentTypeEntry& entry : kContentTypes) {
    if (mime_type.EqualsUtf8(entry.mime_type)) return entry.code;
  }
  return 0;
}

bool WriteContentType(const GString& content_type, DataWriter* writer) {
  // A ";" at index 0 leaves no type before it, so the text is then taken whole.
  int split = content_type.IndexOf(static_cast<WCHAR>(';'));
  GString mime_type = split > 0 ? content_type.Substring(0, split) : content_type;
  uint16_t code = ContentTypeCode(mime_type);
  writer->WriteUint16(code);
  // An unknown type is written in full, parameters included, since code 0 tells nothing about it.
  // A known one keeps just its parameters: "image/jpeg;q" becomes the code for "ij" and "q".
  if (code == 0) return writer->WriteUtf(content_type);
  return writer->WriteUtf(split > 0 ? content_type.Substring(split + 1) : GString());
}

KeftHttpPart::~KeftHttpPart() = default;

KeftHttpRequest::KeftHttpRequest(const GString& address)
    : KeftServiceRequest(address, kHttpFetchFlags), method_(GString::FromUtf8("GET")) {}

KeftHttpRequest::~KeftHttpRequest() {
  // The chain reads the pieces and the parts: it goes first.
  chain_.Clear();
  // A part that was never assembled has a null entry here, which delete ignores. The payload is
  // borrowed and stays.
  for (GVector<uint8_t>* header : part_headers_) delete header;
  for (KeftHttpPart* part : parts_) delete part;
}

void KeftHttpRequest::SetId(int id) {
  KeftServiceRequest::SetId(id);
  DropPieces();
}

void KeftHttpRequest::SetType(uint16_t type) {
  KeftServiceRequest::SetType(type);
  DropPieces();
}

// BodySize measures the chain, so the number given here does not show up in it.
void KeftHttpRequest::SetBodySize(int32_t size) {
  KeftServiceRequest::SetBodySize(size);
  DropPieces();
}

int32_t KeftHttpRequest::BodySize() {
  Assemble();
  return chain_.Length();
}

// The source covers the whole record, header first, whereas WriteBody leaves the header out. The
// caller owns it.
ByteSource* KeftHttpRequest::NewBodySource() {
  Assemble();
  ByteSourceChain* record = new ByteSourceChain;
  record->Append(NewHeaderSource());
  record->Append(chain_.Clone());
  return record;
}

void KeftHttpRequest::WriteBody(DataWriter* writer) const {
  Assemble();
  CopyByteSource(&chain_, writer);
}

// The buffer stays the caller's. The frame carries its length, so a buffer that changes size has
// to be set again.
void KeftHttpRequest::SetPayload(const GVector<uint8_t>* buffer) {
  body_ = buffer;
  DropSerialized();
  DropPieces();
}

void KeftHttpRequest::AddPart(KeftHttpPart* part) {
  parts_.Append(part);
  // The empty slot keeps both lists in step and asks Assemble to write this part's header.
  part_headers_.Append(nullptr);
  SetType(kKeftHttpMultipartType);
}

ByteSource* KeftHttpRequest::NewHeaderSource() const {
  Assemble();
  return new MemoryByteSource(&record_header_);
}

void KeftHttpRequest::SetMethod(const GString& method) {
  method_ = method;
  DropSerialized();
  DropPieces();
}

void KeftHttpRequest::SetContentType(const GString& content_type) {
  content_type_ = content_type;
  DropSerialized();
  DropPieces();
}

void KeftHttpRequest::AddHeader(const GString& name, const GString& value) {
  DataWriter writer(&headers_);
  writer.WriteUtf(name);
  writer.WriteUtf(value);
  ++header_count_;
  DropSerialized();
  DropPieces();
}

void KeftHttpRequest::Assemble() const {
  if (assembled_) return;
  // The frame comes before the prefix, because outside multipart the prefix holds the frame's
  // length.
  if (http_frame_.IsEmpty()) BuildHttpFrame();
  if (body_prefix_.IsEmpty()) BuildBodyPrefix();
  if (is_multipart() && part_count_.IsEmpty()) {
    DataWriter writer(&part_count_);
    writer.WriteUint16(static_cast<uint16_t>(parts_.count()));
  }
  for (int i = 0; i < parts_.count(); ++i) {
    // Part headers survive DropPieces: each is written once, so a part must not change its header
    // after that.
    if (part_headers_[i] != nullptr) continue;
    part_headers_[i] = new GVector<uint8_t>;
    DataWriter writer(part_headers_[i]);
    parts_[i]->WritePartHeader(&writer);
  }
  chain_.Clear();
  chain_.Append(new MemoryByteSource(&body_prefix_));
  chain_.Append(new MemoryByteSource(&http_frame_));
  if (body_ != nullptr) chain_.Append(new MemoryByteSource(body_));
  if (is_multipart()) {
    chain_.Append(new MemoryByteSource(&part_count_));
    for (int i = 0; i < parts_.count(); ++i) {
      chain_.Append(new MemoryByteSource(part_headers_[i]));
      chain_.Append(parts_[i]->NewContentSource());
    }
  }
  // The header counts the chain, so it comes last.
  if (record_header_.IsEmpty()) BuildRecordHeader();
  assembled_ = true;
}

// The writer and the direct appends fill the same buffer, so their order is the order on the wire:
// method, content type and an empty string for multipart, header count, headers, body length.
void KeftHttpRequest::BuildHttpFrame() const {
  DataWriter writer(&http_frame_);
  writer.WriteUtf(method_);
  bool multipart = is_multipart();
  if (multipart) {
    WriteContentType(FrameContentType(), &writer);
    WriteEmptyString(&writer);
  }
  // Only a content type set by the caller is repeated as a header. The multipart/related default
  // is not, and the count below must agree with this.
  bool content_type_header = multipart && !content_type_.IsEmpty();
  http_frame_.Append(static_cast<uint8_t>(header_count_ + (content_type_header ? 1 : 0)));
  if (content_type_header) {
    writer.WriteUtf(GString::FromUtf8(kContentTypeHeader));
    writer.WriteUtf(content_type_);
  }
  if (!headers_.IsEmpty()) http_frame_.Append(headers_.data(), headers_.count());
  writer.WriteUint32(static_cast<uint32_t>(BodyLength()));
  if (multipart && body_ != nullptr) WriteEmptyString(&writer);
}

void KeftHttpRequest::BuildBodyPrefix() const {
  DataWriter writer(&body_prefix_);
  writer.WriteUint16(static_cast<uint16_t>(id_));
  writer.WriteUtf(service_name());
  writer.WriteUint16(flags());
  // A frame of 16 bytes and a body of 3 give 19. A multipart record has no such field.
  if (!is_multipart()) writer.WriteUint32(static_cast<uint32_t>(http_frame_.count() + BodyLength()));
}

void KeftHttpRequest::BuildRecordHeader() const {
  DataWriter writer(&record_header_);
  // The six bytes of the header itself are not counted.
  writer.WriteUint32(static_cast<uint32_t>(chain_.Length()));
  writer.WriteUint16(type_);
}

// Assemble takes an empty piece for one that needs building, so emptying is what marks it stale.
void KeftHttpRequest::DropPieces() {
  assembled_ = false;
  record_header_.Resize(0);
  body_prefix_.Resize(0);
  http_frame_.Resize(0);
  part_count_.Resize(0);
  // The chain reads the emptied pieces.
  chain_.Clear();
}

int KeftHttpRequest::BodyLength() const { return body_ == nullptr ? 0 : body_->count(); }

GString KeftHttpRequest::FrameContentType() const {
  if (content_type_.IsEmpty() && is_multipart()) return GString::FromUtf8(kMultipartContentType);
  return content_type_;
}
