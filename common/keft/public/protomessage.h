// ProtoMessage, the base of every protocol-buffer message class, and the
// macros that make a message class out of a list of its fields.
//
// How message classes are declared: one X-macro list per message, one entry
// per field, F(KIND, number, name[, default or class]), expanded by
// PROTO_MESSAGE_BODY into the members and the five generated operations
// (Clear, ComputeSize, PutFields, ParseFieldWith, MutableMessageField). Each
// field is a small object (ProtoScalarField, ProtoStringField,
// ProtoMessageField, ...) that holds its value and has-flag and knows its own
// encoding, so the macros only hand out names and numbers. No generator, no tables of offsets: a new
// message is a list and a class line in a header, and the compiler rejects a
// field number used twice.
//
//   #define POINT_PROTO_FIELDS(F)  (each line but the last ends in a backslash)
//     F(SFIXED32, 1, latitude)
//     F(SFIXED32, 2, longitude)
//     F(INT32, 3, accuracy, -1)
//   class PointProto : public ProtoMessage {
//     PROTO_MESSAGE_BODY(PointProto, POINT_PROTO_FIELDS)
//   };
//
// Kinds: INT32 (written sign-extended), INT64, BOOL, FIXED32, SFIXED32,
// FIXED64, DOUBLE (a fixed64 holding the IEEE 754 bits) with an optional
// default; STRING; MESSAGE with the class; REPEATED_INT32, REPEATED_STRING;
// REPEATED_MESSAGE and REPEATED_GROUP with the element class (which may be
// the class itself). SerializeTo writes the fields in list order, so a list
// is written in ascending field numbers unless a message wants another order;
// it sizes the whole message first (each nested message remembering its size
// for the length in front of it), makes room once and writes straight into
// it. A nested message is made only when first asked for.
// Nested classes are declared before the classes that hold them. Fields are
// public members: msg.latitude.Set(515000000), msg.accuracy.value(),
// msg.accuracy.has(), msg.items.Add(). A class may add its own operations
// (named adders, TypeId) after the macro.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/protowire.h"

class ProtoMessage {
 public:
  ProtoMessage() = default;
  ProtoMessage(const ProtoMessage&) = delete;
  ProtoMessage& operator=(const ProtoMessage&) = delete;
  virtual ~ProtoMessage();

  // Every field back to its default, has-flags cleared, repeated fields
  // emptied.
  virtual void Clear() = 0;
  // Decodes fields until the data ends, the reader fails or an end-group tag
  // comes (that tag returns a group element to its parent). True when the
  // reader is not in error and no field failed; messages and groups nested
  // deeper than kMaxProtoNesting fail. context is handed unchanged to nested
  // parses.
  virtual bool ParseFrom(DataReader* reader, void* context);
  // ParseFrom over bytes in memory; the reader's form runs this.
  bool ParseFromInput(ProtoInput* input, void* context);
  // The fields whose has-flag is set, and every element of repeated fields.
  virtual void SerializeTo(DataWriter* writer) const;
  // ParseFieldWith without a context.
  virtual bool ParseField(int field, int wire_type, DataReader* reader);
  // Decodes one field by its declared kind, whatever the wire type says;
  // undeclared fields are skipped by their wire type.
  virtual bool ParseFieldWith(int field, int wire_type, ProtoInput* input, void* context) = 0;
  // For an optional nested message: sets its has-flag and answers it; for a
  // repeated one: appends a new empty element and answers it; otherwise null.
  virtual ProtoMessage* MutableMessageField(int field) = 0;
  virtual int TypeId() const;
  // The byte count SerializeTo writes. It is remembered (cached_size), as are
  // the sizes of the nested messages, for the PutFields that follows.
  virtual int ComputeSize() const = 0;
  // Writes the fields into room of ComputeSize bytes, right after
  // ComputeSize; returns the end.
  virtual uint8_t* PutFields(uint8_t* out) const = 0;

  int cached_size() const { return cached_size_; }

 protected:
  mutable int cached_size_ = 0;
};

// The message as a length-delimited field.
void ProtoWriteMessageField(DataWriter* writer, int field, const ProtoMessage& message);
// Start tag, the element's fields, end tag.
void ProtoWriteGroup(DataWriter* writer, int field, const ProtoMessage& message);
// Length-delimited bytes parsed into message.
bool ProtoParseMessageField(ProtoMessage* message, ProtoInput* input, void* context);

