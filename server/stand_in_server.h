// The stand-in for the maker's server: a loopback HTTP server whose answers a
// test or a person chooses per route, including bad ones on purpose (a cut
// body, a stalled reply, a slow start).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace ombrix::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ServerRequest {
  std::string method;
  std::string target;  // as received; through a proxy the absolute address
  std::string path;    // the path alone (scheme and host of a proxy target removed)
  std::string query;   // after "?", as received
  HeaderList headers;
  std::string body;

  // The first header of that name (letter case ignored), or "".
  std::string Header(const std::string& name) const;
};

struct ServerReply {
  static constexpr size_t kWhole = static_cast<size_t>(-1);

  int status = 200;
  std::string content_type = "text/plain";
  HeaderList headers;
  std::string body;
  // The body goes out gzip-compressed, with "Content-Encoding: gzip".
  bool gzip = false;
  // Time before the status line goes out.
  int delay_ms = 0;
  // After this many body bytes the reply stalls for stall_ms, then goes on.
  size_t stall_after = kWhole;
  int stall_ms = 0;
  // After this many body bytes the connection is closed, although the
  // Content-Length announced the whole body.
  size_t cut_after = kWhole;
};

ServerReply TextReply(int status, const std::string& content_type, const std::string& body);
ServerReply RedirectReply(int status, const std::string& location);
// gzip format (header and trailer), for bodies the client inflates itself.
std::string GzipCompress(const std::string& data);

// A route answers one method and exact path. Services behind one address
// (such as the multiplexer's POST endpoint) are one route whose handler
// dispatches on the request's content.
using RouteHandler = std::function<ServerReply(const ServerRequest&)>;

class StandInServer {
 public:
  StandInServer();
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Listens on 127.0.0.1 only: on `port`, or on a free port when 0. False
  // when the port cannot be bound.
  bool Start(int port = 0);
  // Ends every stall and delay at once, then stops listening.
  void Stop();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string BaseUrl() const;

  void SetRoute(const std::string& method, const std::string& path, RouteHandler handler);
  void SetReply(const std::string& method, const std::string& path, const ServerReply& reply);
  // Every request received so far, oldest first.
  std::vector<ServerRequest> Requests() const;

 private:
  void Answer(const ServerReply& reply, httplib::Response* response);
  // Waits up to ms, less when the server stops; false when it stopped.
  bool Pause(int ms);

  std::unique_ptr<httplib::Server> http_;
  std::thread listener_;
  // Set by the listener thread when its accept loop has returned.
  std::atomic<bool> listener_done_{false};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, RouteHandler> routes_;
  std::vector<ServerRequest> requests_;
};

}  // namespace ombrix::server
