// The device's current position as the location service keeps it, and the
// one question that page addresses ask it.
#pragma once

#include "common/base/public/gstring.h"
#include "common/base/public/gtime.h"

// Degrees; a zero fix time means no fix.
struct Location {
  double latitude = 0;
  double longitude = 0;
  GString place_name1;
  GString place_name2;
  GString place_name3;
  GTime fix_time;
};

class LocationService {
 public:
  virtual ~LocationService() = default;
  // True, with the current position copied to out (may be null), while the
  // feature is on, a fix exists and the location keys need no refresh.
  virtual bool GetLocation(Location* out) = 0;
};
