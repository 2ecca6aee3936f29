// The place cache holds every cell the phone met, without bound: the time of
// a look-up among 10000 cells (found at the end, at random places, and not
// found) and the memory the 10000 entries take.
#include <malloc.h>

#include <cstdio>
#include <memory>

#include "bench/bench.h"
#include "vusk/common/inc/locationserviceimpl.h"

namespace {

constexpr int kCells = 10000;

size_t HeapInUse() { return mallinfo2().uordblks; }

Location PlaceOf(int cell) {
  Location location;
  location.latitude = 51.5 + cell * 1e-4;
  location.longitude = -0.12;
  location.place_name1 = GString::Format("Area %d", cell);
  location.place_name2 = GString::FromUtf8("London");
  location.place_name3 = GString::FromUtf8("England");
  location.fix_time = GTime::FromMillisSinceEpoch(1262304000000);
  return location;
}

}  // namespace

int main() {
  size_t before = HeapInUse();
  std::unique_ptr<LocationPlaceCache> cache(new LocationPlaceCache);
  for (int cell = 0; cell < kCells; ++cell) cache->Put(LocationPlaceCache::Key(310, cell), PlaceOf(cell));
  size_t after = HeapInUse();
  if (after > before) {
    std::printf("%d cells: %zu bytes on the heap, %.1f bytes per cell\n", kCells, after - before,
                static_cast<double>(after - before) / kCells);
  } else {
    // A sanitizer's allocator keeps the heap out of mallinfo2.
    std::printf("%d cells: heap use not measurable in this build\n", kCells);
  }

  Location out;
  bench::Run("Get, the last cell", [&](long) { cache->Get(LocationPlaceCache::Key(310, kCells - 1), &out); });
  bench::Run("Get, cells in turn",
             [&](long i) { cache->Get(LocationPlaceCache::Key(310, static_cast<int>(i * 7919 % kCells)), &out); });
  bench::Run("Contains, an unknown cell", [&](long) { cache->Contains(LocationPlaceCache::Key(311, 1)); });
  bench::Run("Put, replacing the last cell",
             [&](long) { cache->Put(LocationPlaceCache::Key(310, kCells - 1), PlaceOf(kCells - 1)); });
  return 0;
}
