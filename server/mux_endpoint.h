// The multiplexer endpoint of the stand-in server: reads the batched POST,
// answers each service-request record from the fixtures a test gives, and can
// answer badly on purpose so that the client's failure paths run over a real
// socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/stand_in_server.h"

namespace ombrix::server {

// One service-request record of a POST.
struct MuxRequestRecord {
  int type = 0;  // 0x100, or 0x101 for a multipart fetch
  int id = 0;
  std::string service;  // a service name, or the address of a web fetch
  int flags = 0;        // 1: a web fetch
  std::string payload;  // as sent; for a multipart record the rest of the body
};

// One POST as the endpoint read it.
struct MuxPost {
  std::string content_type;
  std::string content_length;  // the header as sent
  bool well_formed = false;    // every record could be read
  int version = -1;
  std::string platform;  // the client-information record
  uint64_t cookie = 0;
  std::string extra;
  std::vector<MuxRequestRecord> records;
  size_t body_size = 0;
};

// What a service answers to one record.
struct MuxAnswer {
  int status = 200;
  std::string payload;   // before encoding
  std::string encoding;  // the content-encoding list, e.g. "", "g", "g,n"
  // The declared payload length; -1 gives the payload's own length.
  long declared_length = -1;
};

MuxAnswer MakeAnswer(int status, const std::string& payload, const std::string& encoding = "",
                     long declared_length = -1);

using MuxService = std::function<MuxAnswer(const MuxRequestRecord&)>;

// A web page that a fetch record may name; nothing is fetched from outside.
struct MuxWebPage {
  int status = 200;
  HeaderList headers;
  std::string body;
};

enum class MuxFault {
  kNone,
  kWrongContentType,  // "application/binary" with a parameter
  kWrongVersion,      // version 2
  kUnknownId,         // the first answer carries an id no request of the POST has
  kCutConnection,     // the connection closes half-way through the announced body
  kTruncatedRecord,   // a whole HTTP reply whose last record is cut short
  kStatus500,         // the POST fails with HTTP 500
  kStatus502,         // the POST fails with HTTP 502
  kRecordStatus,      // every record is answered with the fault's value as status
};

class MuxEndpoint {
 public:
  static constexpr const char* kPath = "/m/appreq/pocketquery";

  // Installs the POST route on server. The endpoint may go before the server:
  // the route keeps the endpoint's state alive.
  explicit MuxEndpoint(StandInServer* server);
  ~MuxEndpoint();
  MuxEndpoint(const MuxEndpoint&) = delete;
  MuxEndpoint& operator=(const MuxEndpoint&) = delete;

  // The address the client posts to.
  std::string Url() const;

  // A service name without handler is answered with status 404 and no payload.
  void SetService(const std::string& name, MuxService service);
  void SetAnswer(const std::string& name, const MuxAnswer& answer);
  // An address without page is answered with status 404 and an empty reply.
  void SetWebPage(const std::string& address, const MuxWebPage& page);

  // The next `posts` POSTs (-1: every POST from now on) are answered with the
  // fault; value is the record status of kRecordStatus.
  void SetFault(MuxFault fault, int posts = 1, int value = 0);

  // Every reply waits this long before its status line (0: none).
  void SetReplyDelay(int ms);

  // Every POST received so far, oldest first.
  std::vector<MuxPost> Posts() const;

  struct State;

 private:
  StandInServer* server_;
  std::shared_ptr<State> state_;
};

// The reply body for the given records, as the endpoint frames it: protocol
// version, then one service-response record per answer. Exposed for tests
// that build replies by hand.
struct MuxReplyRecord {
  int id = 0;
  MuxAnswer answer;
};
std::string BuildMuxReply(int version, const std::vector<MuxReplyRecord>& records);
// The payload of a web-fetch answer: header count, header pairs, body.
std::string BuildWebReply(const HeaderList& headers, const std::string& body);

}  // namespace ombrix::server
