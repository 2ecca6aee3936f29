// The POST body of the multiplexer byte for byte: the client information
// that opens it and the service-request records, with their sizes, retry
// counts and listener ownership.
#include "common/keft/public/keftrecord.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/public/scopedptr.h"
#include "common/keft/internal/testbytes.h"

namespace {

KeftClientConfig MakeConfig() {
  // Values are placed by enum index, which is not the platform string's order: "w" is last here
  // but third in "p,1,w,c,en".
  const char* values[KeftClientConfig::kCount] = {"p", "1", "en", "c", "", "http://mux", "w"};
  KeftClientConfig config;
  for (int i = 0; i < KeftClientConfig::kCount; ++i) config.strings[i] = GString::FromUtf8(values[i]);
  return config;
}

// The config must be declared before the client information, whose constructor already reads its
// strings.
struct Fixture {

  std::string Post(const GVector<KeftRequest*>& requests) {
    OwningDataWriter writer;
    WriteKeftPostBody(&client_info, requests, &writer);
    return Hex(writer.bytes_written());
  }

  KeftClientConfig config = MakeConfig();
  KeftClientInfo client_info{&config};
};

// Version 1, body length 0x16, type 1; "p,1,w,c,en", the cookie, empty
// string 4.
const char kClientInfo[] =
    "00 01 00 00 00 16 00 01 "
    "00 0A 70 2C 31 2C 77 2C 63 2C 65 6E "
    "01 02 03 04 05 06 07 08 "
    "00 00";

class CountingListener : public KeftResponseListener {
 public:
  explicit CountingListener(int* deleted) : deleted_(deleted) {}
  // The count goes up on destruction, so a test can tell a deleted listener from one that was left
  // alone.
  ~CountingListener() override { ++*deleted_; }
  void HandleResponse(KeftRequest*, KeftResponse*, bool*) override {}

 private:
  int* deleted_;
};

}  // namespace

TEST_CASE_FIXTURE(Fixture, "a POST with one request and no payload") {
  // Eight different bytes, so that swapped halves or a wrong byte order would show.
  client_info.SetCookie(0x0102030405060708ull);
  KeftServiceRequest cookie(GString::FromUtf8("g:c"), 0);
  cookie.SetId(0);
  GVector<KeftRequest*> requests;
  requests.Append(&cookie);
  // The request's length 0x0D is 2 for the id, 2 + 3 for the name, 2 for the flags and 4 for the
  // zero payload length.
  CHECK(Post(requests) == std::string(kClientInfo) +
                              " 00 00 00 0D 01 00 "
                              "00 00 00 03 67 3A 63 00 00 00 00 00 00");
  CHECK(client_info.platform().EqualsUtf8("p,1,w,c,en"));
  // The body is 12 bytes of platform string, 8 of cookie and 2 for the empty string, 22 or 0x16.
  // The other 8 are the version (2) and the record header (6).
  CHECK(client_info.TotalSize() == 0x16 + 8);
  CHECK(cookie.BodySize() == 0x0D);
  CHECK(cookie.TotalSize() == 0x0D + 6);
}

TEST_CASE_FIXTURE(Fixture, "a POST with two requests carrying payloads") {
  client_info.SetCookie(0x0102030405060708ull);
  GVector<uint8_t> suggest_payload = FromHex("12 02 61 62");
  GVector<uint8_t> fetch_payload = FromHex("AB CD EF");
  KeftServiceRequest suggest(GString::FromUtf8("g:nvr/s"), 0, &suggest_payload);
  KeftServiceRequest fetch(GString::FromUtf8("g:h"), 1, &fetch_payload);
  suggest.SetId(0x10001);  // low 16 bits
  fetch.SetId(2);
  GVector<KeftRequest*> requests;
  requests.Append(&suggest);
  requests.Append(&fetch);
  // The first length is 2 + 2 + 7 + 2 + 4 + 4 = 21 (0x15), the second 2 + 2 + 3 + 2 + 4 + 3 = 16
  // (0x10). The id 0x10001 goes out as 00 01.
  CHECK(Post(requests) == std::string(kClientInfo) +
                              " 00 00 00 15 01 00 "
                              "00 01 00 07 67 3A 6E 76 72 2F 73 00 00 00 00 00 04 12 02 61 62 "
                              "00 00 00 10 01 00 "
                              "00 02 00 03 67 3A 68 00 01 00 00 00 03 AB CD EF");
  CHECK(suggest.id() == 1);
  CHECK(suggest.TotalSize() == 0x15 + 6);
}

