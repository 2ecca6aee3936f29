// Inline bodies of GList and GListNode.
#pragma once

#include "common/base/public/logging.h"

// The list is a ring closed by the list object itself, which serves as the end position, so
// linking and unlinking need no case for an empty list. Null links mark a node that is in no list,
// and the destructor insists on them.
inline GListNode::~GListNode() {
  KDASSERT(next_ == nullptr);
  KDASSERT(prev_ == nullptr);
}

inline GList::GList() {
  next_ = this;
  prev_ = this;
}

inline GList::~GList() {
  KDASSERT(count_ == 0);
  // The list's own links point to itself and must be null before the node destructor checks them.
  next_ = nullptr;
  prev_ = nullptr;
}

inline void GList::PushBack(GListNode* node, GListNode* position) {
  KDASSERT(node != nullptr);
  KDASSERT(position != nullptr);
  KDASSERT(position->prev_ != nullptr);
  node->prev_ = position->prev_;
  node->next_ = position;
  position->prev_->next_ = node;
  position->prev_ = node;
  ++count_;
}

inline void GList::Remove(GListNode* node) {
  KDASSERT(node != nullptr);
  KDASSERT(node->next_ != nullptr);
  KDASSERT(node->prev_ != nullptr);
  KDASSERT(count_ > 0);
  node->prev_->next_ = node->next_;
  node->next_->prev_ = node->prev_;
  node->next_ = nullptr;
  node->prev_ = nullptr;
  --count_;
}

inline void GList::Clear() {
  while (next_ != this) {
    GListNode* node = next_;
    Remove(node);
    delete node;
  }
}
