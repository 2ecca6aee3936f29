// The widget layer over the native controls and the screen rules its sizes
// follow.
#pragma once

#include <cstdint>

// The height of the desktop's menu bar (the one SHFindMenuBar finds for the
// desktop window); 20 when the desktop has none.
int32_t GetMenuBarHeight();
