// HTTP fetch records byte for byte: the plain GET, the content-type codes,
// the multipart form, and the pieces rebuilt after a change.
#include "common/keft/public/kefthttprequest.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/public/scopedptr.h"
#include "common/keft/internal/testbytes.h"

namespace {

// "http://a.b/c.p", 14 bytes.
const char kAddress[] = "http://a.b/c.p";
const char kAddressHex[] = "68 74 74 70 3A 2F 2F 61 2E 62 2F 63 2E 70";
// The method "GET", no headers, no body.
const char kPlainFrame[] = "00 03 47 45 54 00 00 00 00 00";

// The bytes without the record header; Record below gives them with its six bytes in front.
std::string Body(const KeftHttpRequest& request) {
  OwningDataWriter writer;
  request.WriteBody(&writer);
  return Hex(writer.bytes_written());
}

std::string Record(KeftHttpRequest* request) {
  OwningDataWriter writer;
  request->WriteRecord(&writer);
  return Hex(writer.bytes_written());
}

std::string ReadAll(ByteSource* source) {
  OwningDataWriter writer;
  CopyByteSource(source, &writer);
  return Hex(writer.bytes_written());
}

std::string ContentType(const char* content_type) {
  OwningDataWriter writer;
  CHECK(WriteContentType(GString::FromUtf8(content_type), &writer));
  return Hex(writer.bytes_written());
}

// A part with a one-byte header and its content.
class TestPart : public KeftHttpPart {
 public:
  // The content is held by the part, and the sources it hands out point at it, so the part must
  // outlive them.
  TestPart(uint8_t header, const char* content) : header_(header), content_(FromHex(content)) {}
  void WritePartHeader(DataWriter* writer) const override { writer->buffer()->Append(header_); }
  ByteSource* NewContentSource() const override { return new MemoryByteSource(&content_); }

 private:
  uint8_t header_;
  GVector<uint8_t> content_;
};

}  // namespace

TEST_CASE("a plain fetch is a GET record of type 0x100 with flags 1") {
  KeftHttpRequest fetch(GString::FromUtf8(kAddress));
  fetch.SetId(5);
  CHECK(fetch.type() == kKeftServiceRequestType);
  CHECK(fetch.flags() == 1);
  // The id 5, the address length 14, the address, the flags 1, then the payload length 10, which
  // is the frame alone as there is no body. Together 2 + 2 + 14 + 2 + 4 + 10 = 34 bytes.
  std::string body = std::string("00 05 00 0E ") + kAddressHex + " 00 01 00 00 00 0A " + kPlainFrame;
  CHECK(Body(fetch) == body);
  CHECK(fetch.BodySize() == 34);
  CHECK(fetch.TotalSize() == 6 + 34);
  CHECK(Record(&fetch) == "00 00 00 22 01 00 " + body);

  // Despite its name this source starts with the record header, so it matches Record and not Body.
  ScopedPtr<ByteSource> source(fetch.NewBodySource());
  CHECK(ReadAll(source.Get()) == "00 00 00 22 01 00 " + body);
  ScopedPtr<ByteSource> header(fetch.NewHeaderSource());
  CHECK(ReadAll(header.Get()) == "00 00 00 22 01 00");
}

TEST_CASE("a new id rebuilds the body prefix and keeps the size") {
  KeftHttpRequest fetch(GString::FromUtf8(kAddress));
  fetch.SetId(5);
  // This first read fills the cached pieces; without it the second id would not show that they are
  // rebuilt.
  CHECK(Body(fetch).substr(0, 5) == "00 05");
  fetch.SetId(0x1234);
  CHECK(Body(fetch) == std::string("12 34 00 0E ") + kAddressHex + " 00 01 00 00 00 0A " + kPlainFrame);
  CHECK(fetch.BodySize() == 34);
  ScopedPtr<ByteSource> source(fetch.NewBodySource());
  // 23 characters are eight bytes in hex: the six of the record header and the two of the id.
  CHECK(ReadAll(source.Get()).substr(0, 23) == "00 00 00 22 01 00 12 34");
}

TEST_CASE("a body counts in the payload length and follows the frame") {
  KeftHttpRequest fetch(GString::FromUtf8("u"));
  GVector<uint8_t> payload = FromHex("AA BB CC");
  // The request keeps a pointer to the payload, not its bytes.
  fetch.SetPayload(&payload);
  fetch.SetMethod(GString::FromUtf8("PUT"));
  fetch.AddHeader(GString::FromUtf8("A"), GString::FromUtf8("b"));
  // A content type travels only in multipart records.
  fetch.SetContentType(GString::FromUtf8("text/xml"));
  // The length 13 is 19: 16 bytes of frame and 3 of body. Inside the frame, 01 counts the one
  // header, and the last four bytes repeat the body length alone.
  CHECK(Body(fetch) ==
        "00 00 00 01 75 00 01 00 00 00 13 "
        "00 03 50 55 54 01 00 01 41 00 01 62 00 00 00 03 "
        "AA BB CC");
  // Without a body the length field stays and holds zero, and the payload length falls by 3 to 10,
  // which is 16.
  fetch.SetPayload(nullptr);
  CHECK(Body(fetch) == "00 00 00 01 75 00 01 00 00 00 10 00 03 50 55 54 01 00 01 41 00 01 62 00 00 00 00");
}

