// "My Location": the current fix with its place names, and the listeners
// that hear how finding it goes. UI thread only.
#pragma once

#include "common/base/public/gstring.h"
#include "common/base/public/gtime.h"

// A fix in degrees with three place names: 1 the area chosen by its size,
// 2 the feature of kind 10, 3 the feature of kind 2. The time is zero while
// there is no fix.
struct Location {
  double latitude = 0;
  double longitude = 0;
  GString place_name1;
  GString place_name2;
  GString place_name3;
  GTime fix_time;

  bool HasFix() const { return fix_time.ToMillisSinceEpoch() != 0; }
  void ClearPlaceNames() {
    place_name1 = GString();
    place_name2 = GString();
    place_name3 = GString();
  }
  // Back to a fresh Location: all zero, no names.
  void Clear() { *this = Location(); }
};

enum LocationStatus {
  kLocationStatusOff = 0,
  kLocationStatusOn = 1,
  kLocationStatusReadingSources = 2,
  kLocationStatusAskingPosition = 3,
  kLocationStatusAskingPlaces = 4,
  kLocationStatusIdle = 5,
};

enum LocationUnavailableReason {
  kLocationNewKeys = 0,
  kLocationFixExpired = 2,
  kLocationAttemptFailed = 3,
};

class LocationListener {
 public:
  virtual ~LocationListener();
  virtual void OnLocationStatus(int status) = 0;
  virtual void OnLocationChanged() = 0;
  virtual void OnLocationUnavailable(int reason) = 0;
};

class LocationService {
 public:
  virtual ~LocationService();
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() = 0;
  // True, with the fix copied to out (which may be null), while enabled, with
  // a fix, and with position keys ready to use.
  virtual bool GetLocation(Location* out) = 0;
  // Not owned. Adding a listener twice, or removing an absent one, is fatal.
  virtual void AddListener(LocationListener* listener) = 0;
  virtual void RemoveListener(LocationListener* listener) = 0;
};
