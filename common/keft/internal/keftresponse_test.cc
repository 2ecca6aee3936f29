// Reading the multiplexer's reply byte for byte: response records, their
// content encodings, the bounded inflation, and replies that end early or
// are malformed.
#include "common/keft/public/keftresponse.h"

#include <doctest/doctest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/base/public/scopedptr.h"
#include "common/codec/public/ziptools.h"
#include "common/keft/internal/testbytes.h"

namespace {

// "hello, world" as a gzip stream.
const char kGzipHello[] =
    "1F 8B 08 00 00 00 00 00 02 03 CB 48 CD C9 C9 D7 51 28 CF 2F CA 49 01 00 3A 72 AB FF 0C 00 00 00";

// The answer to a POST of two requests (ids 1 and 2): the first payload
// sent as it is ("n"), the second compressed ("g").
const char kTwoAnswers[] =
    "00 01 "
    "00 00 00 0D 81 00 00 01 00 C8 00 01 6E 00 00 00 02 AB CD "
    "00 00 00 2B 81 00 00 02 00 C8 00 01 67 00 00 00 0C "
    "1F 8B 08 00 00 00 00 00 02 03 CB 48 CD C9 C9 D7 51 28 CF 2F CA 49 01 00 3A 72 AB FF 0C 00 00 00";

// One response record around a payload.
GVector<uint8_t> Record(int status, const char* encoding, uint32_t declared, const GVector<uint8_t>& payload) {
  // The body is built first because its length has to be written ahead of it.
  OwningDataWriter body;
  // Every record made here has id 5, which the HTTP reply test checks.
  body.WriteUint16(5);
  body.WriteUint16(static_cast<uint16_t>(status));
  body.WriteUtf(GString::FromUtf8(encoding));
  // The declared length is passed in apart from the payload, so a test can make the two disagree.
  body.WriteUint32(declared);
  if (!payload.IsEmpty()) body.buffer()->Append(payload.data(), payload.count());
  GVector<uint8_t> record;
  DataWriter writer(&record);
  writer.WriteUint32(static_cast<uint32_t>(body.bytes_written().count()));
  writer.WriteUint16(kKeftServiceResponseType);
  // The header's six bytes are already in the record; the body follows them directly.
  record.Append(body.bytes_written().data(), body.bytes_written().count());
  return record;
}

// Reads one record; null when it does not parse or is not a response.
KeftServiceResponse* ReadOne(const GVector<uint8_t>& record, bool* ok) {
  DataReader reader(&record);
  return ReadKeftResponse(&reader, ok);
}

std::string Text(const GVector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

GVector<uint8_t> ZlibCompressed(const GVector<uint8_t>& data) {
  // compressBound gives the largest size the output can take, so compress2 cannot run out of room.
  std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.count())));
  // An in-out value: the room available before the call, the bytes written after it.
  uLongf length = static_cast<uLongf>(out.size());
  REQUIRE(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.count()), Z_BEST_COMPRESSION) == Z_OK);
  // Only the bytes written are kept. This is a zlib stream, not gzip, so the tests using it also
  // cover the other wrapper under the same "g" token.
  return GVector<uint8_t>(static_cast<int>(length), out.data());
}

}  // namespace

TEST_CASE("the answer to two requests with the encodings n and g") {
  GVector<uint8_t> reply = FromHex(kTwoAnswers);
  DataReader reader(&reply);
  // The version stands once at the start of the reply and must be read before any record.
  REQUIRE(ReadKeftReplyVersion(&reader));
  bool ok = false;

  // The caller owns the response. Its body length 0x0D is 2 for the id, 2 for the status, 3 for
  // the encoding, 4 for the declared length and 2 for the payload.
  ScopedPtr<KeftServiceResponse> first(ReadKeftResponse(&reader, &ok));
  CHECK(ok);
  CHECK(first->id() == 1);
  CHECK(first->type() == kKeftServiceResponseType);
  CHECK(first->Status() == 200);
  CHECK_FALSE(first->IsError());
  CHECK(first->content_encoding().EqualsUtf8("n"));
  CHECK(first->BodySize() == 2);
  CHECK(Hex(first->payload()) == "AB CD");

  // The same reader goes on where the first record ended. Here the length 0x2B, or 43, is 11 bytes
  // of fields and 32 of gzip stream.
  ScopedPtr<KeftServiceResponse> second(ReadKeftResponse(&reader, &ok));
  CHECK(ok);
  CHECK(second->id() == 2);
  CHECK(second->BodySize() == 12);
  // Decoding leaves the received bytes as they came; only payload() and the body reader show the
  // inflated text.
  CHECK(Hex(second->raw_payload()) == kGzipHello);
  ScopedPtr<DataReader> body(second->NewBodyReader());
  CHECK(Text(body->ReadBytes(12)) == "hello, world");
  CHECK(body->position() == body->size());

  // Running out of data looks the same as a damaged record: null with ok cleared. That is how a
  // reading loop ends.
  CHECK(ReadKeftResponse(&reader, &ok) == nullptr);
  CHECK_FALSE(ok);
}

