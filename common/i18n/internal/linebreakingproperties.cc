// Line-break opportunities: the class table, unpacked once from the generated
// packed form, and the pair rules, applied in order.
#include "common/i18n/public/linebreakingproperties.h"

#include <atomic>

#include "common/base/public/logging.h"
#include "common/i18n/internal/linebreakpacking.h"
#include "common/i18n/internal/linebreaktable.h"

namespace {

// Decides whether a line may break between two UTF-16 units. CanBreak finds a class for each side
// and hands both to RulesAllowBreak, whose ordered tests give the answer. Classes come from a
// binary search over range starts, unpacked at the first lookup, and ClassOf then folds some of
// them. Calls share one atomic word that remembers the last after unit with its folded class.
struct UnpackedTable {
  uint16_t starts[kLineBreakRangeCount];
  uint8_t classes[kLineBreakRangeCount];
  int count;
};

UnpackedTable Unpack() {
  UnpackedTable table;
  table.count = UnpackLineBreakRanges(kPackedLineBreakTable, kPackedLineBreakTableSize, table.starts, table.classes,
                                      kLineBreakRangeCount);
  // TableClassOf relies on this: with the first range at 0, even the lowest unit has a range
  // starting at or below it.
  KDASSERT(table.count == kLineBreakRangeCount && table.starts[0] == 0, "line-break table");
  return table;
}

const UnpackedTable& Table() {
  static const UnpackedTable table = Unpack();
  return table;
}

// The unit and class of the last "after" unit: (unit << 8) | class. One word,
// so that a thread other than the UI thread reads a whole pair or none.
constexpr uint32_t kNoCachedClass = 0xFFFFFFFFu;
// The initial value shifted right by 8 is 0xFFFFFF, which no unit accepted by CanBreak equals, so
// the first call misses.
std::atomic<uint32_t> g_last_class{kNoCachedClass};

bool Is(LineBreakClass c, LineBreakClass a) { return c == a; }
template <typename... More>
bool Is(LineBreakClass c, LineBreakClass a, More... more) {
  return c == a || Is(c, more...);
}

// The rules, first match deciding; b is the class before the break, a after.
bool RulesAllowBreak(uint32_t before, LineBreakClass b, LineBreakClass a) {
  // Must precede the tests on a: CR before a space or another CR still breaks, and only CR LF
  // stays together.
  if (b == kLbCR) return a != kLbLF;
  if (Is(b, kLbLF, kLbBK, kLbNL)) return true;
  if (Is(a, kLbLF, kLbBK, kLbCR, kLbSP, kLbNL, kLbZW)) return false;
  if (b == kLbZW) return true;
  if (a == kLbWJ || b == kLbWJ || b == kLbGL || (a == kLbGL && b != kLbSP)) return false;
  if (Is(a, kLbEX, kLbCL, kLbIS, kLbSY)) return false;
  // Comes after the tests on a above, so a space followed by an exclamation mark (EX) still gives
  // no break.
  if (b == kLbSP) return true;
  if (b == kLbOP) return false;
  if (b == kLbQU && a == kLbOP) return false;
  if (b == kLbCL && a == kLbNS) return false;
  if (b == kLbB2 && a == kLbB2) return false;
  if (a == kLbQU || b == kLbQU) return false;
  if (a == kLbCB || b == kLbCB) return true;
  if (Is(a, kLbBA, kLbHY, kLbNS)) return false;
  if (b == kLbBB) return false;
  if (a == kLbIN && Is(b, kLbAL, kLbCM, kLbNU, kLbIN, kLbID)) return false;
  if (b == kLbID && a == kLbPO) return false;
  if (Is(b, kLbAL, kLbCM) && a == kLbNU) return false;
  if (b == kLbNU) {
    if (Is(a, kLbAL, kLbCM, kLbPO, kLbPR)) return false;
  } else {
    if (b == kLbPR && Is(a, kLbID, kLbAL, kLbCM)) return false;
    if (b == kLbPO && Is(a, kLbAL, kLbCM)) return false;
    if (b == kLbCL && Is(a, kLbPO, kLbPR)) return false;
  }
  if (Is(b, kLbPO, kLbPR) && Is(a, kLbOP, kLbNU)) return false;
  if (Is(b, kLbIS, kLbHY, kLbSY, kLbNU) && a == kLbNU) return false;
  if (b == kLbJL && Is(a, kLbJL, kLbJV, kLbH2, kLbH3)) return false;
  if ((Is(b, kLbJV, kLbH2) && Is(a, kLbJV, kLbJT)) || (Is(b, kLbJT, kLbH3) && a == kLbJT)) return false;
  if (Is(b, kLbJL, kLbJV, kLbJT, kLbH2, kLbH3) && Is(a, kLbIN, kLbPO)) return false;
  if (b == kLbPR) return !Is(a, kLbJL, kLbJV, kLbJT, kLbH2, kLbH3);
  if (b == kLbIS) return !Is(a, kLbAL, kLbCM);
  if (b == kLbCL) {
    // Closing marks share one class, so the unit itself decides: a letter may start a new line
    // after U+3001 or U+3002, but not after a closing parenthesis.
    if (Is(a, kLbAL, kLbCM)) return before == 0x3001 || before == 0x3002;
    return a != kLbNU;
  }
  if (b == kLbNU && a == kLbOP) return false;
  if (Is(b, kLbAL, kLbCM) && Is(a, kLbAL, kLbCM, kLbOP)) return false;
  // Pairs that no rule holds together break, such as two ideographs (ID, ID).
  return true;
}

}  // namespace

LineBreakClass LineBreakingProperties::TableClassOf(WCHAR unit) {
  const UnpackedTable& table = Table();
  // The last range starting at or below the unit; the first starts at 0.
  int low = 0;
  int high = table.count - 1;
  while (low < high) {
    // Rounds up so that low = middle always advances: with low 4 and high 5 this gives 5, where
    // rounding down would give 4 and loop forever.
    int middle = (low + high + 1) / 2;
    if (table.starts[middle] <= unit) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return static_cast<LineBreakClass>(table.classes[low]);
}

LineBreakClass LineBreakingProperties::ClassOf(WCHAR unit) {
  if (unit >= 0x3033 && unit <= 0x3035) return kLbIN;
  LineBreakClass c = TableClassOf(unit);
  if (Is(c, kLbAI, kLbSA, kLbSG, kLbXX)) return kLbAL;
  if (c == kLbCB) return kLbID;
  return c;
}

bool LineBreakingProperties::CanBreak(uint32_t before, uint32_t after) {
  // Also keeps before from matching the 0xFFFFFF of the empty cache, and the WCHAR casts from
  // cutting 0x10000 down to 0.
  if (before > 0xFFFF || after > 0xFFFF) {
    LogError("CanBreak err %x %x", before, after);
    return false;
  }
  // Relaxed order is enough: the word guards no other data, and a miss only costs a lookup.
  uint32_t cached = g_last_class.load(std::memory_order_relaxed);
  LineBreakClass b = cached >> 8 == before ? static_cast<LineBreakClass>(cached & 0xFF)
                                           : ClassOf(static_cast<WCHAR>(before));
  LineBreakClass a = ClassOf(static_cast<WCHAR>(after));
  // For the letter a (0x61, AL = 8) the word is 0x6108, and shifting right by 8 gives 0x61 back.
  g_last_class.store(after << 8 | a, std::memory_order_relaxed);
  return RulesAllowBreak(before, b, a);
}
