// COM on the device: per-thread initialisation and creating the in-process
// classes of the platform modules.
#include <doctest/doctest.h>

#include "mlang.h"
#include "testing/test_device.h"
#include "wince_com.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {
// Drives CoCreateInstance through success, each refusal and a device whose profile switches the
// module off. Each case makes its own TestDevice, and a ComScope keeps the thread's initialisation
// count balanced, so one case leaves no count behind for the next. The made-up GUID serves both as
// an unregistered class and as an unsupported interface.
constexpr CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// COM initialised on the test's thread for its length.
struct ComScope {
  ComScope() { REQUIRE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  ~ComScope() { CoUninitialize(); }
};
}  // namespace

TEST_CASE("CoCreateInstance makes the multi-language object and its interfaces") {
  TestDevice device;
  ComScope com;
  void* object = nullptr;
  REQUIRE(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage, &object) == S_OK);
  auto* multi_language = static_cast<IMultiLanguage*>(object);
  void* link = nullptr;
  REQUIRE(multi_language->QueryInterface(IID_IMLangFontLink, &link) == S_OK);
  // Starts non-null, so the null check below proves that the failed query cleared it.
  void* unknown = reinterpret_cast<void*>(1);
  CHECK(multi_language->QueryInterface(kUnknownClass, &unknown) == E_NOINTERFACE);
  CHECK(unknown == nullptr);
  // Creation gave one reference and the query for link a second, so AddRef makes 3. Both
  // interfaces share one count: releasing through link takes it from 2 to 1.
  CHECK(multi_language->AddRef() == 3);
  CHECK(multi_language->Release() == 2);
  CHECK(static_cast<IMLangFontLink*>(link)->Release() == 1);
  CHECK(multi_language->Release() == 0);
}

TEST_CASE("CoCreateInstance failures") {
  TestDevice device;
  void* object = reinterpret_cast<void*>(1);
  // Must run before the ComScope below, while the thread's count is still 0.
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage, &object) ==
        CO_E_NOTINITIALIZED);
  CHECK(object == nullptr);
  ComScope com;
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage, nullptr) ==
        E_POINTER);
  CHECK(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object) ==
        REGDB_E_CLASSNOTREG);
  // 0x4 lacks the CLSCTX_INPROC_SERVER bit, so the call is refused before the table is searched.
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, 0x4, IID_IUnknown, &object) == REGDB_E_CLASSNOTREG);
  int outer = 0;
  // The fake outer object is only compared with null and never called.
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, reinterpret_cast<IUnknown*>(&outer), CLSCTX_INPROC_SERVER,
                         IID_IUnknown, &object) == CLASS_E_NOAGGREGATION);
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, kUnknownClass, &object) ==
        E_NOINTERFACE);
  CHECK(object == nullptr);
  // The armed error must come back translated to an HRESULT, not as the raw code.
  WinceFaultArm("CoCreateInstance", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object) ==
        E_OUTOFMEMORY);
}

TEST_CASE("a device without mlang has no multi-language class") {
  TestDevice device("module.mlang = 0\n");
  ComScope com;
  void* object = reinterpret_cast<void*>(1);
  CHECK(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER, IID_IMultiLanguage, &object) ==
        REGDB_E_CLASSNOTREG);
  CHECK(object == nullptr);
}