TEST_CASE("a reply of the version alone holds no record") {
  GVector<uint8_t> reply = FromHex("00 01");
  DataReader reader(&reply);
  CHECK(ReadKeftReplyVersion(&reader));
  // Starts as true, so the check below proves that the call cleared it.
  bool ok = true;
  CHECK(ReadKeftResponse(&reader, &ok) == nullptr);
  CHECK_FALSE(ok);
}

TEST_CASE("a reply must open with version 1") {
  // A wrong number, the right bytes in the wrong order (256), then one byte and none, where the
  // read itself fails.
  for (const char* hex : {"00 02", "01 00", "00", ""}) {
    CAPTURE(std::string(hex));
    GVector<uint8_t> reply = FromHex(hex);
    DataReader reader(&reply);
    CHECK_FALSE(ReadKeftReplyVersion(&reader));
  }
}

TEST_CASE("encoding lists apply their tokens from the last to the first") {
  GVector<uint8_t> gzip = FromHex(kGzipHello);
  // "n" changes nothing wherever it stands, so all four lists inflate the stream exactly once.
  for (const char* encoding : {"g", "g,n", "n,g", "n,g,n"}) {
    CAPTURE(std::string(encoding));
    bool ok = false;
    ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, encoding, 12, gzip), &ok));
    CHECK(ok);
    CHECK(Text(response->payload()) == "hello, world");
  }
  // Compressed twice: the inner stream is inflated by the first token.
  GVector<uint8_t> twice = ZlibCompressed(ZlibCompressed(FromHex("61 62")));
  bool ok = false;
  // The last "g" inflates the raw payload to the inner stream, then the first "g" inflates that to
  // 61 62.
  ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, "g,g", 2, twice), &ok));
  CHECK(Hex(response->payload()) == "61 62");
}

TEST_CASE("the payload is the rest of the record, whatever length it declares") {
  GVector<uint8_t> payload = FromHex("01 02 03");
  // Shorter than the three payload bytes, longer than them, and one that reads as -16 in 32 signed
  // bits.
  for (uint32_t declared : {0u, 2u, 100u, 0xFFFFFFF0u}) {
    CAPTURE(declared);
    bool ok = false;
    ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, "", declared, payload), &ok));
    CHECK(Hex(response->payload()) == "01 02 03");
    CHECK(response->BodySize() == static_cast<int32_t>(declared));
  }
}

TEST_CASE("statuses are signed 16-bit") {
  struct Case {
    // An int, so that 0x8000 and above can be written as plain positive numbers; Record cuts it to
    // 16 bits.
    int wire;
    int32_t status;
  };
  // 0x7FFF is the largest positive status. From 0x8000 on 65536 is taken off: 32768 becomes -32768
  // and 65533 becomes -3.
  for (const Case& c : {Case{200, 200}, Case{0x7FFF, 0x7FFF}, Case{0x8000, -32768}, Case{0xFFFD, -3}}) {
    CAPTURE(c.wire);
    bool ok = false;
    ScopedPtr<KeftServiceResponse> response(ReadOne(Record(c.wire, "", 0, GVector<uint8_t>()), &ok));
    CHECK(response->Status() == c.status);
  }
}

