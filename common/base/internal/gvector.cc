// The raw growable vector and the vector of string handles.
#include "common/base/public/gvector.h"

#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "common/base/public/gmemory.h"
#include "common/base/public/gstring.h"
#include "common/base/public/logging.h"

namespace {

// Implements a growable array of fixed-size raw elements, and on top of it a vector of string
// handles that adds construction and destruction. A capacity above 0 marks memory the vector owns
// and frees; a borrowed view has a pointer and count alone, and the operations that change its
// size are fatal. Insert, Erase and Resize reach the heap through SetCapacity, so pointers into
// the vector may go stale after them. The string vector must construct and destroy its handles
// around the raw resizing, since the raw layer moves bytes without knowing what they are.
char* Bytes(void* p) { return static_cast<char*>(p); }

// Byte distance from data to position; computed on addresses, since position
// may lie anywhere when a caller errs.
intptr_t OffsetOf(const void* position, const void* data) {
  // Unsigned subtraction wraps, so a position before data comes out negative and fails the
  // callers' checks.
  return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(data));
}

}  // namespace

GVector<void>::GVector(int element_size, int count, const void* source) : element_size_(element_size) {
  KDASSERT(element_size > 0);
  Resize(count);
  if (source != nullptr && count > 0) std::memcpy(data_, source, static_cast<size_t>(count) * element_size_);
}

GVector<void>::GVector(const GVector& other) : element_size_(other.element_size_) {
  // A copy of a view is another view of the same memory, which must outlive both. Capacity is not
  // set, so the destructor leaves that memory alone.
  if (other.IsBorrowed()) {
    data_ = other.data_;
    count_ = other.count_;
    return;
  }
  Resize(other.count_);
  if (count_ > 0) std::memcpy(data_, other.data_, static_cast<size_t>(count_) * element_size_);
}

GVector<void>::GVector(GVector&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), count_(other.count_), element_size_(other.element_size_) {
  // Without this reset both destructors would free the same block. The element size stays, so the
  // source remains usable as an empty vector.
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.count_ = 0;
}

GVector<void>& GVector<void>::operator=(const GVector& other) {
  if (this != &other) {
    // The copy is complete before this vector changes, and its destructor then frees the old
    // block. The element size is taken over too, and assigning from a view makes this a view.
    GVector copy(other);
    ExchangeAll(&copy);
  }
  return *this;
}

GVector<void>& GVector<void>::operator=(GVector&& other) noexcept {
  if (this != &other) {
    GVector taken(static_cast<GVector&&>(other));
    ExchangeAll(&taken);
  }
  return *this;
}

GVector<void>::~GVector() {
  if (capacity_ > 0) GFree(data_);
}

// The caller keeps ownership and must keep the memory alive as long as the view. Null is accepted
// for a count of 0.
GVector<void> GVector<void>::Borrow(int element_size, const void* data, int count) {
  KDASSERT(count >= 0);
  KDASSERT(count == 0 || data != nullptr);
  GVector view(element_size);
  view.data_ = const_cast<void*>(data);
  view.count_ = count;
  return view;
}

void GVector<void>::CheckIndex(int index) const {
  KDASSERT(index >= 0);
  KDASSERT(index < count_);
}

void* GVector<void>::At(int index) const {
  CheckIndex(index);
  return Bytes(data_) + static_cast<size_t>(index) * element_size_;
}

void* GVector<void>::End() const { return Bytes(data_) + static_cast<size_t>(count_) * element_size_; }

bool GVector<void>::Equals(const GVector& other) const {
  KDASSERT(element_size_ == other.element_size_);
  if (count_ != other.count_) return false;
  // Compares bytes, so elements holding pointers match by address. The count test keeps null data
  // away from memcmp.
  return count_ == 0 || std::memcmp(data_, other.data_, static_cast<size_t>(count_) * element_size_) == 0;
}

void* GVector<void>::Insert(void* position, int n, const void* source) {
  KDASSERT(!IsBorrowed());
  KDASSERT(n >= 0);
  // Kept as an offset because Resize may move the block and leave position dangling.
  intptr_t offset = OffsetOf(position, data_);
  KDASSERT(offset >= 0);
  KDASSERT(offset <= static_cast<intptr_t>(count_) * element_size_);
  KDASSERT(offset % element_size_ == 0);
  if (n == 0) return position;
  int index = static_cast<int>(offset / element_size_);
  int tail = count_ - index;
  Resize(count_ + n);
  char* at = Bytes(data_) + offset;
  // With n smaller than the tail the ranges overlap, hence memmove. Inserting 2 at index 1 of {1,
  // 2, 3, 4} shifts three elements from index 1 to 3.
  std::memmove(at + static_cast<size_t>(n) * element_size_, at, static_cast<size_t>(tail) * element_size_);
  // The source must lie outside this vector, whose block may have moved by now. With a null source
  // the gap is left for the caller to fill.
  if (source != nullptr) std::memcpy(at, source, static_cast<size_t>(n) * element_size_);
  return at;
}