TEST_CASE_FIXTURE(Fixture, "the serialized record follows a new cookie") {
  client_info.SetCookie(1);
  ScopedPtr<ByteSource> before(client_info.NewBodySource());
  // Read before the cookie changes, because SetCookie empties the buffer this source was made
  // from.
  GVector<uint8_t> first = before->Read(0, before->Length());
  CHECK(Hex(first).substr(0, 23) == "00 01 00 00 00 16 00 01");
  // The cookie's lowest byte is third from the end, ahead of the two length bytes of the empty
  // last string.
  CHECK(first[first.count() - 3] == 1);
  client_info.SetCookie(2);
  ScopedPtr<ByteSource> after(client_info.NewBodySource());
  GVector<uint8_t> second = after->Read(0, after->Length());
  CHECK(second.count() == client_info.TotalSize());
  CHECK(second[second.count() - 3] == 2);
}

TEST_CASE("a resent request is serialized with its new id") {
  KeftServiceRequest request(GString::FromUtf8("g:c"), 0);
  request.SetId(1);
  ScopedPtr<ByteSource> first(request.NewBodySource());
  // Eight bytes reach just past the id: 4 of length, 2 of type, 2 of id.
  CHECK(Hex(first->Read(0, 8)) == "00 00 00 0D 01 00 00 01");
  request.SetId(2);
  // Had SetId kept the cached bytes, this source would repeat id 1.
  ScopedPtr<ByteSource> second(request.NewBodySource());
  CHECK(Hex(second->Read(0, second->Length())) == "00 00 00 0D 01 00 00 02 00 03 67 3A 63 00 00 00 00 00 00");
}

TEST_CASE("the body size is measured once and survives id changes") {
  GVector<uint8_t> payload = FromHex("01 02");
  KeftServiceRequest request(GString::FromUtf8("g:c"), 0, &payload);
  request.SetId(7);
  // 13 bytes of fixed fields and name, plus 2 of payload.
  CHECK(request.BodySize() == 15);
  request.SetId(0x7FFF);
  CHECK(request.BodySize() == 15);
  GVector<uint8_t> longer = FromHex("01 02 03");
  request.SetPayload(&longer);
  // A size left over from the old payload would still read 15 here.
  CHECK(request.BodySize() == 16);
  request.SetPayload(nullptr);
  CHECK(request.BodySize() == 13);
}

TEST_CASE("a service request is retried once, after 500000 microseconds") {
  KeftServiceRequest request(GString::FromUtf8("g:c"), 0);
  CHECK(request.CanRetry());
  CHECK(request.NextBackoff() == 500000);
  CHECK_FALSE(request.CanRetry());
  // The wait doubles on each call, whether or not an attempt is left.
  CHECK(request.NextBackoff() == 1000000);
  KeftClientConfig config;
  KeftClientInfo client_info(&config);
  // Client information is no request to resend on its own: it refuses a retry at once and has no
  // wait to offer.
  CHECK_FALSE(client_info.CanRetry());
  CHECK(client_info.NextBackoff() == -1);
}

TEST_CASE("a request deletes its listener unless the link was cleared first") {
  int deleted = 0;
  {
    KeftServiceRequest request(GString::FromUtf8("g:c"), 0);
    request.SetListener(new CountingListener(&deleted));
  }
  CHECK(deleted == 1);
  // This listener lives on the stack, so a delete by the request would be an error, not just an
  // extra count.
  CountingListener kept(&deleted);
  {
    KeftServiceRequest request(GString::FromUtf8("g:c"), 0);
    request.SetListener(&kept);
    CHECK(request.listener() == &kept);
    request.SetListener(nullptr);
  }
  // Still 1, since the stack listener is destroyed only when the test ends.
  CHECK(deleted == 1);
}
