// COM initialisation, counted per thread, and the creation of the in-process
// classes that the stand-in's modules register.
#include <mutex>
#include <string>
#include <vector>

#include "wince/ole32/com_classes.h"
#include "wince_com.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {
// Keeps a per-thread count of successful CoInitializeEx calls and a process-wide table of class
// factories. Modules add entries through WinceRegisterComClass; CoCreateInstance then checks the
// thread's count and its arguments, finds the CLSID in the table and leaves the creation to the
// function registered for it.
thread_local int t_initialised = 0;

HRESULT HresultOfError(DWORD e) {
  // Other codes keep their low 16 bits: 5 becomes 0x80070005.
  return e == ERROR_NOT_ENOUGH_MEMORY || e == ERROR_OUTOFMEMORY ? E_OUTOFMEMORY
                                                                : static_cast<HRESULT>(0x80070000u | (e & 0xFFFF));
}

struct ComClass {
  CLSID clsid;
  std::string module;
  WinceComCreate create;
};

// Filled by the modules' static initialisation, in whatever order it runs.
struct ClassTable {
  std::mutex mutex;
  std::vector<ComClass> classes;
};
ClassTable& Classes() {
  // Built on first use, so registration works however early it runs, and never deleted, so it
  // outlives static destruction.
  static ClassTable* table = new ClassTable();
  return *table;
}

}  // namespace

void WinceRegisterComClass(const CLSID& clsid, const char* module, WinceComCreate create) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.classes.push_back(ComClass{clsid, module, create});
}

extern "C" HRESULT CoInitializeEx(LPVOID reserved, DWORD model) {
  if (DWORD e = WinceFaultHit("CoInitializeEx")) return HresultOfError(e);
  if (reserved != nullptr || model != COINIT_MULTITHREADED) return E_INVALIDARG;
  // S_FALSE is a success that counts too, so it also needs its own CoUninitialize.
  return t_initialised++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize() {
  if (t_initialised > 0) --t_initialised;
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (DWORD e = WinceFaultHit("CoCreateInstance")) return HresultOfError(e);
  if (t_initialised == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  WinceComCreate create = nullptr;
  std::string module;
  {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    // No break: if a CLSID is registered twice, the later entry wins. Copying the entry out lets
    // create run after the lock is released.
    for (const ComClass& c : table.classes) {
      if (IsEqualGUID(c.clsid, clsid)) {
        create = c.create;
        module = c.module;
      }
    }
  }
  if (create == nullptr || !WinceProfileBool("module." + module, true)) return REGDB_E_CLASSNOTREG;
  return create(iid, object);
}
