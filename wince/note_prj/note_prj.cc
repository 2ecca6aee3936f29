// The storage-card library: the cards the device profile lists.
#include "note_prj.h"

#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/files_internal.h"
#include "wince/coredll/paths.h"
#include "wince_device.h"
#include "wince_errors.h"

// Lists the device profile's storage cards as a find-first, find-next search. The first call
// collects the find data of all cards and starts a search over that finished list, which the
// second call steps through. Both are also exported by name from the built-in module.
extern "C" HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW data) {
  DWORD e = WinceFaultHit("FindFirstFlashCard");
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAW> cards;
  for (const std::string& card : WinceStorageCards()) {
    WIN32_FIND_DATAW card_data;
    // A card whose folder data cannot be had is left out. If none remains, the search fails with
    // ERROR_NO_MORE_FILES.
    if (WinceFindDataOf(WinceDeviceRoot() + "/" + card, WinceToUtf16(card), &card_data)) cards.push_back(card_data);
  }
  return WinceStartSearch(std::move(cards), data, ERROR_NO_MORE_FILES);
}

extern "C" BOOL FindNextFlashCard(HANDLE search, LPWIN32_FIND_DATAW data) {
  return WinceContinueSearch("FindNextFlashCard", search, data);
}

namespace {
const WinceExport kExports[] = {
    {"FindFirstFlashCard", 0, reinterpret_cast<void*>(&FindFirstFlashCard)},
    {"FindNextFlashCard", 0, reinterpret_cast<void*>(&FindNextFlashCard)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("note_prj", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
