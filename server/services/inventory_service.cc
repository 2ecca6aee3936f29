// The inventory service of the stand-in server: reading each request's
// headers and answering the fixture list.
#include "server/services/inventory_service.h"

#include <mutex>

#include "common/base/public/datastream.h"
#include "common/keft/public/inventoryproto.h"
#include "common/keft/public/inventoryprotorequest.h"
#include "common/keft/public/protowire.h"

namespace ombrix::server {

namespace {

// Answers inventory requests from a fixture list and logs the headers each request carried.
// Requests are walked tag by tag with the wire helpers, while replies are built as an
// InventoryResponse and serialized. The callback's path is ReadInventoryRequest, then logging and
// copying the current answer under the mutex, then InventoryReplyPayload outside it.
constexpr int kStatusBadRequest = 400;
// The request message: group 1 {2 name, 3 value} per header.
constexpr int kHeaderGroupField = 1;
constexpr int kHeaderNameField = 2;
constexpr int kHeaderValueField = 3;

// Passing a C string means the text ends at its first zero byte.
GString Text(const std::string& text) { return GString::FromUtf8(text.c_str()); }

std::string Utf8(const GVector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// Sets the text and its has-flag unless the text is empty.
void SetText(const std::string& text, GString* field, bool* has) {
  // Returning early leaves the has-flag false, which keeps the field out of the serialized item.
  if (text.empty()) return;
  *field = Text(text);
  *has = true;
}

// Reads one header group up to its end tag; false when it does not parse.
bool ReadHeader(DataReader* reader, std::pair<std::string, std::string>* header) {
  int field = 0;
  int wire_type = 0;
  while (ProtoReadTag(reader, &field, &wire_type)) {
    // The normal way out is the end tag of the header group itself. Tags of other fields are
    // handled below.
    if (field == kHeaderGroupField && wire_type == kProtoEndGroup) return true;
    // The wire type is tested with the field number, so a name or value field of another wire type
    // is skipped and not misread as text.
    if (wire_type == kProtoLengthDelimited && (field == kHeaderNameField || field == kHeaderValueField)) {
      // A repeated name or value replaces the earlier one. Empty text is stored like any other, so
      // a header with an empty value is kept.
      std::string text = Utf8(ProtoReadBytes(reader));
      (field == kHeaderNameField ? header->first : header->second) = text;
    } else if (!ProtoSkipField(field, wire_type, reader)) {
      return false;
    }
  }
  // The tags ran out before the group's end tag, so the header is incomplete.
  return false;
}

}  // namespace

std::string InventoryReplyPayload(const std::vector<InventoryAppFixture>& apps) {
  InventoryResponse response;
  for (const InventoryAppFixture& app : apps) {
    InventoryItem* item = response.AddItem();
    SetText(app.id, &item->id, &item->has_id);
    SetText(app.title, &item->title, &item->has_title);
    SetText(app.kind, &item->kind, &item->has_kind);
    // Unlike the texts, the weight is marked present even when it is 0.
    item->weight = app.weight;
    item->has_weight = true;
    SetText(app.available_since, &item->available_since, &item->has_available_since);
    SetText(app.icon_address, &item->icon_address, &item->has_icon_address);
    SetText(app.alt_icon_address, &item->alt_icon_address, &item->has_alt_icon_address);
    SetText(app.state_icon_address, &item->state_icon_address, &item->has_state_icon_address);
    SetText(app.alt_state_icon_address, &item->alt_state_icon_address, &item->has_alt_state_icon_address);
    SetText(app.web_address, &item->web_address, &item->has_web_address);
  }
  OwningDataWriter writer;
  SerializeInventoryItems(response, &writer);
  return Utf8(writer.bytes_written());
}

// parsed starts false and turns true at the very end, so each early return reports failure, with
// the headers completed before it still in the list.
InventoryRequestSeen ReadInventoryRequest(const MuxRequestRecord& record) {
  InventoryRequestSeen seen;
  seen.id = record.id;
  GVector<uint8_t> bytes(static_cast<int>(record.payload.size()),
                         reinterpret_cast<const uint8_t*>(record.payload.data()));
  DataReader reader(&bytes);
  int field = 0;
  int wire_type = 0;
  while (ProtoReadTag(&reader, &field, &wire_type)) {
    if (field == kHeaderGroupField && wire_type == kProtoStartGroup) {
      std::pair<std::string, std::string> header;
      if (!ReadHeader(&reader, &header)) return seen;
      seen.headers.push_back(header);
    } else if (!ProtoSkipField(field, wire_type, &reader)) {
      return seen;
    }
  }
  // The tag loop stops both at the end of the data and on a read error; failed() tells the two
  // apart. An empty payload therefore parses, with no headers.
  seen.parsed = !reader.failed();
  return seen;
}

struct InventoryHandler::State {
  mutable std::mutex mutex;
  InventoryAnswer answer;
  std::vector<InventoryRequestSeen> requests;

  // A request that does not parse is logged before it gets 400, so a test can inspect it through
  // Requests().
  MuxAnswer Answer(const MuxRequestRecord& record) {
    InventoryRequestSeen seen = ReadInventoryRequest(record);
    InventoryAnswer current;
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(seen);
      // Copying under the lock lets the reply be built without it, and keeps status and list from
      // the same SetAnswer call.
      current = answer;
    }
    if (!seen.parsed) return MakeAnswer(kStatusBadRequest, "");
    return MakeAnswer(current.status, InventoryReplyPayload(current.apps));
  }
};

InventoryHandler::InventoryHandler(MuxEndpoint* endpoint) : state_(std::make_shared<State>()) {
  // The callback keeps the state alive on its own, so a request arriving after the handler is
  // destroyed still finds its data.
  std::shared_ptr<State> state = state_;
  endpoint->SetService(kInventoryServiceName, [state](const MuxRequestRecord& record) { return state->Answer(record); });
}

InventoryHandler::~InventoryHandler() = default;

// Replaces status and list together; requests already past their copy keep the old answer.
void InventoryHandler::SetAnswer(const InventoryAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->answer = answer;
}

std::vector<InventoryRequestSeen> InventoryHandler::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

}  // namespace ombrix::server
