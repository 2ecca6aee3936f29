// The packed class table: one entry per range, a first byte saying how its
// delta (the distance from the previous range's start) and class are stored,
// or a repeat of the entries just before it.
#include "common/i18n/internal/linebreakpacking.h"

const char* const kLineBreakClassNames[kLineBreakClassCount] = {
    "CM", "BA", "LF", "BK", "CR", "SP", "EX", "QU", "AL", "PR", "PO", "OP", "CL", "IS", "HY", "SY", "NU", "NL",
    "GL", "AI", "BB", "SA", "JL", "JV", "JT", "NS", "ZW", "B2", "IN", "WJ", "ID", "H2", "H3", "SG", "XX", "CB",
};

namespace {

constexpr int kMaxRepeat = kPackedValueMask;

// The bytes one entry takes on its own.
int EntryBytes(uint32_t delta) {
  if (delta == 1 || delta == 2) return 1;
  int bytes = 2;
  for (uint32_t rest = delta >> 7; rest != 0; rest >>= 7) ++bytes;
  return bytes;
}

uint32_t DeltaAt(const uint16_t* starts, int i) {
  return i == 0 ? starts[0] : static_cast<uint32_t>(starts[i] - starts[i - 1]);
}

bool SameEntries(const uint16_t* starts, const uint8_t* classes, int a, int b, int n) {
  for (int k = 0; k < n; ++k) {
    if (DeltaAt(starts, a + k) != DeltaAt(starts, b + k) || classes[a + k] != classes[b + k]) return false;
  }
  return true;
}

// The repeat at entry i that saves the most bytes over writing the entries
// out; 0 when none saves any.
int BestRepeat(const uint16_t* starts, const uint8_t* classes, int i, int count) {
  int best = 0;
  int best_saving = 0;
  int cost = 0;
  for (int n = 1; n <= kMaxRepeat && n <= i && i + n <= count; ++n) {
    cost += EntryBytes(DeltaAt(starts, i + n - 1));
    if (cost - 1 > best_saving && SameEntries(starts, classes, i - n, i, n)) {
      best = n;
      best_saving = cost - 1;
    }
  }
  return best;
}

}  // namespace

int PackLineBreakRanges(const uint16_t* starts, const uint8_t* classes, int count, uint8_t* out, int capacity) {
  if (count <= 0 || starts[0] != 0) return -1;
  for (int i = 0; i < count; ++i) {
    if (classes[i] >= kLineBreakClassCount || (i > 0 && starts[i] <= starts[i - 1])) return -1;
  }
  int written = 0;
  auto put = [&](uint8_t byte) {
    if (written >= capacity) return false;
    out[written++] = byte;
    return true;
  };
  for (int i = 0; i < count;) {
    if (int n = BestRepeat(starts, classes, i, count)) {
      if (!put(static_cast<uint8_t>(kPackedRepeat | n))) return -1;
      i += n;
      continue;
    }
    uint32_t delta = DeltaAt(starts, i);
    if (delta == 1 || delta == 2) {
      if (!put(static_cast<uint8_t>((delta == 1 ? kPackedDelta1 : kPackedDelta2) | classes[i]))) return -1;
    } else {
      if (!put(static_cast<uint8_t>(kPackedVarint | classes[i]))) return -1;
      do {
        uint8_t group = delta & 0x7F;
        delta >>= 7;
        if (!put(static_cast<uint8_t>(delta != 0 ? group | 0x80 : group))) return -1;
      } while (delta != 0);
    }
    ++i;
  }
  return written;
}

int UnpackLineBreakRanges(const uint8_t* packed, int size, uint16_t* starts, uint8_t* classes, int capacity) {
  int count = 0;
  // starts holds the deltas until every entry is read: repeats copy deltas.
  for (int at = 0; at < size;) {
    uint8_t first = packed[at++];
    uint8_t value = first & kPackedValueMask;
    uint8_t kind = first & kPackedKindMask;
    if (kind == kPackedRepeat) {
      if (value > count || count + value > capacity) return -1;
      for (int k = 0; k < value; ++k) {
        starts[count + k] = starts[count - value + k];
        classes[count + k] = classes[count - value + k];
      }
      count += value;
      continue;
    }
    if (value >= kLineBreakClassCount || count >= capacity) return -1;
    uint32_t delta = kind == kPackedDelta1 ? 1 : 2;
    if (kind == kPackedVarint) {
      delta = 0;
      int shift = 0;
      uint8_t byte = 0;
      do {
        if (at >= size) return -1;
        byte = packed[at++];
        if (shift < 32) delta |= static_cast<uint32_t>(byte & 0x7F) << shift;
        shift += 7;
      } while ((byte & 0x80) != 0);
    }
    starts[count] = static_cast<uint16_t>(delta);
    classes[count] = value;
    ++count;
  }
  uint16_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum = static_cast<uint16_t>(sum + starts[i]);
    starts[i] = sum;
  }
  return count;
}
