// Sizing of GHashMap tables.
#include "common/base/public/ghashmap.h"

#include "common/base/public/logging.h"

namespace {

// Picks an odd bucket count, from the listed primes where one is large enough, whose entry limit
// covers the entries asked for.
const uint16_t kTableSizes[] = {11,  23,  37,  47,  59,  71,  83,   97,   107,  127,  149,  167,  191,  211,
                                233, 257, 283, 313, 347, 383, 431,  479,  541,  599,  659,  727,  809,  907,
                                1009, 1117, 1229, 1361, 1499, 1657, 1823, 2011, 2213, 2437, 2683, 2953, 3251, 3581};

}  // namespace

int GHashMapEntryLimit(int size) { return (size + 1) * 4 / 5 - 1; }

int GHashMapTableSizeFor(int n) {
  // For n = 9, b is 48 / 4 = 12 and the first prime reaching it is 23.
  int b = (5 * n + 3) / 4;
  int size = b | 1;
  if (b <= 65535) {
    for (uint16_t prime : kTableSizes) {
      if (prime >= b) {
        size = prime;
        break;
      }
    }
  }
  KDEXPECT(GHashMapEntryLimit(size) >= n);
  return size;
}
