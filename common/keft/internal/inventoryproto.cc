// The inventory codecs over the protocol-buffer wire primitives.
#include "common/keft/public/inventoryproto.h"

#include "common/keft/public/protowire.h"

namespace {

// Converts inventory items, their response list and the request parameters to and from
// protocol-buffer bytes. Tables tie each item field's number to its value and its presence flag,
// and both the writer and the parser work from them. A response wraps every item as a
// length-delimited field, while the request parameters use groups. The rule here affects writing
// only: a field goes out regardless, or just when its flag is set.
enum FieldRule { kWrittenAlways, kWrittenWhenSet };

// Pointers to members let one loop serve all text fields, so a new one needs a table row in number
// order and no new code.
struct TextField {
  int number;
  GString InventoryItem::*value;
  bool InventoryItem::*has;
  FieldRule rule;
};

struct NumberField {
  int number;
  int32_t InventoryItem::*value;
  bool InventoryItem::*has;
  FieldRule rule;
};

// In field order; the two numbers slot in after fields 6 and 11.
const TextField kTextFieldsBeforeSize[] = {
    {1, &InventoryItem::id, &InventoryItem::has_id, kWrittenAlways},
    {2, &InventoryItem::platform_id, &InventoryItem::has_platform_id, kWrittenAlways},
    {3, &InventoryItem::title, &InventoryItem::has_title, kWrittenAlways},
    {4, &InventoryItem::description, &InventoryItem::has_description, kWrittenWhenSet},
    {5, &InventoryItem::version, &InventoryItem::has_version, kWrittenAlways},
    {6, &InventoryItem::available_since, &InventoryItem::has_available_since, kWrittenAlways},
};
const NumberField kSizeField = {7, &InventoryItem::size, &InventoryItem::has_size, kWrittenAlways};
const TextField kTextFieldsBeforeWeight[] = {
    {8, &InventoryItem::icon_address, &InventoryItem::has_icon_address, kWrittenWhenSet},
    {9, &InventoryItem::download_address, &InventoryItem::has_download_address, kWrittenWhenSet},
    {10, &InventoryItem::field10, &InventoryItem::has_field10, kWrittenWhenSet},
    {11, &InventoryItem::field11, &InventoryItem::has_field11, kWrittenWhenSet},
};
const NumberField kWeightField = {12, &InventoryItem::weight, &InventoryItem::has_weight, kWrittenWhenSet};
const TextField kTextFieldsAfterWeight[] = {
    {13, &InventoryItem::alt_icon_address, &InventoryItem::has_alt_icon_address, kWrittenWhenSet},
    {14, &InventoryItem::kind, &InventoryItem::has_kind, kWrittenWhenSet},
    {15, &InventoryItem::web_address, &InventoryItem::has_web_address, kWrittenWhenSet},
    {16, &InventoryItem::state_icon_address, &InventoryItem::has_state_icon_address, kWrittenWhenSet},
    {17, &InventoryItem::alt_state_icon_address, &InventoryItem::has_alt_state_icon_address, kWrittenWhenSet},
};

// Field numbers count within their own message, so 1 is an item in the response and a header group
// in the request parameters.
constexpr int kItemField = 1;
constexpr int kHeaderGroupField = 1;
constexpr int kHeaderNameField = 2;
constexpr int kHeaderValueField = 3;
constexpr int kTextGroupField = 4;
constexpr int kTextField = 5;

// A field marked kWrittenAlways is written from its value member even when its flag is false, so
// the receiver sees it as present.
template <int N>
void WriteTexts(const InventoryItem& item, const TextField (&fields)[N], DataWriter* writer) {
  for (const TextField& field : fields) {
    if (field.rule == kWrittenAlways || item.*field.has) ProtoWriteStringField(writer, field.number, item.*field.value);
  }
}

void WriteNumber(const InventoryItem& item, const NumberField& field, DataWriter* writer) {
  if (field.rule == kWrittenWhenSet && !(item.*field.has)) return;
  // Sign extension to 64 bits is how protocol buffers encode a negative int32: -1 takes ten bytes,
  // while 5 takes one.
  ProtoWriteVarintField(writer, field.number, static_cast<uint64_t>(static_cast<int64_t>(item.*field.value)));
}

template <int N>
const TextField* FindText(const TextField (&fields)[N], int number) {
  for (const TextField& field : fields) {
    if (field.number == number) return &field;
  }
  return nullptr;
}

// Numbers 7 and 12 are in none of the three tables and give null, which sends the parser on to
// FindNumberField.
const TextField* FindTextField(int number) {
  if (const TextField* field = FindText(kTextFieldsBeforeSize, number)) return field;
  if (const TextField* field = FindText(kTextFieldsBeforeWeight, number)) return field;
  return FindText(kTextFieldsAfterWeight, number);
}

const NumberField* FindNumberField(int number) {
  if (number == kSizeField.number) return &kSizeField;
  if (number == kWeightField.number) return &kWeightField;
  return nullptr;
}

template <typename T>
void DeleteAll(GVector<T*>* items) {
  for (T* item : *items) delete item;
  items->Resize(0);
}

}  // namespace

