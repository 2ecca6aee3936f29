// The shell helper library.
#include "aygshell.h"

#include <string>

#include "wince_device.h"

extern "C" BOOL SHCloseApps(DWORD bytes_needed) {
  WinceJournal("reclaim", std::to_string(bytes_needed));
  return FALSE;
}
