// Capacities of HashMap tables.
#include "common/base/public/hashmap.h"

namespace {

// Chooses a table's slot count by walking an ascending list and taking the first entry above the
// request.
const uint32_t kCapacities[] = {
    11,     17,     29,     47,     59,     71,     89,     107,    131,    163,    197,    239,
    293,    353,    431,    521,    631,    761,    919,    1103,   1327,   1597,   1931,   2333,
    2801,   3371,   4049,   4861,   5839,   7013,   8419,   10103,  12143,  14591,  17519,  21023,
    25229,  30293,  36353,  43627,  52361,  62851,  75431,  90523,  108631, 130363, 156437, 187751,
    225307, 270371, 324449, 389357, 467237, 560689, 672827, 807403, 968897, 3471899};

}  // namespace

uint32_t HashMapCapacityFor(uint32_t n) {
  for (uint32_t prime : kCapacities) {
    // The comparison is strict, so a request of 11 gives 17, not 11.
    if (prime > n) return prime;
  }
  // Reached for requests of 3471899 or more.
  KDASSERT(false, "hash map capacity beyond the table");
  return 0;
}
