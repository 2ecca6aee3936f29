// The icon store as the inventory reaches it: icons kept by their address.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

class AsyncRequest;

class IconStore {
 public:
  virtual bool HasIcon(const GString& key) = 0;
  // The icon's bytes (copied) are kept under key, its address. The request
  // answered ends once they are stored; the caller starts it, and it deletes
  // itself after reporting or when cancelled.
  virtual AsyncRequest* StoreIcon(const GString& key, const GVector<uint8_t>& bytes) = 0;
  // Not supported by the store: fatal when called.
  virtual void FirstUnsupported() = 0;
  virtual void SecondUnsupported() = 0;
  virtual void ThirdUnsupported() = 0;
  // Writes the icons stored since the last save, if any.
  virtual void SaveIfDirty() = 0;
  virtual bool IsLargeScreen() = 0;
  virtual ~IconStore() = default;
};
