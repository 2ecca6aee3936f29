// The multi-language library: locale ids and their language tags.
#include "mlang.h"

#include <cstddef>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

struct LocaleTag {
  LCID locale;
  const char16_t* tag;
};

const LocaleTag kTags[] = {
    {0x0401, u"ar-sa"}, {0x0402, u"bg-bg"}, {0x0403, u"ca-es"}, {0x0404, u"zh-tw"}, {0x0405, u"cs-cz"},
    {0x0406, u"da-dk"}, {0x0407, u"de-de"}, {0x0408, u"el-gr"}, {0x0409, u"en-us"}, {0x040a, u"es-es"},
    {0x040b, u"fi-fi"}, {0x040c, u"fr-fr"}, {0x040d, u"he-il"}, {0x040e, u"hu-hu"}, {0x0410, u"it-it"},
    {0x0411, u"ja-jp"}, {0x0412, u"ko-kr"}, {0x0413, u"nl-nl"}, {0x0414, u"nb-no"}, {0x0415, u"pl-pl"},
    {0x0416, u"pt-br"}, {0x0418, u"ro-ro"}, {0x0419, u"ru-ru"}, {0x041a, u"hr-hr"}, {0x041b, u"sk-sk"},
    {0x041d, u"sv-se"}, {0x041e, u"th-th"}, {0x041f, u"tr-tr"}, {0x0421, u"id-id"}, {0x0422, u"uk-ua"},
    {0x042a, u"vi-vn"}, {0x0439, u"hi-in"}, {0x043e, u"ms-my"}, {0x0804, u"zh-cn"}, {0x0807, u"de-ch"},
    {0x0809, u"en-gb"}, {0x080a, u"es-mx"}, {0x080c, u"fr-be"}, {0x0810, u"it-ch"}, {0x0813, u"nl-be"},
    {0x0816, u"pt-pt"}, {0x0c04, u"zh-hk"}, {0x0c07, u"de-at"}, {0x0c09, u"en-au"}, {0x0c0a, u"es-es"},
    {0x0c0c, u"fr-ca"}, {0x1004, u"zh-sg"}, {0x1009, u"en-ca"}, {0x100c, u"fr-ch"}, {0x1404, u"zh-mo"},
    {0x1409, u"en-nz"}, {0x1809, u"en-ie"}, {0x1c09, u"en-za"}, {0x4809, u"en-sg"},
};

}  // namespace

extern "C" HRESULT LcidToRfc1766W(LCID locale, LPWSTR tag, int length) {
  if (DWORD e = WinceFaultHit("LcidToRfc1766W")) {
    SetLastError(e);
    return E_FAIL;
  }
  if (tag == nullptr || length <= 0) return E_INVALIDARG;
  tag[0] = 0;
  for (const LocaleTag& t : kTags) {
    if (t.locale != locale) continue;
    int n = 0;
    while (t.tag[n] != 0) ++n;
    if (n + 1 > length) return E_INVALIDARG;
    for (int i = 0; i <= n; ++i) tag[i] = t.tag[i];
    return S_OK;
  }
  return E_FAIL;
}

namespace {
const WinceExport kExports[] = {
    {"LcidToRfc1766W", 0, reinterpret_cast<void*>(&LcidToRfc1766W)},
};
struct Register {
  Register() { WinceRegisterBuiltinModule("mlang", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
