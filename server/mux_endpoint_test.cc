// The multiplexer endpoint seen through a plain HTTP client: what it reads
// from a POST, how it frames the answers, and each fault on purpose.
#include "server/mux_endpoint.h"
#include "server/inflate_test_support.h"

#include <doctest/doctest.h>
#include <httplib.h>

#include <string>
#include <vector>

using namespace ombrix::server;

namespace {

// The endpoint's own helpers sit in its unnamed namespace and cannot be reached from here, so the
// tests frame their bytes themselves.
void Put(std::string* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

void PutUtf(std::string* out, const std::string& text) {
  Put(out, text.size(), 2);
  *out += text;
}

// The length counts the body alone, without the two type bytes that follow it.
std::string Record(int type, const std::string& body) {
  std::string out;
  Put(&out, body.size(), 4);
  Put(&out, static_cast<uint64_t>(type), 2);
  return out + body;
}

// A POST body: version 1, the client information, then one service record
// per (id, name, flags, payload).
struct Sent {
  int id;
  std::string name;
  int flags;
  std::string payload;
};
// The default cookie has eight different bytes, so a wrong byte order or a shifted read would
// show. The empty text at the end of the client information still takes its two length bytes.
std::string PostBody(const std::vector<Sent>& records, uint64_t cookie = 0x0102030405060708ULL) {
  std::string info;
  PutUtf(&info, "kwx,1.0,WinMo,web,en-US");
  Put(&info, cookie, 8);
  PutUtf(&info, "");
  std::string out;
  Put(&out, 1, 2);
  out += Record(1, info);
  for (const auto& r : records) {
    std::string body;
    Put(&body, static_cast<uint64_t>(r.id), 2);
    PutUtf(&body, r.name);
    Put(&body, static_cast<uint64_t>(r.flags), 2);
    Put(&body, r.payload.size(), 4);
    body += r.payload;
    out += Record(0x100, body);
  }
  return out;
}

// The HTTP frame of a plain GET.
std::string GetFrame() { return std::string("\x00\x03GET\x00\x00\x00\x00\x00", 10); }

struct Got {
  int status = 200;
  std::string encoding;
  uint32_t declared = 0;
  std::string payload;  // as sent
};

// The version stays -1 and the records stay empty when the HTTP status is not 200, which the fault
// table relies on.
struct Reply {
  int http_status = 0;
  std::string content_type;
  int version = -1;
  std::vector<std::pair<int, Got>> records;
  bool complete = true;  // the bytes ended exactly after a record
};

// Does no bounds check: the caller must know that the bytes are there.
uint64_t Take(const std::string& data, size_t* pos, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<uint8_t>(data[(*pos)++]);
  return value;
}

// Undoes the framing of BuildMuxReply. A failed transfer ends the test at REQUIRE, so a test that
// expects one must not come through here.
Reply Parse(const httplib::Result& result) {
  Reply reply;
  REQUIRE(result);
  reply.http_status = result->status;
  reply.content_type = result->get_header_value("Content-Type");
  const std::string& data = result->body;
  if (reply.http_status != 200 || data.size() < 2) return reply;
  size_t pos = 0;
  reply.version = static_cast<int>(Take(data, &pos, 2));
  while (pos < data.size()) {
    // Six bytes are the record's length and type. Fewer than that, or a body shorter than its
    // length, marks the reply incomplete and keeps the records read so far.
    if (data.size() - pos < 6) return reply.complete = false, reply;
    size_t length = Take(data, &pos, 4);
    CHECK(Take(data, &pos, 2) == 0x8100);
    if (data.size() - pos < length) return reply.complete = false, reply;
    size_t end = pos + length;
    int id = static_cast<int>(Take(data, &pos, 2));
    Got got;
    // Sign-extended from 16 bits, so a status sent as FF FF reads as -1.
    got.status = static_cast<int16_t>(Take(data, &pos, 2));
    size_t encoding_length = Take(data, &pos, 2);
    got.encoding = data.substr(pos, encoding_length);
    pos += encoding_length;
    got.declared = static_cast<uint32_t>(Take(data, &pos, 4));
    // The payload is what remains up to the record's end, whatever length was declared; that lets
    // a test compare the two.
    got.payload = data.substr(pos, end - pos);
    pos = end;
    reply.records.emplace_back(id, got);
  }
  return reply;
}

// The order of the members matters: the endpoint is given the server's address, so the server must
// be built first, and it is destroyed last. The route is in place before Start.
struct Fixture {
  StandInServer server;
  MuxEndpoint endpoint{&server};
  Fixture() { REQUIRE(server.Start()); }

  // Each call uses a new client, so no connection is carried over from one POST to the next.
  httplib::Result Post(const std::string& body) {
    httplib::Client client("127.0.0.1", server.port());
    return client.Post(MuxEndpoint::kPath, body, "application/binary");
  }
};

}  // namespace

TEST_CASE("mux endpoint reads the client information and every record of a POST") {
  Fixture f;
  std::string body = PostBody({{7, "g:c", 0, ""}, {8, "g:nvr/s", 0, "abc"}});
  // No service is set, so both records get status 404; the reply is ignored because the test is
  // about what was stored.
  f.Post(body);
  std::vector<MuxPost> posts = f.endpoint.Posts();
  REQUIRE(posts.size() == 1);
  const MuxPost& post = posts[0];
  CHECK(post.well_formed);
  CHECK(post.version == 1);
  CHECK(post.content_type == "application/binary");
  // Compares with the header as the client sent it, not with the size the endpoint counted.
  CHECK(post.content_length == std::to_string(body.size()));
  CHECK(post.platform == "kwx,1.0,WinMo,web,en-US");
  CHECK(post.cookie == 0x0102030405060708ULL);
  CHECK(post.extra.empty());
  REQUIRE(post.records.size() == 2);
  CHECK(post.records[0].id == 7);
  CHECK(post.records[0].service == "g:c");
  CHECK(post.records[1].id == 8);
  CHECK(post.records[1].payload == "abc");
}

TEST_CASE("mux endpoint answers each record from its service, in POST order") {
  Fixture f;
  // The explicit length keeps the string at eight bytes, whatever their values.
  f.endpoint.SetAnswer("g:c", MakeAnswer(200, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
  f.endpoint.SetService("g:nvr/s", [](const MuxRequestRecord& r) { return MakeAnswer(200, "echo " + r.payload); });
  // The services are set in the other order than the records are sent, and the last name has no
  // service, so a reply in the wrong order or with a record left out would show.
  Reply reply = Parse(f.Post(PostBody({{3, "g:nvr/s", 0, "q"}, {4, "g:c", 0, ""}, {5, "g:none", 0, ""}})));
  CHECK(reply.http_status == 200);
  CHECK(reply.content_type == "application/binary");
  CHECK(reply.version == 1);
  CHECK(reply.complete);
  REQUIRE(reply.records.size() == 3);
  CHECK(reply.records[0].first == 3);
  CHECK(reply.records[0].second.payload == "echo q");
  // "echo q" has six bytes, and without a chosen length the declared one is the payload's own.
  CHECK(reply.records[0].second.declared == 6);
  CHECK(reply.records[1].first == 4);
  CHECK(reply.records[1].second.payload.size() == 8);
  // A service without fixture.
  CHECK(reply.records[2].first == 5);
  CHECK(reply.records[2].second.status == 404);
  CHECK(reply.records[2].second.payload.empty());
}

TEST_CASE("mux endpoint encodes a payload as its encoding list says and keeps a chosen declared length") {
  Fixture f;
  std::string text(500, 'z');
  // The endpoint leaves the bytes alone for "n", so the payload is compressed once and a single
  // inflate restores it. The encoding list is still sent back in full.
  f.endpoint.SetAnswer("g:inv/get", MakeAnswer(200, text, "g,n"));
  f.endpoint.SetAnswer("g:c", MakeAnswer(200, "12345678", "", 7));
  Reply reply = Parse(f.Post(PostBody({{1, "g:inv/get", 0, ""}, {2, "g:c", 0, ""}})));
  REQUIRE(reply.records.size() == 2);
  CHECK(reply.records[0].second.encoding == "g,n");
  // Declared is the size before compression, while the bytes sent are fewer than 500.
  CHECK(reply.records[0].second.declared == 500);
  CHECK(reply.records[0].second.payload.size() < 500);
  CHECK(InflateForTest(reply.records[0].second.payload) == text);
  // Seven is declared for eight bytes sent: the chosen length changes the field and cuts nothing.
  CHECK(reply.records[1].second.declared == 7);
  CHECK(reply.records[1].second.payload == "12345678");
}

TEST_CASE("mux endpoint answers a web fetch from its pages only") {
  Fixture f;
  f.endpoint.SetWebPage("http://icons.test/a.png", MuxWebPage{200, {{"Content-Type", "image/png"}}, "PNG"});
  Reply reply = Parse(f.Post(PostBody({{1, "http://icons.test/a.png", 1, GetFrame()},
                                       {2, "http://elsewhere.test/b.png", 1, GetFrame()}})));
  REQUIRE(reply.records.size() == 2);
  CHECK(reply.records[0].second.status == 200);
  // One header, then 00 0c for the 12 bytes of "Content-Type" and 00 09 for the 9 bytes of
  // "image/png". The page body follows without a length.
  std::string expected = std::string("\x01\x00\x0c", 3) + "Content-Type" + std::string("\x00\x09", 2) + "image/png" + "PNG";
  CHECK(reply.records[0].second.payload == expected);
  CHECK(reply.records[0].second.declared == expected.size());
  CHECK(reply.records[1].second.status == 404);
  // An address without page still gets a header count, which is zero.
  CHECK(reply.records[1].second.payload == std::string("\x00", 1));
}

TEST_CASE("mux endpoint refuses a malformed POST with 400") {
  Fixture f;
  std::string body = PostBody({{1, "g:c", 0, ""}});
  // The service record's body is 2 + 5 + 2 + 4 = 13 bytes long and its length still says so, but
  // 11 are left, so the outer read fails.
  body.resize(body.size() - 2);
  Reply reply = Parse(f.Post(body));
  CHECK(reply.http_status == 400);
  // The POST is kept although it was refused.
  CHECK_FALSE(f.endpoint.Posts()[0].well_formed);
}

TEST_CASE("mux endpoint faults on purpose") {
  struct Case {
    MuxFault fault;
    int http_status;
    std::string content_type;
    int version;
    size_t records;
    bool complete;
  };
  // A status fault gives text instead of a framed reply, hence version -1 and no records. For the
  // truncated reply, the second record announces 18 bytes and 17 are left, so one record is read
  // and the reply is incomplete.
  const Case cases[] = {
      {MuxFault::kWrongContentType, 200, "application/binary; v=1", 1, 2, true},
      {MuxFault::kWrongVersion, 200, "application/binary", 2, 2, true},
      {MuxFault::kTruncatedRecord, 200, "application/binary", 1, 1, false},
      {MuxFault::kStatus500, 500, "text/plain", -1, 0, true},
      {MuxFault::kStatus502, 502, "text/plain", -1, 0, true},
  };
  for (const Case& c : cases) {
    CAPTURE(static_cast<int>(c.fault));
    // A fresh server and endpoint for each case, so no fault or stored POST reaches the next one.
    Fixture f;
    f.endpoint.SetAnswer("g:c", MakeAnswer(200, "12345678"));
    // The default count of one makes the second POST below a normal one.
    f.endpoint.SetFault(c.fault);
    std::string body = PostBody({{1, "g:c", 0, ""}, {2, "g:c", 0, ""}});
    Reply reply = Parse(f.Post(body));
    CHECK(reply.http_status == c.http_status);
    CHECK(reply.content_type == c.content_type);
    if (c.version >= 0) CHECK(reply.version == c.version);
    CHECK(reply.records.size() == c.records);
    CHECK(reply.complete == c.complete);
    // The fault was for one POST only.
    Reply next = Parse(f.Post(body));
    CHECK(next.http_status == 200);
    CHECK(next.records.size() == 2);
  }
}

TEST_CASE("mux endpoint fault for an unknown id and per-record status") {
  Fixture f;
  f.endpoint.SetAnswer("g:c", MakeAnswer(200, "12345678"));
  f.endpoint.SetFault(MuxFault::kUnknownId);
  Reply reply = Parse(f.Post(PostBody({{1, "g:c", 0, ""}, {2, "g:c", 0, ""}})));
  REQUIRE(reply.records.size() == 2);
  // The parentheses are needed because == binds tighter than ^. The id is read back unsigned, as
  // 32769.
  CHECK(reply.records[0].first == (1 ^ 0x8000));
  CHECK(reply.records[1].first == 2);

  // The earlier fault was used up by its one POST. With -1 this one stays, so both rounds of the
  // loop must see 503, with the service's payload unchanged.
  f.endpoint.SetFault(MuxFault::kRecordStatus, -1, 503);
  for (int i = 0; i < 2; ++i) {
    Reply failed = Parse(f.Post(PostBody({{3, "g:c", 0, ""}})));
    REQUIRE(failed.records.size() == 1);
    CHECK(failed.records[0].second.status == 503);
    CHECK(failed.records[0].second.payload == "12345678");
  }
}

TEST_CASE("mux endpoint cut connection closes before the announced body ends") {
  Fixture f;
  f.endpoint.SetAnswer("g:c", MakeAnswer(200, std::string(100, 'c')));
  f.endpoint.SetFault(MuxFault::kCutConnection);
  // Posts without Parse, whose REQUIRE would end the test on the failed transfer that is allowed
  // here.
  httplib::Client client("127.0.0.1", f.server.port());
  httplib::Result result = client.Post(MuxEndpoint::kPath, PostBody({{1, "g:c", 0, ""}}), "application/binary");
  // The client either sees the transfer fail or gets fewer bytes than announced.
  if (result) {
    // The reply is 2 + 6 + 10 + 100 = 118 bytes and the cut is set at 59, so a client that returns
    // a result must hold fewer bytes than the header announced.
    CHECK(result->body.size() < std::stoul(result->get_header_value("Content-Length")));
  } else {
    CHECK(result.error() != httplib::Error::Success);
  }
}
