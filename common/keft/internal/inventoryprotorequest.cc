// The inventory service's request class.
#include "common/keft/public/inventoryprotorequest.h"

// Sends the inventory parameters and keeps the parsed item list. The base class's Send calls
// WriteRequest, and its reply handling calls ParseResponse. The parameters are borrowed and read
// at each send, so they must live that long.
const char kInventoryServiceName[] = "g:inv/get";

InventoryProtoRequest::InventoryProtoRequest(const InventoryRequestParams* params)
    : KeftProtoRequest(GString::FromUtf8(kInventoryServiceName)), params_(params) {}

InventoryProtoRequest::~InventoryProtoRequest() { delete response_; }

bool InventoryProtoRequest::ParseResponse(DataReader* reader) {
  delete response_;
  response_ = new InventoryResponse;
  if (response_->ParseFrom(reader)) return true;
  // A list read half-way is no list.
  delete response_;
  response_ = nullptr;
  return false;
}

void InventoryProtoRequest::WriteRequest(DataWriter* writer) { params_->SerializeTo(writer); }

InventoryResponse* InventoryProtoRequest::ReleaseResponse() {
  InventoryResponse* response = response_;
  // Ownership moves to the caller; otherwise the destructor or the next reply would delete the
  // list.
  response_ = nullptr;
  return response;
}