TEST_CASE("content types are written by their code") {
  struct Case {
    const char* content_type;
    const char* bytes;
  };
  // A known type is followed by its parameters alone, an unknown one by the whole text after a
  // zero code. A ";" with nothing behind it gives empty parameters, just like no ";" at all.
  const Case cases[] = {
      // The parameters keep their leading blank.
      {"text/xml; charset=utf-8", "74 78 00 0E 20 63 68 61 72 73 65 74 3D 75 74 66 2D 38"},
      {"foo/bar", "00 00 00 07 66 6F 6F 2F 62 61 72"},
      // A leading ";" does not split.
      {";x", "00 00 00 02 3B 78"},
      // The lookup is case-sensitive.
      {"Text/XML", "00 00 00 08 54 65 78 74 2F 58 4D 4C"},
      {"text/plain", "74 70 00 00"},
      {"application/octet-stream;", "61 6F 00 00"},
      {"multipart/related", "6D 72 00 00"},
      {"image/jpeg;q", "69 6A 00 01 71"},
      {"application/atom+xml", "61 61 00 00"},
      // Only the first ";" splits.
      {"unknown/x;a;b", "00 00 00 0D 75 6E 6B 6E 6F 77 6E 2F 78 3B 61 3B 62"},
      {"", "00 00 00 00"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.content_type);
    CHECK(ContentType(c.content_type) == c.bytes);
  }
  CHECK(ContentTypeCode(GString::FromUtf8("text/xml")) == 0x7478);
  CHECK(ContentTypeCode(GString::FromUtf8("text/xml ")) == 0);
}

TEST_CASE("a multipart record without a content type of its own is multipart/related") {
  KeftHttpRequest fetch(GString::FromUtf8("u"));
  fetch.SetId(2);
  // The request takes the parts over and deletes them.
  fetch.AddPart(new TestPart(0x48, "01 02"));
  // A part without content still sends its header, the final 49.
  fetch.AddPart(new TestPart(0x49, ""));
  CHECK(fetch.type() == kKeftHttpMultipartType);
  // No payload length; the frame carries "mr", empty parameters and an empty
  // string; then the part count and each part.
  std::string body =
      "00 02 00 01 75 00 01 "
      "00 03 47 45 54 6D 72 00 00 00 00 00 00 00 00 00 "
      "00 02 48 01 02 49";
  CHECK(Body(fetch) == body);
  // The prefix takes 7 bytes, the frame 16, the part count 2 and the parts 4.
  CHECK(fetch.BodySize() == 29);
  CHECK(Record(&fetch) == "00 00 00 1D 01 01 " + body);
  ScopedPtr<ByteSource> source(fetch.NewBodySource());
  CHECK(ReadAll(source.Get()) == "00 00 00 1D 01 01 " + body);
  fetch.SetId(3);
  // Everything behind the id is unchanged. The part headers in particular are reused and not
  // appended a second time.
  CHECK(Body(fetch) == "00 03" + body.substr(5));
}

TEST_CASE("a multipart record with a content type and a body adds the header") {
  KeftHttpRequest fetch(GString::FromUtf8("u"));
  GVector<uint8_t> payload = FromHex("AA");
  fetch.SetPayload(&payload);
  fetch.SetContentType(GString::FromUtf8("text/xml;v"));
  // The content type was set before there was a part. That order is fine, as nothing is built
  // until the bytes are asked for.
  fetch.AddPart(new TestPart(0x48, "01"));
  // The frame carries the type twice: as the code 74 78 with the parameter "v", and in full as its
  // one header. The body length 1 is followed by an empty string, which is there because a
  // multipart record has a body of its own. Then come the body AA, the part count and the part.
  CHECK(Body(fetch) ==
        "00 00 00 01 75 00 01 "
        "00 03 47 45 54 74 78 00 01 76 00 00 "
        "01 00 0C 43 6F 6E 74 65 6E 74 2D 54 79 70 65 00 0A 74 65 78 74 2F 78 6D 6C 3B 76 "
        "00 00 00 01 00 00 "
        "AA 00 01 48 01");
}

TEST_CASE("a changed type or body size rebuilds the record header") {
  KeftHttpRequest fetch(GString::FromUtf8("u"));
  // 17 characters are the six header bytes. The size is 2 + 2 + 1 + 2 + 4 + 10 = 21, or 15 in hex.
  CHECK(Record(&fetch).substr(0, 17) == "00 00 00 15 01 00");
  // The type alone does not change the layout: with no part added the body keeps its 21 bytes and
  // only the type bytes differ.
  fetch.SetType(kKeftHttpMultipartType);
  CHECK(Record(&fetch).substr(0, 17) == "00 00 00 15 01 01");
  fetch.SetBodySize(99);
  // The size is counted from the pieces, so the 99 has no effect on it.
  CHECK(fetch.BodySize() == 0x15);
}
