// A table of objects behind handle values of one range, for the handle kinds
// that keep a table of their own (the non-kernel handles, GDI objects).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

template <class Object>
class WinceObjectTable {
 public:
  // Values step by 4 from first; at most count of them are ever handed out.
  WinceObjectTable(uintptr_t first, uintptr_t count) : first_(first), count_(count) {}

  // A new value, never reused; 0 once count values were handed out.
  uintptr_t Add(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ >= count_) return 0;
    uintptr_t key = first_ + 4 * next_++;
    objects_[key] = std::move(object);
    return key;
  }
  // The object of a live value, or null.
  std::shared_ptr<Object> Find(uintptr_t key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
  }
  // False when the value is not live. The object is let go outside the lock,
  // so that its destructor may use the table.
  bool Remove(uintptr_t key) {
    std::shared_ptr<Object> object;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(key);
    if (it == objects_.end()) return false;
    object = std::move(it->second);
    objects_.erase(it);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<uintptr_t, std::shared_ptr<Object>> objects_;
  const uintptr_t first_;
  const uintptr_t count_;
  uintptr_t next_ = 0;
};
