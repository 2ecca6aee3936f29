// COM basics of the device: class and interface ids, IUnknown, the
// per-thread initialisation and the creation of in-process objects.
#pragma once

#include <cstring>

#include "wince_types.h"

typedef GUID CLSID;
typedef GUID IID;
typedef const GUID& REFCLSID;
typedef const GUID& REFIID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// The device has the multithreaded model only.
#define COINIT_MULTITHREADED 0x0

#define CLSCTX_INPROC_SERVER 0x1

#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Every interface starts with these three slots. Objects end themselves when
// their last reference is released; nobody deletes them through an
// interface.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

extern "C" {
// Counted per thread: the first call of a thread answers S_OK, every further
// one S_FALSE; each successful call wants its CoUninitialize. reserved must
// be null and the model COINIT_MULTITHREADED (else E_INVALIDARG).
HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
// Undoes one successful CoInitializeEx of the thread; without one it does
// nothing.
void CoUninitialize();
// A new object of the class, answered as the interface. The classes are the
// in-process ones the device's platform modules serve (a class of a module
// the profile leaves out with "module.<name> = 0" is not there).
// CO_E_NOTINITIALIZED on a thread without CoInitializeEx, E_POINTER for a
// null object, CLASS_E_NOAGGREGATION for an outer object,
// REGDB_E_CLASSNOTREG for an unknown class or a context without
// CLSCTX_INPROC_SERVER, E_NOINTERFACE when the object lacks the interface.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object);
}
