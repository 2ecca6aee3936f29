// The multiplexer endpoint: request parsing, dispatch per service name, reply
// framing and the faults on purpose.
#include "server/mux_endpoint.h"

#include <map>
#include <mutex>
#include <utility>

namespace ombrix::server {

namespace {

// Both kinds of service request are answered with the one response type.
constexpr int kClientInfoType = 1;
constexpr int kServiceRequestType = 0x100;
constexpr int kMultipartRequestType = 0x101;
constexpr int kServiceResponseType = 0x8100;

// Big-endian reads over a byte string; a short read fails for good.
class Reader {
 public:
  // Keeps a reference, not a copy, so the string must outlive the reader.
  explicit Reader(const std::string& data) : data_(data) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  uint64_t Read(int bytes) {
    // pos_ never passes the end, so the subtraction cannot wrap. After one failure ok_ stays false
    // and later reads give 0 or an empty string, so a caller may read several fields and check
    // ok() once.
    if (!ok_ || data_.size() - pos_ < static_cast<size_t>(bytes)) {
      ok_ = false;
      return 0;
    }
    uint64_t value = 0;
    // The cast to an unsigned byte stops a byte such as 0xFF from being sign-extended over the
    // value. More than 8 bytes would not fit.
    for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<uint8_t>(data_[pos_++]);
    return value;
  }
  std::string Bytes(size_t n) {
    if (!ok_ || data_.size() - pos_ < n) {
      ok_ = false;
      return "";
    }
    std::string out = data_.substr(pos_, n);
    pos_ += n;
    return out;
  }
  // Text is a two-byte length and then that many bytes. If the length cannot be read, Bytes sees
  // the failure and gives an empty string.
  std::string Utf() { return Bytes(Read(2)); }
  std::string Rest() { return Bytes(data_.size() - pos_); }

