// The storage-card library ("note_prj"): lists the cards in the device.
#pragma once

#include "wince_files.h"
#include "wince_types.h"

extern "C" {
// Each card's folder, as WIN32_FIND_DATAW with FILE_ATTRIBUTE_DIRECTORY |
// FILE_ATTRIBUTE_TEMPORARY; the search ends with FindClose. No card:
// INVALID_HANDLE_VALUE with ERROR_NO_MORE_FILES.
HANDLE FindFirstFlashCard(LPWIN32_FIND_DATAW data);
// The next card; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFlashCard(HANDLE search, LPWIN32_FIND_DATAW data);
}