// The calls alternate between tables and single numbers so that fields 1 to 17 come out in
// ascending order.
void InventoryItem::SerializeTo(DataWriter* writer) const {
  WriteTexts(*this, kTextFieldsBeforeSize, writer);
  WriteNumber(*this, kSizeField, writer);
  WriteTexts(*this, kTextFieldsBeforeWeight, writer);
  WriteNumber(*this, kWeightField, writer);
  WriteTexts(*this, kTextFieldsAfterWeight, writer);
}

// Merges into the item as it stands: fields absent from the input keep their values, and a
// repeated field keeps its last one. Unknown fields are skipped.
bool InventoryItem::ParseFrom(DataReader* reader) {
  int number = 0;
  int wire_type = 0;
  while (ProtoReadTag(reader, &number, &wire_type)) {
    if (const TextField* field = FindTextField(number)) {
      GVector<uint8_t> bytes = ProtoReadBytes(reader);
      // Tested before the assignment, so a field cut short does not change the value or its flag.
      if (reader->failed()) break;
      this->*field->value = GString::FromUtf8Bytes(bytes);
      this->*field->has = true;
    } else if (const NumberField* field = FindNumberField(number)) {
      uint64_t value = ProtoReadVarint(reader);
      if (reader->failed()) break;
      // Keeps the low 32 bits, which undoes the sign extension of the writer: ten bytes of -1 read
      // back as -1.
      this->*field->value = static_cast<int32_t>(static_cast<uint32_t>(value));
      this->*field->has = true;
    } else if (!ProtoSkipField(number, wire_type, reader)) {
      return false;
    }
  }
  // The loop ends both at the end of the input and on a broken tag; only the reader's state tells
  // them apart.
  return !reader->failed();
}

InventoryResponse::~InventoryResponse() { Clear(); }

void InventoryResponse::Clear() {
  DeleteAll(&items_);
  items_.SetCapacity(0);
}

// The response keeps ownership, so the pointer is good only until Clear or the destructor deletes
// the item.
InventoryItem* InventoryResponse::AddItem() {
  InventoryItem* item = new InventoryItem;
  items_.Append(item);
  return item;
}

// Appends to the items already held; a caller that wants only the new ones clears first.
bool InventoryResponse::ParseFrom(DataReader* reader) {
  int number = 0;
  int wire_type = 0;
  while (ProtoReadTag(reader, &number, &wire_type)) {
    if (number == kItemField) {
      GVector<uint8_t> bytes = ProtoReadBytes(reader);
      // Reads from the vector above, which has to live until the item is parsed.
      DataReader item_reader(&bytes);
      // The item joins the list before it is parsed, so after a failure the partly filled item
      // remains there and is freed with the others.
      if (!AddItem()->ParseFrom(&item_reader)) return false;
    } else if (!ProtoSkipField(number, wire_type, reader)) {
      return false;
    }
  }
  return !reader->failed();
}

void SerializeInventoryItems(const InventoryResponse& response, DataWriter* writer) {
  GVector<uint8_t> bytes;
  for (int i = 0; i < response.count(); ++i) {
    // The buffer is shared by all items, and without this each one would also contain the bytes of
    // those before it.
    bytes.Resize(0);
    DataWriter item_writer(&bytes);
    response.item(i)->SerializeTo(&item_writer);
    // The length precedes the bytes on the wire, which is why the item is first written to a
    // buffer of its own.
    ProtoWriteBytesField(writer, kItemField, bytes);
  }
}

InventoryRequestParams::~InventoryRequestParams() { DeleteAll(&headers_); }

// The header is owned by the parameters; the caller fills in its name and value before
// SerializeTo.
InventoryHeader* InventoryRequestParams::AddHeader() {
  InventoryHeader* header = new InventoryHeader;
  headers_.Append(header);
  return header;
}

// Groups are closed by an end tag and need no length, so everything goes straight to the writer. A
// header named "A" with value "b" becomes 0B 12 01 41 1A 01 62 0C.
void InventoryRequestParams::SerializeTo(DataWriter* writer) const {
  for (const InventoryHeader* header : headers_) {
    ProtoWriteTag(writer, kHeaderGroupField, kProtoStartGroup);
    ProtoWriteStringField(writer, kHeaderNameField, header->name);
    ProtoWriteStringField(writer, kHeaderValueField, header->value);
    ProtoWriteTag(writer, kHeaderGroupField, kProtoEndGroup);
  }
  // Each text gets a group of its own, opened by tag byte 23 and closed by 24, after all the
  // headers.
  for (const GString& text : texts_) {
    ProtoWriteTag(writer, kTextGroupField, kProtoStartGroup);
    ProtoWriteStringField(writer, kTextField, text);
    ProtoWriteTag(writer, kTextGroupField, kProtoEndGroup);
  }
}
