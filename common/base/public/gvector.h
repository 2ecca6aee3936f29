// Growable arrays of fixed-size elements. GVector<> is the untyped vector of
// raw bytes on which every buffer and table is built; GVector<T> types it for
// plain element types, and GVector<GString> holds string handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename T = void>
class GVector;

// The raw vector. Elements are bytes: the vector never constructs or destroys
// them. A vector either owns its buffer (capacity > 0, or no data at all) or
// borrows memory that someone else owns (data set, capacity 0): a borrowed
// view must not be resized, reserved, inserted into or erased from.
template <>
class GVector<void> {
 public:
  // count elements of element_size bytes, copied from source when it is given
  // (otherwise left as allocated).
  explicit GVector(int element_size, int count = 0, const void* source = nullptr);
  // An owned vector is copied element by element; a view stays a view.
  GVector(const GVector& other);
  GVector(GVector&& other) noexcept;
  GVector& operator=(const GVector& other);
  GVector& operator=(GVector&& other) noexcept;
  ~GVector();

  // A view over count elements that someone else owns (a view of one or more
  // elements must have data).
  static GVector Borrow(int element_size, const void* data, int count);

  void* data() const { return data_; }
  int capacity() const { return capacity_; }
  int count() const { return count_; }
  int element_size() const { return element_size_; }
  bool IsEmpty() const { return count_ == 0; }
  bool IsBorrowed() const { return data_ != nullptr && capacity_ <= 0; }

  // Fatal unless 0 <= index < count.
  void CheckIndex(int index) const;
  // The address of element index (checked).
  void* At(int index) const;
  // The address just past the last element.
  void* End() const;

  // Element sizes must match; equal counts and equal bytes.
  bool Equals(const GVector& other) const;
  // Inserts n elements before position (an element address within
  // [data, end]), copied from source when given; source must not point into
  // this vector. Returns the first new element's address.
  void* Insert(void* position, int n, const void* source);
  // Removes the n elements at position; returns the address now at position.
  void* Erase(void* position, int n);
  void SetCapacity(int capacity);
  // Capacity max(n, count).
  void Reserve(int n);
  // Shrinks the buffer when the count falls to half the capacity or below,
  // grows it at least twofold.
  void Resize(int n);
  // Resize with the new elements zeroed.
  void ResizeZeroFill(int n);
  // Element sizes must match; data, capacity and count are exchanged.
  void Swap(GVector* other);

 protected:
  void ExchangeAll(GVector* other);

  void* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t element_size_;
};

// Typed use for plain (trivially copyable) elements: bytes, UTF-16 units,
// pointers, small records.
template <typename T>
class GVector : public GVector<void> {
  static_assert(std::is_trivially_copyable<T>::value, "GVector<T> holds plain elements only");

 public:
  GVector() : GVector<void>(static_cast<int>(sizeof(T))) {}
  explicit GVector(int count, const T* source = nullptr)
      : GVector<void>(static_cast<int>(sizeof(T)), count, source) {}

  static GVector Borrow(const T* data, int count) {
    GVector view;
    static_cast<GVector<void>&>(view) = GVector<void>::Borrow(static_cast<int>(sizeof(T)), data, count);
    return view;
  }

  T* data() const { return static_cast<T*>(data_); }
  T& operator[](int index) const { return *static_cast<T*>(At(index)); }
  T* begin() const { return data(); }
  T* end() const { return static_cast<T*>(End()); }

  T* Insert(T* position, int n, const T* source) {
    return static_cast<T*>(GVector<void>::Insert(position, n, source));
  }
  T* Erase(T* position, int n) { return static_cast<T*>(GVector<void>::Erase(position, n)); }
  void Append(const T* values, int n) { Insert(end(), n, values); }
  void Append(T value) { Insert(end(), 1, &value); }
};

class GString;

// A vector of GString handles: copying shares each string; the vector
// releases its strings when they leave it.
template <>
class GVector<GString> {
 public:
  GVector();
  // count empty strings.
  explicit GVector(int count);
  GVector(const GVector& other);
  GVector(GVector&& other) noexcept;
  GVector& operator=(const GVector& other);
  ~GVector();

  // Self-assignment does nothing; the old elements are released first.
  void Assign(const GVector& other);
  // Releases every element; count 0.
  void Clear();
  // Linear search with GString::Equals; index (may be null) receives the
  // position when found.
  bool Find(const GString& value, int* index) const;
  // Releases the elements past n; new places hold empty strings.
  void Resize(int n);
  void Append(const GString& value);

  int count() const { return raw_.count(); }
  bool IsEmpty() const { return raw_.count() == 0; }
  GString& operator[](int index) const;
  GString* begin() const { return static_cast<GString*>(raw_.data()); }
  GString* end() const { return static_cast<GString*>(raw_.End()); }
  const GVector<void>& raw() const { return raw_; }

 private:
  GVector<void> raw_;
};
