// COM basics of the device: class ids and the per-thread initialisation.
#pragma once

#include "wince_types.h"

typedef GUID CLSID;

// The device has the multithreaded model only.
#define COINIT_MULTITHREADED 0x0

extern "C" {
// Counted per thread: the first call of a thread answers S_OK, every further
// one S_FALSE; each successful call wants its CoUninitialize. reserved must
// be null and the model COINIT_MULTITHREADED (else E_INVALIDARG).
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
// Undoes one successful CoInitializeEx of the thread; without one it does
// nothing.
void CoUninitialize();
}
