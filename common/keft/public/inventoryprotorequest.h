// The request of the inventory service: the request parameters out, the
// list of applications back.
#pragma once

#include "common/keft/public/inventoryproto.h"
#include "common/keft/public/keftprotorequest.h"

extern const char kInventoryServiceName[];  // "g:inv/get"

class InventoryProtoRequest : public KeftProtoRequest {
 public:
  // params stays the sender's; it is read only when a send starts.
  explicit InventoryProtoRequest(const InventoryRequestParams* params);
  ~InventoryProtoRequest() override;

  bool ParseResponse(DataReader* reader) override;
  void WriteRequest(DataWriter* writer) override;

  // The list of the last reply that parsed, now the caller's; null when
  // there is none.
  InventoryResponse* ReleaseResponse();

 private:
  const InventoryRequestParams* params_;
  InventoryResponse* response_ = nullptr;
};
