// ProtoMessage, the base of every protocol-buffer message class, and the
// macros that make a message class out of a list of its fields.
//
// How message classes are declared: one X-macro list per message, one entry
// per field, F(KIND, number, name[, default or class]), expanded by
// PROTO_MESSAGE_BODY into the members and the four generated operations
// (Clear, SerializeTo, ParseFieldWith, MutableMessageField). Each field is a
// small object (ProtoScalarField, ProtoStringField, ProtoMessageField, ...)
// that holds its value and has-flag and knows its own encoding, so the macros
// only hand out names and numbers. No generator, no tables of offsets: a new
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
// is written in ascending field numbers unless a message wants another order.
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
  // The fields whose has-flag is set, and every element of repeated fields.
  virtual void SerializeTo(DataWriter* writer) const = 0;
  // ParseFieldWith without a context.
  virtual bool ParseField(int field, int wire_type, DataReader* reader);
  // Decodes one field by its declared kind, whatever the wire type says;
  // undeclared fields are skipped by their wire type.
  virtual bool ParseFieldWith(int field, int wire_type, DataReader* reader, void* context) = 0;
  // For an optional nested message: sets its has-flag and answers it; for a
  // repeated one: appends a new empty element and answers it; otherwise null.
  virtual ProtoMessage* MutableMessageField(int field) = 0;
  virtual int TypeId() const;
};

// The message serialized on its own, then written as a length-delimited
// field.
void ProtoWriteMessageField(DataWriter* writer, int field, const ProtoMessage& message);
// Start tag, the element's fields, end tag.
void ProtoWriteGroup(DataWriter* writer, int field, const ProtoMessage& message);
// Length-delimited bytes parsed into message.
bool ProtoParseMessageField(ProtoMessage* message, DataReader* reader, void* context);

// Encodings of the scalar kinds.
struct ProtoInt32 {
  using Type = int32_t;
  static void Write(DataWriter* writer, int field, Type value) {
    ProtoWriteVarintField(writer, field, static_cast<uint64_t>(static_cast<int64_t>(value)));
  }
  static Type Read(DataReader* reader) { return static_cast<Type>(ProtoReadVarint(reader)); }
};

struct ProtoInt64 {
  using Type = int64_t;
  static void Write(DataWriter* writer, int field, Type value) {
    ProtoWriteVarintField(writer, field, static_cast<uint64_t>(value));
  }
  static Type Read(DataReader* reader) { return static_cast<Type>(ProtoReadVarint(reader)); }
};

struct ProtoBool {
  using Type = bool;
  static void Write(DataWriter* writer, int field, Type value) { ProtoWriteVarintField(writer, field, value ? 1 : 0); }
  static Type Read(DataReader* reader) { return ProtoReadVarint(reader) != 0; }
};

struct ProtoFixed32 {
  using Type = uint32_t;
  static void Write(DataWriter* writer, int field, Type value) { ProtoWriteFixed32Field(writer, field, value); }
  static Type Read(DataReader* reader) { return ProtoReadFixed32(reader); }
};

struct ProtoSFixed32 {
  using Type = int32_t;
  static void Write(DataWriter* writer, int field, Type value) {
    ProtoWriteFixed32Field(writer, field, static_cast<uint32_t>(value));
  }
  static Type Read(DataReader* reader) { return static_cast<Type>(ProtoReadFixed32(reader)); }
};

struct ProtoFixed64 {
  using Type = uint64_t;
  static void Write(DataWriter* writer, int field, Type value) { ProtoWriteFixed64Field(writer, field, value); }
  static Type Read(DataReader* reader) { return reader->ReadUint64LE(); }
};