// Sizes and raw writers of nested messages: a size remembers the message's
// own for the writer that follows it.
inline int ProtoMessageFieldSize(int field, const ProtoMessage& message) {
  int size = message.ComputeSize();
  return ProtoTagSize(field, kProtoLengthDelimited) + ProtoVarintSize(static_cast<uint64_t>(size)) + size;
}
inline uint8_t* ProtoPutMessageField(uint8_t* out, int field, const ProtoMessage& message) {
  out = ProtoPutTag(out, field, kProtoLengthDelimited);
  out = ProtoPutVarint(out, static_cast<uint64_t>(message.cached_size()));
  return message.PutFields(out);
}
inline int ProtoGroupSize(int field, const ProtoMessage& message) {
  return ProtoTagSize(field, kProtoStartGroup) + message.ComputeSize() + ProtoTagSize(field, kProtoEndGroup);
}
inline uint8_t* ProtoPutGroup(uint8_t* out, int field, const ProtoMessage& message) {
  out = ProtoPutTag(out, field, kProtoStartGroup);
  out = message.PutFields(out);
  return ProtoPutTag(out, field, kProtoEndGroup);
}

// Encodings of the scalar kinds: the wire type, the size and writer of a
// value, and its decoding.
struct ProtoInt32 {
  using Type = int32_t;
  static constexpr ProtoWireType kWireType = kProtoVarint;
  // Sign-extended, so a negative value takes 10 bytes.
  static uint64_t Wire(Type value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }
  static int Size(Type value) { return ProtoVarintSize(Wire(value)); }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutVarint(out, Wire(value)); }
  static Type Read(ProtoInput* input) { return static_cast<Type>(input->ReadVarint()); }
};

struct ProtoInt64 {
  using Type = int64_t;
  static constexpr ProtoWireType kWireType = kProtoVarint;
  static int Size(Type value) { return ProtoVarintSize(static_cast<uint64_t>(value)); }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutVarint(out, static_cast<uint64_t>(value)); }
  static Type Read(ProtoInput* input) { return static_cast<Type>(input->ReadVarint()); }
};

struct ProtoBool {
  using Type = bool;
  static constexpr ProtoWireType kWireType = kProtoVarint;
  static int Size(Type) { return 1; }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutVarint(out, value ? 1 : 0); }
  static Type Read(ProtoInput* input) { return input->ReadVarint() != 0; }
};

struct ProtoFixed32 {
  using Type = uint32_t;
  static constexpr ProtoWireType kWireType = kProtoFixed32;
  static int Size(Type) { return 4; }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutFixed32(out, value); }
  static Type Read(ProtoInput* input) { return input->ReadFixed32(); }
};

struct ProtoSFixed32 {
  using Type = int32_t;
  static constexpr ProtoWireType kWireType = kProtoFixed32;
  static int Size(Type) { return 4; }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutFixed32(out, static_cast<uint32_t>(value)); }
  static Type Read(ProtoInput* input) { return static_cast<Type>(input->ReadFixed32()); }
};

struct ProtoFixed64 {
  using Type = uint64_t;
  static constexpr ProtoWireType kWireType = kProtoFixed64;
  static int Size(Type) { return 8; }
  static uint8_t* Put(uint8_t* out, Type value) { return ProtoPutFixed64(out, value); }
  static Type Read(ProtoInput* input) { return input->ReadFixed64(); }
};

