// Fuzz target for the reader of the device's window stack (a file every
// process of the device rewrites): any bytes parse without harm, and what is
// parsed, written again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wince/coredll/window_stack.h"

namespace {

bool Same(const WinceStackedWindow& a, const WinceStackedWindow& b) {
  return a.handle == b.handle && a.process.pid == b.process.pid && a.process.start == b.process.start &&
         a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
         a.rect.bottom == b.rect.bottom && a.visible == b.visible && a.topmost == b.topmost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<WinceStackedWindow> parsed = WinceParseStack(text);
  std::vector<WinceStackedWindow> again = WinceParseStack(WinceFormatStack(parsed));
  if (again.size() != parsed.size()) __builtin_trap();
  for (size_t i = 0; i < parsed.size(); ++i) {
    if (!Same(parsed[i], again[i])) __builtin_trap();
  }
  return 0;
}
