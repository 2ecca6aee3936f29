// The keys that mask a position in a search address, with the check string
// and the identifier that go with them; all come from the maker's server.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"

class LocationKeyService {
 public:
  virtual ~LocationKeyService() = default;
  // Fetches new keys when they are used, expired or for another domain.
  virtual void RefreshIfNeeded() = 0;
  // True when there are no keys, they were handed out since they were
  // stored, or they belong to another country domain.
  virtual bool NeedsRefresh() = 0;
  // Reading a key counts as its use.
  virtual int32_t GetLatitudeKey() = 0;
  virtual int32_t GetLongitudeKey() = 0;
  virtual GString GetCheckString() = 0;
  // May be empty.
  virtual GString GetId() = 0;
};
