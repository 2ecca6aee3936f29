// GList: an intrusive, circular, doubly linked list whose elements derive
// from GListNode. The list is its own sentinel: an empty list's first and
// last are the list itself.
#pragma once

#include <cstdint>

class GListNode {
 public:
  GListNode() = default;
  GListNode(const GListNode&) = delete;
  GListNode& operator=(const GListNode&) = delete;
  // A node must be unlinked when it is destroyed.
  virtual ~GListNode();

  GListNode* next() const { return next_; }
  GListNode* prev() const { return prev_; }
  bool IsLinked() const { return next_ != nullptr; }

 private:
  friend class GList;
  GListNode* next_ = nullptr;
  GListNode* prev_ = nullptr;
};

class GList : private GListNode {
 public:
  GList();
  // The list must be empty.
  ~GList() override;

  // Links node before position (end() to append) and counts it.
  void PushBack(GListNode* node, GListNode* position);
  void PushBack(GListNode* node) { PushBack(node, end()); }
  // Unlinks node, which must be in this list, without deleting it.
  void Remove(GListNode* node);
  // Unlinks every node from the front and deletes it.
  void Clear();

  // first() == end() when the list is empty.
  GListNode* first() const { return next_; }
  GListNode* last() const { return prev_; }
  GListNode* end() { return this; }
  const GListNode* end() const { return this; }
  int32_t count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

 private:
  int32_t count_ = 0;
};

#include "common/base/public/glist-inl.h"
