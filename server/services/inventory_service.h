// The stand-in server's inventory service "g:inv/get": it keeps the request
// headers of every request it receives, in the order they came, and answers
// the list of applications a test gives, built with the client's own message
// classes; a request that does not parse gets status 400.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/mux_endpoint.h"

namespace ombrix::server {

// One application of the answer; empty texts are left out of the item.
struct InventoryAppFixture {
  std::string id;
  std::string title;
  std::string kind;  // "webapp", "onedaypromo", "cab", ...
  int weight = 0;
  std::string available_since;  // yyyy-mm-dd
  std::string icon_address;            // field 8
  std::string alt_icon_address;        // field 13
  std::string state_icon_address;      // field 16
  std::string alt_state_icon_address;  // field 17
  std::string web_address;
};

struct InventoryAnswer {
  int status = 200;
  std::vector<InventoryAppFixture> apps;
};

using InventoryHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the service read it.
struct InventoryRequestSeen {
  int id = 0;
  bool parsed = false;
  InventoryHeaders headers;
};

// The reply message of the applications, serialized.
std::string InventoryReplyPayload(const std::vector<InventoryAppFixture>& apps);
// The request as the service reads a record's payload.
InventoryRequestSeen ReadInventoryRequest(const MuxRequestRecord& record);

class InventoryHandler {
 public:
  // Answers status 200 and no applications until told otherwise.
  explicit InventoryHandler(MuxEndpoint* endpoint);
  ~InventoryHandler();
  InventoryHandler(const InventoryHandler&) = delete;
  InventoryHandler& operator=(const InventoryHandler&) = delete;

  void SetAnswer(const InventoryAnswer& answer);
  // Every request so far, oldest first.
  std::vector<InventoryRequestSeen> Requests() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ombrix::server