void* GVector<void>::Erase(void* position, int n) {
  // Comes before the checks, so erasing nothing is allowed even on a view.
  if (n == 0) return position;
  KDASSERT(!IsBorrowed());
  KDASSERT(n > 0);
  intptr_t offset = OffsetOf(position, data_);
  KDASSERT(offset >= 0);
  // Strictly less, unlike Insert: there is no element at the end to erase.
  KDASSERT(offset < static_cast<intptr_t>(count_) * element_size_);
  KDASSERT(offset % element_size_ == 0);
  int index = static_cast<int>(offset / element_size_);
  // Removing more than the vector holds would move a negative length.
  KDASSERT(n <= count_ - index);
  char* at = Bytes(data_) + offset;
  // The tail has to close the gap before Resize, which may cut the block down.
  std::memmove(at, at + static_cast<size_t>(n) * element_size_,
               static_cast<size_t>(count_ - index - n) * element_size_);
  Resize(count_ - n);
  // Recomputed since the block may have moved; after erasing everything the offset is 0 and the
  // result null.
  return Bytes(data_) + offset;
}

void GVector<void>::SetCapacity(int capacity) {
  KDASSERT(!IsBorrowed());
  KDASSERT(capacity >= 0);
  if (capacity == capacity_) return;
  if (capacity == 0) {
    GFree(data_);
    data_ = nullptr;
  } else {
    data_ = GReallocate(data_, static_cast<size_t>(capacity) * element_size_);
  }
  capacity_ = capacity;
  // Lowering the capacity below the count drops the elements at the end.
  if (count_ > capacity_) count_ = capacity_;
}

// Sets the capacity exactly and can also shrink it, though not below the count.
void GVector<void>::Reserve(int n) { SetCapacity(n > count_ ? n : count_); }

void GVector<void>::Resize(int n) {
  KDASSERT(!IsBorrowed());
  KDASSERT(count_ <= capacity_);
  KDASSERT(n >= 0);
  int capacity = capacity_;
  // Gives memory back when the count falls to half the capacity or less: from 16 with 10 elements,
  // 8 shrinks to 8 while 9 keeps 16. Growing within a reserve leaves it intact, but resizing to 0
  // frees it.
  if ((n < count_ && n <= capacity_ / 2) || n == 0) {
    capacity = n;
  } else if (n > capacity_) {
    // Doubling keeps repeated appends cheap: 4 grows to 8 for 5 elements, but straight to 20 for
    // 20. It is done in 64 bits so that it cannot overflow.
    int64_t doubled = static_cast<int64_t>(capacity_) * 2;
    if (doubled > INT_MAX) doubled = INT_MAX;
    capacity = n > doubled ? n : static_cast<int>(doubled);
  }
  SetCapacity(capacity);
  count_ = n;
}

void GVector<void>::ResizeZeroFill(int n) {
  int old_count = count_;
  Resize(n);
  if (n > old_count) {
    std::memset(Bytes(data_) + static_cast<size_t>(old_count) * element_size_, 0,
                static_cast<size_t>(n - old_count) * element_size_);
  }
}

void GVector<void>::Swap(GVector* other) {
  KDASSERT(element_size_ == other->element_size_);
  ExchangeAll(other);
}

void GVector<void>::ExchangeAll(GVector* other) {
  std::swap(data_, other->data_);
  std::swap(capacity_, other->capacity_);
  std::swap(count_, other->count_);
  std::swap(element_size_, other->element_size_);
}

// ---- GVector<GString> --------------------------------------------------------

GVector<GString>::GVector() : raw_(static_cast<int>(sizeof(GString))) {}

GVector<GString>::GVector(int count) : raw_(static_cast<int>(sizeof(GString))) { Resize(count); }

GVector<GString>::GVector(const GVector& other) : raw_(static_cast<int>(sizeof(GString))) { Assign(other); }

GVector<GString>::GVector(GVector&& other) noexcept : raw_(static_cast<GVector<void>&&>(other.raw_)) {}

GVector<GString>& GVector<GString>::operator=(const GVector& other) {
  Assign(other);
  return *this;
}

// The raw vector would free the bytes without releasing the strings, so they are destroyed first.
GVector<GString>::~GVector() { Clear(); }

void GVector<GString>::Assign(const GVector& other) {
  KDASSERT(raw_.element_size() == static_cast<int>(sizeof(GString)));
  KDASSERT(other.raw_.element_size() == static_cast<int>(sizeof(GString)));
  if (this == &other) return;
  Clear();
  // Sized on the raw vector, leaving the slots unconstructed for the copies built in place below.
  raw_.Resize(other.count());
  for (int i = 0; i < other.count(); ++i) new (raw_.At(i)) GString(other[i]);
}

void GVector<GString>::Clear() { Resize(0); }

// Returns the first match; index may be null and is left untouched when nothing matches.
bool GVector<GString>::Find(const GString& value, int* index) const {
  for (int i = 0; i < count(); ++i) {
    if ((*this)[i].Equals(value)) {
      if (index != nullptr) *index = i;
      return true;
    }
  }
  return false;
}

// GString handles are single pointers, so the raw vector may move them.
void GVector<GString>::Resize(int n) {
  int old_count = count();
  // Handles are destroyed while their memory still exists; new ones are constructed after the raw
  // vector has grown.
  for (int i = n; i < old_count; ++i) (*this)[i].~GString();
  raw_.Resize(n);
  for (int i = old_count; i < n; ++i) new (raw_.At(i)) GString();
}

void GVector<GString>::Append(const GString& value) {
  // The value may be an element of this vector, and Resize could move it away under the reference.
  // The extra handle keeps the string reachable.
  GString kept(value);
  Resize(count() + 1);
  (*this)[count() - 1] = kept;
}

GString& GVector<GString>::operator[](int index) const { return *static_cast<GString*>(raw_.At(index)); }