TEST_CASE("a record that does not parse ends the reading with ok cleared") {
  GVector<uint8_t> gzip = FromHex(kGzipHello);
  GVector<uint8_t> corrupt = gzip;
  // Index 12 lies past the ten-byte gzip header, so the header stays valid and the damage is in
  // the compressed data.
  corrupt[12] = static_cast<uint8_t>(corrupt[12] ^ 0xFF);
  // The first 20 of 32 bytes: the header and part of the data, without the checksum and size at
  // the end.
  GVector<uint8_t> truncated(20, gzip.data());
  struct Case {
    const char* what;
    GVector<uint8_t> record;
  };
  // The first six reach Decode and fail there. The next two fail on the fields inside the body:
  // one has a single byte where a two-byte string length belongs, the other claims 9 bytes with 2
  // left. The last three fail before a response is created, because the header or the body is cut
  // short.
  const Case cases[] = {
      {"an unknown encoding", Record(200, "x", 12, gzip)},
      {"an encoding in capitals", Record(200, "G", 12, gzip)},
      {"an empty token after a comma", Record(200, "g,", 12, gzip)},
      {"an empty token before a comma", Record(200, ",g", 12, gzip)},
      {"a corrupt stream", Record(200, "g", 12, corrupt)},
      {"a truncated stream", Record(200, "g", 12, truncated)},
      {"a body too short for its fields", FromHex("00 00 00 05 81 00 00 01 00 C8 00")},
      {"an encoding string longer than the body", FromHex("00 00 00 08 81 00 00 01 00 C8 00 09 6E 00")},
      {"a body longer than the reply", FromHex("00 00 00 40 81 00 00 01 00 C8 00 00 00 00 00 00")},
      {"a length beyond any buffer", FromHex("FF FF FF FF 81 00 00 01")},
      {"a short header", FromHex("00 00 00 0A 81")},
  };
  for (const Case& c : cases) {
    CAPTURE(std::string(c.what));
    // Set again for each case, so that one case's cleared flag cannot pass for the next one's.
    bool ok = true;
    CHECK(ReadOne(c.record, &ok) == nullptr);
    CHECK_FALSE(ok);
  }
}

TEST_CASE("a record of another type ends the reading with ok kept") {
  // Type 01 00 is that of a service request, with a two-byte body that is skipped unread.
  GVector<uint8_t> reply = FromHex("00 00 00 02 01 00 AA BB");
  GVector<uint8_t> answer = Record(200, "", 0, GVector<uint8_t>());
  reply.Append(answer.data(), answer.count());
  DataReader reader(&reply);
  bool ok = false;
  CHECK(ReadKeftResponse(&reader, &ok) == nullptr);
  // With ok set, the null result means a record that was complete but not a response, even though
  // an answer follows it.
  CHECK(ok);
}

TEST_CASE("a compressed payload that inflates beyond the cap fails instead of filling memory") {
  GVector<uint8_t> zeros;
  // One byte over the cap, the smallest size that must fail.
  zeros.ResizeZeroFill(kMaxInflatedBytes + 1);
  GVector<uint8_t> bomb = ZlibCompressed(zeros);
  // Confirms that the input is small, so the failure comes from the inflated size and not from the
  // record's own length.
  CHECK(bomb.count() < 64 * 1024);
  bool ok = true;
  CHECK(ReadOne(Record(200, "g", 16, bomb), &ok) == nullptr);
  CHECK_FALSE(ok);

  GVector<uint8_t> fits;
  // A quarter of the cap passes, which shows that it is not compression as such that fails above.
  fits.ResizeZeroFill(kMaxInflatedBytes / 4);
  ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, "g", 0, ZlibCompressed(fits)), &ok));
  CHECK(ok);
  CHECK(response->payload().count() == fits.count());
}

TEST_CASE("an error response stands for an answer that never came") {
  // Made-up addresses: the constructor just stores the pointers, and the test compares them
  // without following them.
  HttpRequest* post = reinterpret_cast<HttpRequest*>(0x1000);
  HttpResponseInfo* info = reinterpret_cast<HttpResponseInfo*>(0x2000);
  KeftErrorResponse response(0x12345, -3, post, info);
  // Ids keep their low 16 bits, so 0x12345 becomes 0x2345, as for requests.
  CHECK(response.id() == 0x2345);
  CHECK(response.type() == kKeftServiceResponseType);
  CHECK(response.Status() == -3);
  CHECK(response.IsError());
  CHECK(response.BodySize() == 0);
  // There is no body to read, so callers must expect null here.
  CHECK(response.NewBodyReader() == nullptr);
  CHECK(response.PostRequest() == post);
  CHECK(response.PostResponseInfo() == info);
}