 private:
  const std::string& data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Writes the highest byte first and drops what does not fit: 0x8100 in 2 bytes gives 81 00.
void Put(std::string* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// The length field has two bytes, so text must stay within 65535 bytes for it to be true.
void PutUtf(std::string* out, const std::string& text) {
  Put(out, text.size(), 2);
  *out += text;
}

// The encodings are applied first to last, so that the client, which decodes
// from the last to the first, gets the payload back. An unknown token leaves
// the bytes as they are (the client then refuses the record).
std::string Encode(const std::string& payload, const std::string& encoding) {
  std::string out = payload;
  if (encoding.empty()) return out;
  size_t start = 0;
  for (;;) {
    size_t comma = encoding.find(',', start);
    // Compares the whole token, so "gz" does not count as "g". For "g,n" the first pass compresses
    // and moves start to 2, the second finds no match for "n" and no further comma, and returns.
    if (encoding.compare(start, comma == std::string::npos ? std::string::npos : comma - start, "g") == 0) {
      out = GzipCompress(out);
    }
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// Reads a two-byte version, then records of a four-byte length, a two-byte type and a body. What
// was read before a failure stays in the result. An empty body fails at the version and is not
// well formed.
MuxPost ParsePost(const ServerRequest& request) {
  MuxPost post;
  post.content_type = request.Header("Content-Type");
  post.content_length = request.Header("Content-Length");
  post.body_size = request.body.size();
  Reader in(request.body);
  post.version = static_cast<int>(in.Read(2));
  while (in.ok() && !in.AtEnd()) {
    uint64_t length = in.Read(4);
    int type = static_cast<int>(in.Read(2));
    // The body is cut out first and gets its own reader, so a wrong length inside a record cannot
    // run into the next one.
    std::string body = in.Bytes(length);
    if (!in.ok()) break;
    Reader record(body);
    if (type == kClientInfoType) {
      post.platform = record.Utf();
      post.cookie = record.Read(8);
      post.extra = record.Utf();
    } else if (type == kServiceRequestType || type == kMultipartRequestType) {
      MuxRequestRecord r;
      r.type = type;
      r.id = static_cast<int>(record.Read(2));
      r.service = record.Utf();
      r.flags = static_cast<int>(record.Read(2));
      // A plain request carries a four-byte payload length; a multipart payload has none and takes
      // what is left of the record.
      r.payload = type == kServiceRequestType ? record.Bytes(record.Read(4)) : record.Rest();
      if (!record.ok()) break;
      post.records.push_back(r);
    } else {
      break;
    }
  }
  post.well_formed = in.ok() && in.AtEnd() && post.version >= 0;
  return post;
}

}  // namespace

MuxAnswer MakeAnswer(int status, const std::string& payload, const std::string& encoding, long declared_length) {
  MuxAnswer answer;
  answer.status = status;
  answer.payload = payload;
  answer.encoding = encoding;
  answer.declared_length = declared_length;
  return answer;
}

// The header count is one byte, so at most 255 headers fit. The page body has no length of its own
// and runs to the end of the payload; with no headers and no body the result is a single zero
// byte.
std::string BuildWebReply(const HeaderList& headers, const std::string& body) {
  std::string out;
  Put(&out, headers.size(), 1);
  for (const auto& h : headers) {
    PutUtf(&out, h.first);
    PutUtf(&out, h.second);
  }
  return out + body;
}

// A record's length counts its body but not the six bytes of length and type before it. An 8-byte
// payload without encoding gives 2 + 2 + 2 + 4 + 8 = 18, so the record takes 24 bytes.
std::string BuildMuxReply(int version, const std::vector<MuxReplyRecord>& records) {
  std::string out;
  Put(&out, static_cast<uint64_t>(version), 2);
  for (const auto& r : records) {
    std::string body;
    Put(&body, static_cast<uint64_t>(r.id), 2);
    Put(&body, static_cast<uint64_t>(r.answer.status), 2);
    PutUtf(&body, r.answer.encoding);
    // The default is the size before encoding, so for a compressed payload it differs from the
    // number of bytes that follow.
    long declared = r.answer.declared_length >= 0 ? r.answer.declared_length : static_cast<long>(r.answer.payload.size());
    Put(&body, static_cast<uint64_t>(declared), 4);
    body += Encode(r.answer.payload, r.answer.encoding);
    Put(&out, body.size(), 4);
    Put(&out, kServiceResponseType, 2);
    out += body;
  }
  return out;
}

// Shared by the endpoint and its route, so the mutex guards the fields below against a test that
// changes them while a POST is being answered.
struct MuxEndpoint::State {
  std::mutex mutex;
  std::map<std::string, MuxService> services;
  std::map<std::string, MuxWebPage> pages;
  MuxFault fault = MuxFault::kNone;
  // Posts still to be answered with the fault: 0 means none, and a negative number is never
  // counted down.
  int fault_posts = 0;
  int fault_value = 0;
  int delay_ms = 0;
  std::vector<MuxPost> posts;

  // Copies the handler or page under the lock and calls the handler after releasing it. A handler
  // may therefore call the endpoint's setters or Posts() without deadlock.
  MuxAnswer AnswerRecord(const MuxRequestRecord& record) {
    MuxService service;
    MuxWebPage page;
    bool have_page = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (record.flags == 1) {
        auto it = pages.find(record.service);
        have_page = it != pages.end();
        if (have_page) page = it->second;
      } else {
        auto it = services.find(record.service);
        if (it != services.end()) service = it->second;
      }
    }
    MuxAnswer answer;
    if (record.flags == 1) {
      // The page is still a default one here, so the payload is the lone zero header count, not an
      // empty string.
      if (!have_page) page.status = 404;
      answer.status = page.status;
      answer.payload = BuildWebReply(page.headers, page.body);
      return answer;
    }
    // An empty std::function throws when called, so a name without handler must stop here.
    if (!service) {
      answer.status = 404;
      return answer;
    }
    return service(record);
  }

  // Reply takes the same non-recursive mutex, so the lock may be taken only after it returns.
  ServerReply Answer(const ServerRequest& request) {
    ServerReply reply = Reply(request);
    std::lock_guard<std::mutex> lock(mutex);
    reply.delay_ms = delay_ms;
    return reply;
  }

  ServerReply Reply(const ServerRequest& request) {
    MuxPost post = ParsePost(request);
    MuxFault applied = MuxFault::kNone;
    int value = 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Stored before any check, so a test can also look at a POST that is refused. Such a POST
      // uses up one turn of a counted fault as well.
      posts.push_back(post);
      if (fault_posts != 0) {
        applied = fault;
        value = fault_value;
        if (fault_posts > 0) --fault_posts;
      }
    }
    if (!post.well_formed) return TextReply(400, "text/plain", "malformed multiplexer request");
    // The HTTP faults return before any service is called.
    if (applied == MuxFault::kStatus500) return TextReply(500, "text/plain", "internal error");
    if (applied == MuxFault::kStatus502) return TextReply(502, "text/plain", "bad gateway");

    std::vector<MuxReplyRecord> answers;
    for (const auto& record : post.records) {
      MuxReplyRecord r{record.id, AnswerRecord(record)};
      // The service has already run; its payload and encoding stay and just the status is
      // replaced.
      if (applied == MuxFault::kRecordStatus) r.answer.status = value;
      answers.push_back(r);
    }
    // Flips the top bit of the two-byte id: 1 becomes 0x8001.
    if (applied == MuxFault::kUnknownId && !answers.empty()) answers[0].id ^= 0x8000;
    std::string body = BuildMuxReply(applied == MuxFault::kWrongVersion ? 2 : 1, answers);
    // Shortened before the HTTP reply is built, while the last record's length still counts the
    // missing byte. The transfer is whole and the framing inside it is not.
    if (applied == MuxFault::kTruncatedRecord && !answers.empty()) body.resize(body.size() - 1);
    ServerReply reply = TextReply(200, applied == MuxFault::kWrongContentType ? "application/binary; v=1"
                                                                               : "application/binary",
                                  body);
    if (applied == MuxFault::kCutConnection) reply.cut_after = body.size() / 2;
    return reply;
  }
};

MuxEndpoint::MuxEndpoint(StandInServer* server) : server_(server), state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  // The lambda holds its own shared_ptr and not this, so the route still works once the endpoint
  // is destroyed.
  server_->SetRoute("POST", kPath, [state](const ServerRequest& request) { return state->Answer(request); });
}

MuxEndpoint::~MuxEndpoint() = default;

std::string MuxEndpoint::Url() const { return server_->BaseUrl() + kPath; }

void MuxEndpoint::SetService(const std::string& name, MuxService service) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->services[name] = std::move(service);
}

// The answer is captured by value, so later changes to the caller's object have no effect.
void MuxEndpoint::SetAnswer(const std::string& name, const MuxAnswer& answer) {
  SetService(name, [answer](const MuxRequestRecord&) { return answer; });
}

void MuxEndpoint::SetWebPage(const std::string& address, const MuxWebPage& page) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->pages[address] = page;
}

// Replaces whatever was left of an earlier fault. With kNone the given count is ignored and stored
// as 0.
void MuxEndpoint::SetFault(MuxFault fault, int posts, int value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->fault = fault;
  state_->fault_posts = fault == MuxFault::kNone ? 0 : posts;
  state_->fault_value = value;
}

void MuxEndpoint::SetReplyDelay(int ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->delay_ms = ms;
}

// Returns a copy made under the lock, so the caller can read it while more POSTs arrive.
std::vector<MuxPost> MuxEndpoint::Posts() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->posts;
}

}  // namespace ombrix::server
