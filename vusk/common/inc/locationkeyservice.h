// The keys that mask the device's position in search addresses: each pair is
// fetched from the maker's server, is good for one use, and belongs to one
// country domain; and the reading of the server's JSON reply that holds them.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// Hears the end of every reply of the key server, whatever it held.
class LocationKeyListener {
 public:
  virtual void OnLocationKeyReply() = 0;

 protected:
  virtual ~LocationKeyListener() = default;
};

class LocationKeyService {
 public:
  virtual ~LocationKeyService() = default;
  // Fetches new keys when the stored ones were used, belong to another
  // domain, are missing or have expired.
  virtual void RefreshIfNeeded() = 0;
  // True while the stored keys must not mask a position: handed out since
  // they were stored, never stored, or stored for another domain.
  virtual bool NeedsRefresh() = 0;
  // Reading a key counts as its use; new keys follow a few seconds later.
  virtual int32_t GetLatitudeKey() = 0;
  virtual int32_t GetLongitudeKey() = 0;
  virtual GString GetCheckString() = 0;
  virtual GString GetId() = 0;
  // The listener must outlive the service.
  virtual void AddListener(LocationKeyListener* listener) = 0;
};

// What one reply of the key server holds.
struct LocationKeyReply {
  // Both keys were integers other than 0.
  bool has_keys = false;
  int32_t latitude_key = 0;
  int32_t longitude_key = 0;
  GString check_string;
  GString id;
};

// Reads a UTF-8 JSON body: "latkey" and "lonkey" integers, "cs" and
// "varnelkey" strings; a member of another type counts as absent. A body
// without an object at the top has no keys.
LocationKeyReply ReadLocationKeyReply(const GVector<uint8_t>& body);