// A fixed64 holding the IEEE 754 bits.
struct ProtoDouble {
  using Type = double;
  static constexpr ProtoWireType kWireType = kProtoFixed64;
  static int Size(Type) { return 8; }
  static uint8_t* Put(uint8_t* out, Type value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return ProtoPutFixed64(out, bits);
  }
  static Type Read(ProtoInput* input) {
    uint64_t bits = input->ReadFixed64();
    Type value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// The field objects. Each one has Clear, Size and Put (its part of
// ComputeSize and PutFields), Read (its decoding) and MutableMessage (its
// answer to MutableMessageField).
class ProtoFieldBase {
 public:
  ProtoFieldBase() = default;
  ProtoFieldBase(const ProtoFieldBase&) = delete;
  ProtoFieldBase& operator=(const ProtoFieldBase&) = delete;
  ProtoMessage* MutableMessage() { return nullptr; }
};

template <typename Kind>
class ProtoScalarField : public ProtoFieldBase {
 public:
  using Type = typename Kind::Type;
  explicit ProtoScalarField(Type default_value = Type()) : default_(default_value), value_(default_value) {}

  Type value() const { return value_; }
  bool has() const { return has_; }
  void Set(Type value) {
    value_ = value;
    has_ = true;
  }
  void Clear() {
    value_ = default_;
    has_ = false;
  }
  int Size(int field) const { return has_ ? ProtoTagSize(field, Kind::kWireType) + Kind::Size(value_) : 0; }
  uint8_t* Put(uint8_t* out, int field) const {
    if (!has_) return out;
    return Kind::Put(ProtoPutTag(out, field, Kind::kWireType), value_);
  }
  bool Read(ProtoInput* input, void*) {
    Set(Kind::Read(input));
    return !input->failed();
  }

 private:
  Type default_;
  Type value_;
  bool has_ = false;
};

class ProtoStringField : public ProtoFieldBase {
 public:
  const GString& value() const { return value_; }
  bool has() const { return has_; }
  void Set(const GString& value) {
    value_ = value;
    has_ = true;
  }
  void Clear() {
    value_ = GString();
    has_ = false;
  }
  int Size(int field) const {
    if (!has_) return 0;
    utf8_size_ = ProtoUtf8Size(value_);
    return ProtoStringFieldSize(field, utf8_size_);
  }
  uint8_t* Put(uint8_t* out, int field) const {
    return has_ ? ProtoPutStringField(out, field, value_, utf8_size_) : out;
  }
  bool Read(ProtoInput* input, void*) {
    Set(ProtoReadString(input));
    return !input->failed();
  }

 private:
  GString value_;
  bool has_ = false;
  // The UTF-8 byte count found by the last Size.
  mutable int utf8_size_ = 0;
};

template <typename Kind>
class ProtoRepeatedScalarField : public ProtoFieldBase {
 public:
  using Type = typename Kind::Type;
  int count() const { return values_.count(); }
  Type operator[](int index) const { return values_[index]; }
  void Append(Type value) { values_.Append(value); }
  void Clear() { values_.Resize(0); }
  int Size(int field) const {
    int size = 0;
    for (Type value : values_) size += ProtoTagSize(field, Kind::kWireType) + Kind::Size(value);
    return size;
  }
  uint8_t* Put(uint8_t* out, int field) const {
    for (Type value : values_) out = Kind::Put(ProtoPutTag(out, field, Kind::kWireType), value);
    return out;
  }
  bool Read(ProtoInput* input, void*) {
    Append(Kind::Read(input));
    return !input->failed();
  }

 private:
  GVector<Type> values_;
};

class ProtoRepeatedStringField : public ProtoFieldBase {
 public:
  int count() const { return values_.count(); }
  const GString& operator[](int index) const { return values_[index]; }
  void Append(const GString& value) { values_.Append(value); }
  void Clear() { values_.Clear(); }
  int Size(int field) const {
    int size = 0;
    for (const GString& value : values_) size += ProtoStringFieldSize(field, ProtoUtf8Size(value));
    return size;
  }
  uint8_t* Put(uint8_t* out, int field) const {
    for (const GString& value : values_) out = ProtoPutStringField(out, field, value, ProtoUtf8Size(value));
    return out;
  }
  bool Read(ProtoInput* input, void*) {
    Append(ProtoReadString(input));
    return !input->failed();
  }

 private:
  GVector<GString> values_;
};

// An optional nested message. Its instance is made when first asked for
// (most fields of a reply are absent, and those cost nothing), then kept
// through Clear, so its address never changes.
template <typename Message>
class ProtoMessageField : public ProtoFieldBase {
 public:
  ProtoMessageField() = default;
  ~ProtoMessageField() { delete value_; }

  // With its defaults while the field is absent.
  const Message& value() const { return *Instance(); }
  bool has() const { return has_; }
  // Marks the field present.
  Message* Mutable() {
    has_ = true;
    return Instance();
  }
  void Clear() {
    if (value_ != nullptr) value_->Clear();
    has_ = false;
  }
  int Size(int field) const { return has_ ? ProtoMessageFieldSize(field, *value_) : 0; }
  uint8_t* Put(uint8_t* out, int field) const { return has_ ? ProtoPutMessageField(out, field, *value_) : out; }
  bool Read(ProtoInput* input, void* context) { return ProtoParseMessageField(Mutable(), input, context); }
  ProtoMessage* MutableMessage() { return Mutable(); }

 private:
  Message* Instance() const {
    if (value_ == nullptr) value_ = new Message;
    return value_;
  }

  mutable Message* value_ = nullptr;
  bool has_ = false;
};

// Repeated nested messages, or the elements of a repeated group.
template <typename Message, bool kGroup>
class ProtoRepeatedMessageField : public ProtoFieldBase {
 public:
  ~ProtoRepeatedMessageField() { Clear(); }

  int count() const { return elements_.count(); }
  const Message& operator[](int index) const { return *elements_[index]; }
  Message* Mutable(int index) { return elements_[index]; }
  // A new empty element at the end.
  Message* Add() {
    // Lists are mostly short: room for 8 at first, then twice as much.
    int count = elements_.count();
    if (count == elements_.capacity()) elements_.Reserve(count < 8 ? 8 : 2 * count);
    Message* element = new Message;
    elements_.Append(element);
    return element;
  }
  void Clear() {
    for (Message* element : elements_) delete element;
    elements_.Resize(0);
  }
  int Size(int field) const {
    int size = 0;
    for (const Message* element : elements_) {
      size += kGroup ? ProtoGroupSize(field, *element) : ProtoMessageFieldSize(field, *element);
    }
    return size;
  }
  uint8_t* Put(uint8_t* out, int field) const {
    for (const Message* element : elements_) {
      out = kGroup ? ProtoPutGroup(out, field, *element) : ProtoPutMessageField(out, field, *element);
    }
    return out;
  }
  // A group element is read from the same input up to its end tag.
  bool Read(ProtoInput* input, void* context) {
    Message* element = Add();
    return kGroup ? element->ParseFromInput(input, context) : ProtoParseMessageField(element, input, context);
  }
  ProtoMessage* MutableMessage() { return Add(); }

 private:
  GVector<Message*> elements_;
};

// The member of one field, by kind.
#define PROTO_MEMBER_INT32(name, ...) ProtoScalarField<ProtoInt32> name{__VA_ARGS__};
#define PROTO_MEMBER_INT64(name, ...) ProtoScalarField<ProtoInt64> name{__VA_ARGS__};
#define PROTO_MEMBER_BOOL(name, ...) ProtoScalarField<ProtoBool> name{__VA_ARGS__};
#define PROTO_MEMBER_FIXED32(name, ...) ProtoScalarField<ProtoFixed32> name{__VA_ARGS__};
#define PROTO_MEMBER_SFIXED32(name, ...) ProtoScalarField<ProtoSFixed32> name{__VA_ARGS__};
#define PROTO_MEMBER_FIXED64(name, ...) ProtoScalarField<ProtoFixed64> name{__VA_ARGS__};
#define PROTO_MEMBER_DOUBLE(name, ...) ProtoScalarField<ProtoDouble> name{__VA_ARGS__};
#define PROTO_MEMBER_STRING(name, ...) ProtoStringField name;
#define PROTO_MEMBER_MESSAGE(name, Message) ProtoMessageField<Message> name;
#define PROTO_MEMBER_REPEATED_INT32(name, ...) ProtoRepeatedScalarField<ProtoInt32> name;
#define PROTO_MEMBER_REPEATED_STRING(name, ...) ProtoRepeatedStringField name;
#define PROTO_MEMBER_REPEATED_MESSAGE(name, Message) ProtoRepeatedMessageField<Message, false> name;
#define PROTO_MEMBER_REPEATED_GROUP(name, Message) ProtoRepeatedMessageField<Message, true> name;

// What each operation does with one entry of a field list.
#define PROTO_FIELD_MEMBER_(kind, number, name, ...) PROTO_MEMBER_##kind(name, __VA_ARGS__)
#define PROTO_FIELD_CLEAR_(kind, number, name, ...) name.Clear();
#define PROTO_FIELD_SIZE_(kind, number, name, ...) size += name.Size(number);
#define PROTO_FIELD_PUT_(kind, number, name, ...) out = name.Put(out, number);
#define PROTO_FIELD_READ_(kind, number, name, ...) \
  case number:                                     \
    return name.Read(input, context);
#define PROTO_FIELD_MUTABLE_(kind, number, name, ...) \
  case number:                                        \
    return name.MutableMessage();

// The body of a message class: its generated operations and, public, one
// member per entry of FIELDS.
#define PROTO_MESSAGE_BODY(Class, FIELDS)                                                     \
 public:                                                                                      \
  Class() = default;                                                                          \
  void Clear() override { FIELDS(PROTO_FIELD_CLEAR_) }                                        \
  int ComputeSize() const override {                                                          \
    int size = 0;                                                                             \
    FIELDS(PROTO_FIELD_SIZE_)                                                                 \
    cached_size_ = size;                                                                      \
    return size;                                                                              \
  }                                                                                           \
  uint8_t* PutFields(uint8_t* out) const override {                                           \
    FIELDS(PROTO_FIELD_PUT_)                                                                  \
    return out;                                                                               \
  }                                                                                           \
  bool ParseFieldWith(int field, int wire_type, ProtoInput* input, void* context) override {   \
    switch (field) {                                                                          \
      FIELDS(PROTO_FIELD_READ_)                                                               \
      default:                                                                                \
        return ProtoSkipField(field, wire_type, input);                                       \
    }                                                                                         \
  }                                                                                           \
  ProtoMessage* MutableMessageField(int field) override {                                     \
    switch (field) {                                                                          \
      FIELDS(PROTO_FIELD_MUTABLE_)                                                            \
      default:                                                                                \
        return nullptr;                                                                       \
    }                                                                                         \
  }                                                                                           \
  FIELDS(PROTO_FIELD_MEMBER_)
