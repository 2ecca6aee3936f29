// The loopback HTTP server over cpp-httplib: one catch-all handler per method
// answers from the route table.
#include "server/stand_in_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <strings.h>

namespace ombrix::server {

namespace {

// Runs an HTTP server on the loopback address whose replies come from a table keyed by method and
// path. Each request is converted to a ServerRequest, recorded, matched to a handler, and its
// ServerReply is turned into a response, with delays, stalls and cuts applied on the way. One
// mutex guards the routes, the record and the stop flag; waits sleep on a condition variable, so
// Stop can end them early. Start binds the port before its listener thread begins, and Stop joins
// that thread.
constexpr size_t kWriteStep = 4096;

ServerRequest FromHttplib(const httplib::Request& in) {
  ServerRequest out;
  out.method = in.method;
  out.target = in.target;
  std::string target = in.target;
  size_t scheme = target.find("://");
  if (scheme != std::string::npos && scheme < target.find('/')) {
    size_t slash = target.find('/', scheme + 3);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  size_t question = target.find('?');
  out.path = target.substr(0, question);
  if (question != std::string::npos) out.query = target.substr(question + 1);
  for (const auto& h : in.headers) out.headers.emplace_back(h.first, h.second);
  out.body = in.body;
  return out;
}

}  // namespace

// An absent header and one with an empty value both give "".
std::string ServerRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  }
  return "";
}

ServerReply TextReply(int status, const std::string& content_type, const std::string& body) {
  ServerReply reply;
  reply.status = status;
  reply.content_type = content_type;
  reply.body = body;
  return reply;
}

ServerReply RedirectReply(int status, const std::string& location) {
  ServerReply reply = TextReply(status, "text/plain", "moved");
  reply.headers.emplace_back("Location", location);
  return reply;
}

std::string GzipCompress(const std::string& data) {
  z_stream z{};
  // 16 + 15 window bits: the gzip wrapper.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  // The buffer is at least deflateBound in size, so the single deflate call with Z_FINISH has room
  // for the whole stream. The resize to total_out then drops the unused tail.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

StandInServer::StandInServer() : http_(std::make_unique<httplib::Server>()) {}

// A std::thread destroyed while still joinable ends the program, so the listener has to be joined
// first.
StandInServer::~StandInServer() { Stop(); }

bool StandInServer::Start(int port) {
  http_->set_keep_alive_timeout(1);
  http_->set_read_timeout(2);
  httplib::Server::Handler answer = [this](const httplib::Request& in, httplib::Response& out) {
    ServerRequest request = FromHttplib(in);
    RouteHandler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      auto it = routes_.find({request.method, request.path});
      // The handler is copied out so that it runs without the lock: SetRoute may replace the entry
      // meanwhile, and Answer may call Pause, which takes the same mutex and would deadlock if it
      // were still held.
      if (it != routes_.end()) handler = it->second;
    }
    Answer(handler ? handler(request) : TextReply(404, "text/plain", "not found"), &out);
  };
  // Every target, a proxy's absolute one included, reaches the route table.
  const std::string any = ".*";
  http_->Get(any, answer).Post(any, answer).Put(any, answer).Delete(any, answer).Patch(any, answer);
  if (port == 0) {
    port_ = http_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = http_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) {
    // Back to 0, so port() does not report the -1 of a failed bind.
    port_ = 0;
    return false;
  }
  // Reset before the thread exists; done later, it could wipe out the thread's own report that the
  // loop has ended.
  listener_done_ = false;
  listener_ = std::thread([this] {
    http_->listen_after_bind();
    listener_done_ = true;
  });
  // A stop before the accept loop runs would be missed by it, however long
  // a loaded machine takes to start the thread.
  while (!http_->is_running() && !listener_done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void StandInServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so a Pause between testing the flag and going to sleep cannot miss the
    // notification.
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  // Not joinable if Start never succeeded or Stop already ran, so calling Stop again does no harm.
  if (listener_.joinable()) {
    // Repeated until the loop has noticed: a stop it missed is never lost.
    while (!listener_done_) {
      http_->stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    listener_.join();
  }
}

std::string StandInServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void StandInServer::SetRoute(const std::string& method, const std::string& path, RouteHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

void StandInServer::SetReply(const std::string& method, const std::string& path, const ServerReply& reply) {
  SetRoute(method, path, [reply](const ServerRequest&) { return reply; });
}

std::vector<ServerRequest> StandInServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// The lock is released while waiting, so other requests go on. A stop already under way makes it
// return false at once.
bool StandInServer::Pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stopping_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void StandInServer::Answer(const ServerReply& reply, httplib::Response* out) {
  if (reply.delay_ms > 0 && !Pause(reply.delay_ms)) return;
  out->status = reply.status;
  for (const auto& h : reply.headers) out->set_header(h.first, h.second);
  // The body is compressed first, so stall_after and cut_after count the compressed bytes.
  std::string body = reply.gzip ? GzipCompress(reply.body) : reply.body;
  if (reply.gzip) out->set_header("Content-Encoding", "gzip");
  // A reply without a stall or cut is handed over whole; only the others need the stepwise
  // provider below.
  if (reply.stall_after == ServerReply::kWhole && reply.cut_after == ServerReply::kWhole) {
    out->set_content(body, reply.content_type);
    return;
  }
  size_t stall_after = reply.stall_after;
  size_t cut_after = reply.cut_after;
  int stall_ms = reply.stall_ms;
  out->set_content_provider(
      body.size(), reply.content_type,
      [this, body, stall_after, cut_after, stall_ms, stalled = false](size_t offset, size_t,
                                                                      httplib::DataSink& sink) mutable {
        // Each call sends at most one step, shortened to land exactly on the stall or cut point.
        // With 10000 bytes, a stall at 5000 and a cut at 9000, the calls send 0 to 4096, 4096 to
        // 5000, then after the stall 5000 to 9000, where the provider gives up.
        size_t end = std::min(body.size(), offset + kWriteStep);
        if (!stalled && stall_after != ServerReply::kWhole) end = std::min(end, std::max(offset, stall_after));
        if (cut_after != ServerReply::kWhole) end = std::min(end, cut_after);
        if (end > offset && !sink.write(body.data() + offset, end - offset)) return false;
        // Returning false makes the library abandon the response, so the connection closes early.
        if (end == cut_after) return false;
        if (!stalled && end == stall_after) {
          // Remembered between calls, which is why the lambda is mutable; otherwise the stall
          // limit would hold the offset in place for good.
          stalled = true;
          if (!Pause(stall_ms)) return false;
        }
        return true;
      });
}

}  // namespace ombrix::server

// ThreadSanitizer cannot see the synchronisation inside the uninstrumented
// HTTP library the server runs on; its reports about that library's own
// memory are left out of every program that runs the server (the tests).
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
