// What the module table offers the stand-in's other module code.
#pragma once

#include "wince/coredll/resource_table.h"
#include "wince_types.h"

// The resources of a loaded module (null: the program), valid while the
// module stays loaded; null, with ERROR_INVALID_HANDLE set, for a handle that
// names no module.
const ResourceTable* WinceModuleResources(HMODULE module);