struct ProtoDouble {
  using Type = double;
  static void Write(DataWriter* writer, int field, Type value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    ProtoWriteFixed64Field(writer, field, bits);
  }
  static Type Read(DataReader* reader) {
    uint64_t bits = reader->ReadUint64LE();
    Type value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
};

// The field objects. Each one has Clear, Write (its part of SerializeTo),
// Read (its decoding) and MutableMessage (its answer to MutableMessageField).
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
  void Write(DataWriter* writer, int field) const {
    if (has_) Kind::Write(writer, field, value_);
  }
  bool Read(DataReader* reader, void*) {
    Set(Kind::Read(reader));
    return !reader->failed();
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
  void Write(DataWriter* writer, int field) const {
    if (has_) ProtoWriteStringField(writer, field, value_);
  }
  bool Read(DataReader* reader, void*) {
    Set(GString::FromUtf8Bytes(ProtoReadBytes(reader)));
    return !reader->failed();
  }

 private:
  GString value_;
  bool has_ = false;
};

template <typename Kind>
class ProtoRepeatedScalarField : public ProtoFieldBase {
 public:
  using Type = typename Kind::Type;
  int count() const { return values_.count(); }
  Type operator[](int index) const { return values_[index]; }
  void Append(Type value) { values_.Append(value); }
  void Clear() { values_.Resize(0); }
  void Write(DataWriter* writer, int field) const {
    for (Type value : values_) Kind::Write(writer, field, value);
  }
  bool Read(DataReader* reader, void*) {
    Append(Kind::Read(reader));
    return !reader->failed();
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
  void Write(DataWriter* writer, int field) const {
    for (const GString& value : values_) ProtoWriteStringField(writer, field, value);
  }
  bool Read(DataReader* reader, void*) {
    Append(GString::FromUtf8Bytes(ProtoReadBytes(reader)));
    return !reader->failed();
  }

 private:
  GVector<GString> values_;
};

// An optional nested message: the instance always exists, with its defaults
// when the field is absent.
template <typename Message>
class ProtoMessageField : public ProtoFieldBase {
 public:
  ProtoMessageField() : value_(new Message) {}
  ~ProtoMessageField() { delete value_; }

  const Message& value() const { return *value_; }
  bool has() const { return has_; }
  // Marks the field present.
  Message* Mutable() {
    has_ = true;
    return value_;
  }
  void Clear() {
    value_->Clear();
    has_ = false;
  }
  void Write(DataWriter* writer, int field) const {
    if (has_) ProtoWriteMessageField(writer, field, *value_);
  }
  bool Read(DataReader* reader, void* context) { return ProtoParseMessageField(Mutable(), reader, context); }
  ProtoMessage* MutableMessage() { return Mutable(); }

 private:
  Message* value_;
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
    Message* element = new Message;
    elements_.Append(element);
    return element;
  }
  void Clear() {
    for (Message* element : elements_) delete element;
    elements_.Resize(0);
  }
  void Write(DataWriter* writer, int field) const {
    for (const Message* element : elements_) {
      if (kGroup) {
        ProtoWriteGroup(writer, field, *element);
      } else {
        ProtoWriteMessageField(writer, field, *element);
      }
    }
  }
  // A group element is read from the same reader up to its end tag.
  bool Read(DataReader* reader, void* context) {
    Message* element = Add();
    return kGroup ? element->ParseFrom(reader, context) : ProtoParseMessageField(element, reader, context);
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
#define PROTO_FIELD_WRITE_(kind, number, name, ...) name.Write(writer, number);
#define PROTO_FIELD_READ_(kind, number, name, ...) \
  case number:                                     \
    return name.Read(reader, context);
#define PROTO_FIELD_MUTABLE_(kind, number, name, ...) \
  case number:                                        \
    return name.MutableMessage();

// The body of a message class: its generated operations and, public, one
// member per entry of FIELDS.
#define PROTO_MESSAGE_BODY(Class, FIELDS)                                                     \
 public:                                                                                      \
  Class() = default;                                                                          \
  void Clear() override { FIELDS(PROTO_FIELD_CLEAR_) }                                        \
  void SerializeTo(DataWriter* writer) const override { FIELDS(PROTO_FIELD_WRITE_) }          \
  bool ParseFieldWith(int field, int wire_type, DataReader* reader, void* context) override { \
    switch (field) {                                                                          \
      FIELDS(PROTO_FIELD_READ_)                                                               \
      default:                                                                                \
        return ProtoSkipField(field, wire_type, reader);                                      \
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
