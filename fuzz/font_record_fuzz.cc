// Fuzz target for the plug-in's font block. Oracle: a block is taken only
// when it holds exactly 108 bytes and its face ends with a NUL within the
// 50 units, and then it is those bytes unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vusk/winm/common/pluginprotocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  COPYDATASTRUCT block{kAppMsgFontData, static_cast<DWORD>(size), size == 0 ? nullptr : bytes.data()};
  FontRecord font{};
  bool taken = ReadFontRecord(&block, &font);
  bool terminated = false;
  if (size == sizeof(FontRecord)) {
    for (size_t i = 0; i + 1 < 100; i += 2) terminated = terminated || (data[i] == 0 && data[i + 1] == 0);
  }
  if (taken != terminated) __builtin_trap();
  if (taken && std::memcmp(&font, data, sizeof(FontRecord)) != 0) __builtin_trap();
  return 0;
}
