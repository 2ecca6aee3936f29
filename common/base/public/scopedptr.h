// ScopedPtr: the single owner of an object, deleted when the holder is
// destroyed or given another object.
#pragma once

#include "common/base/public/logging.h"

template <typename T>
class ScopedPtr {
 public:
  explicit ScopedPtr(T* object = nullptr) : object_(object) {}
  ScopedPtr(const ScopedPtr&) = delete;
  ScopedPtr& operator=(const ScopedPtr&) = delete;
  ~ScopedPtr() { delete object_; }

  // Fatal when empty.
  T* Get() const {
    KDASSERT(object_ != nullptr);
    return object_;
  }
  bool IsEmpty() const { return object_ == nullptr; }
  T& operator*() const { return *Get(); }
  T* operator->() const { return Get(); }

  // Deletes the old object unless it is the same pointer.
  void Reset(T* object) {
    if (object == object_) return;
    T* old = object_;
    object_ = object;
    delete old;
  }

 private:
  T* object_;
};
