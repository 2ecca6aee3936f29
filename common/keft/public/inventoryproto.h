// The inventory messages of "g:inv/get": the request parameters, the reply
// and its application items. Plain records with codec functions of their
// own; the reply's form is also that of the inventory files.
#pragma once

#include <cstdint>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// One application. Every field has its has-flag; the field numbers are
// those of the wire.
struct InventoryItem {
  GString id;  // 1
  bool has_id = false;
  GString platform_id;  // 2: the name the device knows the application by
  bool has_platform_id = false;
  GString title;  // 3
  bool has_title = false;
  GString description;  // 4
  bool has_description = false;
  GString version;  // 5
  bool has_version = false;
  GString available_since;  // 6: yyyy-mm-dd
  bool has_available_since = false;
  int32_t size = 0;  // 7
  bool has_size = false;
  GString icon_address;  // 8
  bool has_icon_address = false;
  GString download_address;  // 9
  bool has_download_address = false;
  GString field10;  // 10: carried, never used
  bool has_field10 = false;
  GString field11;  // 11: handed out unchanged
  bool has_field11 = false;
  int32_t weight = 0;  // 12
  bool has_weight = false;
  GString alt_icon_address;  // 13
  bool has_alt_icon_address = false;
  GString kind;  // 14
  bool has_kind = false;
  GString web_address;  // 15
  bool has_web_address = false;
  GString state_icon_address;  // 16: the icon for another state
  bool has_state_icon_address = false;
  GString alt_state_icon_address;  // 17
  bool has_alt_state_icon_address = false;

  // Fields 1, 2, 3, 5, 6 and 7 are written whether set or not; the others
  // only when set. Field 7 and 12 are sign-extended varints.
  void SerializeTo(DataWriter* writer) const;
  // Fields are read by number without looking at the wire type; undeclared
  // ones are skipped. False when the reader ends in error (the item keeps
  // what was read before).
  bool ParseFrom(DataReader* reader);
};

// The reply: the items it owns, in order.
class InventoryResponse {
 public:
  InventoryResponse() = default;
  InventoryResponse(const InventoryResponse&) = delete;
  InventoryResponse& operator=(const InventoryResponse&) = delete;
  ~InventoryResponse();

  int count() const { return items_.count(); }
  InventoryItem* item(int index) const { return items_[index]; }

  // Deletes every item.
  void Clear();
  // A new empty item at the end.
  InventoryItem* AddItem();
  // Items are appended (field 1); other fields are skipped. A failed item
  // fails the whole parse and stays in the list as far as it was read.
  bool ParseFrom(DataReader* reader);

 private:
  GVector<InventoryItem*> items_;
};

// Every item as field 1, length-delimited: the form the reply arrives in and
// the inventory files keep.
void SerializeInventoryItems(const InventoryResponse& response, DataWriter* writer);

struct InventoryHeader {
  GString name;
  bool has_name = false;
  GString value;
  bool has_value = false;
};

// The request: named headers and a list of further texts (which this client
// never fills), both owned.
class InventoryRequestParams {
 public:
  InventoryRequestParams() = default;
  InventoryRequestParams(const InventoryRequestParams&) = delete;
  InventoryRequestParams& operator=(const InventoryRequestParams&) = delete;
  ~InventoryRequestParams();

  // A new empty header at the end.
  InventoryHeader* AddHeader();
  int header_count() const { return headers_.count(); }
  GVector<GString>* texts() { return &texts_; }

  // Each header as group 1 {2 name, 3 value}, then each text as group 4
  // {5 text}; names and values are written whether set or not.
  void SerializeTo(DataWriter* writer) const;

 private:
  GVector<InventoryHeader*> headers_;
  GVector<GString> texts_;
};
