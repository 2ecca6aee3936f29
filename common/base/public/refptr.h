// RefPtr: shared ownership of an object through a separate count block
// (RefCount). The count is not interlocked: a RefPtr and its copies stay on
// one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"

class RefCountBase {
 public:
  virtual ~RefCountBase() {}
  virtual void AddRef() = 0;
  // Deletes the object and the block when the last reference goes.
  virtual void Release() = 0;
  virtual int32_t GetCount() const = 0;
};

template <typename T>
class RefCount : public RefCountBase {
 public:
  explicit RefCount(T* object) : object_(object) {}

  void AddRef() override { ++count_; }
  void Release() override {
    KDASSERT(count_ != 0);
    if (--count_ == 0) {
      delete object_;
      delete this;
    }
  }
  int32_t GetCount() const override { return count_; }

  static void* operator new(size_t size) { return GAllocate(size); }
  static void operator delete(void* block) { GFree(block); }

 private:
  int32_t count_ = 0;
  T* object_;
};

template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes the first reference to a new object (null gives an empty RefPtr).
  explicit RefPtr(T* object) {
    if (object == nullptr) return;
    block_ = new RefCount<T>(object);
    KDASSERT(block_ != nullptr);
    object_ = object;
    block_->AddRef();
  }
  RefPtr(const RefPtr& other) : block_(other.block_), object_(other.object_) {
    if (object_ == nullptr) return;
    KDASSERT(block_ != nullptr);
    block_->AddRef();
  }
  RefPtr& operator=(const RefPtr& other) {
    RefPtr copy(other);
    RefCountBase* block = block_;
    T* object = object_;
    block_ = copy.block_;
    object_ = copy.object_;
    copy.block_ = block;
    copy.object_ = object;
    return *this;
  }
  virtual ~RefPtr() {
    if (block_ == nullptr && object_ == nullptr) return;
    KDASSERT(block_ != nullptr);
    KDASSERT(object_ != nullptr);
    block_->Release();
    block_ = nullptr;
    object_ = nullptr;
  }

  // Fatal when empty.
  T* Get() const {
    KDASSERT(object_ != nullptr);
    return object_;
  }
  T& operator*() const { return *Get(); }
  T* operator->() const { return Get(); }

 private:
  RefCountBase* block_ = nullptr;
  T* object_ = nullptr;
};
