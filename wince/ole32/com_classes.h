// The in-process classes that platform modules of the stand-in serve, for
// CoCreateInstance.
#pragma once

#include "wince_com.h"

// Makes a new object and answers it as the interface (one reference), or
// fails with E_NOINTERFACE or E_OUTOFMEMORY leaving *object null.
typedef HRESULT (*WinceComCreate)(REFIID iid, void** object);

// Registers a class of the built-in module (its name as LoadLibraryW finds
// it, "mlang"). Called by the module's static initialisation.
void WinceRegisterComClass(const CLSID& clsid, const char* module, WinceComCreate create);