TEST_CASE("an HTTP reply with header count 0 has the whole payload as body") {
  bool ok = false;
  ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, "", 4, FromHex("00 01 02 03")), &ok));
  // Stops the test here on null, because the next step dereferences the pointer.
  REQUIRE(response.Get() != nullptr);
  // Declared after the response, so it is destroyed first; it holds a pointer to the response and
  // asks it for the status.
  KeftHttpResponse reply;
  REQUIRE(reply.Parse(response.Get()));
  CHECK(Hex(reply.body()) == "01 02 03");
  CHECK(reply.BodySize() == 3);
  CHECK(reply.Status() == 200);
  CHECK(reply.id() == 5);
  CHECK(!reply.IsError());
  ScopedPtr<DataReader> body(reply.NewBodyReader());
  CHECK(body->size() == 3);
}

TEST_CASE("HTTP reply headers are found by their exact name") {
  // Two headers, "Content-Type" "image/png" and "X" "1", then the body AB.
  GVector<uint8_t> payload = FromHex(
      "02 00 0C 43 6F 6E 74 65 6E 74 2D 54 79 70 65 00 09 69 6D 61 67 65 2F 70 6E 67 "
      "00 01 58 00 01 31 AB");
  bool ok = false;
  ScopedPtr<KeftServiceResponse> response(
      ReadOne(Record(404, "", static_cast<uint32_t>(payload.count()), payload), &ok));
  REQUIRE(response.Get() != nullptr);
  KeftHttpResponse reply;
  REQUIRE(reply.Parse(response.Get()));
  CHECK(reply.GetHeader(GString::FromUtf8("Content-Type")).EqualsUtf8("image/png"));
  // Differs from the stored name only in case, which is enough for no match.
  CHECK(reply.GetHeader(GString::FromUtf8("content-type")).IsEmpty());
  CHECK(reply.GetHeader(GString::FromUtf8("X")).EqualsUtf8("1"));
  CHECK(reply.GetHeader(GString::FromUtf8("Y")).IsEmpty());
  CHECK(Hex(reply.body()) == "AB");
  CHECK(reply.Status() == 404);
}

TEST_CASE("HTTP replies that end early do not parse") {
  struct Case {
    const char* payload;
    // Written into the record as it stands, so it can contradict the payload's real size.
    uint32_t declared;
  };
  const Case cases[] = {
      {"", 0},                        // no header count
      {"01 00 01 58", 4},             // a header without its value
      {"01 00 01 58 00 05 31", 7},    // a value cut short
      {"00 01 02", 9},                // a body shorter than declared
      {"01 00 01 58 00 01 31", 3},    // declared shorter than the header block
      {"00 01", 0xFFFFFFFFu},         // a declared length that reads as negative
      {"02", 0x80000000u},            // the most negative one
  };
  for (const Case& c : cases) {
    CAPTURE(c.payload);
    bool ok = false;
    ScopedPtr<KeftServiceResponse> response(ReadOne(Record(200, "", c.declared, FromHex(c.payload)), &ok));
    // The service record itself is well formed in each case, so the failure below belongs to the
    // HTTP layer.
    REQUIRE(response.Get() != nullptr);
    KeftHttpResponse reply;
    CHECK(!reply.Parse(response.Get()));
  }
}

TEST_CASE("an HTTP reply body may come compressed") {
  // Header count 0, then "hello, world", as gzip.
  GVector<uint8_t> plain = FromHex("00 68 65 6C 6C 6F 2C 20 77 6F 72 6C 64");
  bool ok = false;
  // The declared length counts the inflated bytes, 1 for the header count and 12 of text, not the
  // compressed ones.
  ScopedPtr<KeftServiceResponse> response(
      ReadOne(Record(200, "g", static_cast<uint32_t>(plain.count()), ZlibCompressed(plain)), &ok));
  REQUIRE(response.Get() != nullptr);
  KeftHttpResponse reply;
  // The service response has already inflated the payload, so the HTTP parser reads plain bytes
  // and knows nothing of the encoding.
  REQUIRE(reply.Parse(response.Get()));
  CHECK(reply.body().count() == 12);
  GVector<uint8_t> taken;
  // Taking the body moves it out: the caller's vector has the 12 bytes and the reply is left with
  // none.
  reply.TakeBody(&taken);
  CHECK(taken.count() == 12);
  CHECK(reply.body().IsEmpty());
}
