// The multi-language library: locale ids and their language tags.
#include "mlang.h"

#include <cstddef>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

// Translates a locale id into its lower-case language tag by searching a fixed table, and writes
// the tag to the caller's buffer. The function is offered to run-time binding through an export
// table that a file-scope object registers during static initialisation. An id outside the table
// is an error; there is no fallback from a country's id to its neutral language.
struct LocaleTag {
  LCID locale;
  const char16_t* tag;
};

// Every tag fits the six-unit buffer that callers pass: a two-letter
// language, or a language, a dash and a two-letter country.
const LocaleTag kTags[] = {
    // Neutral ids: the language alone.
    {0x0001, u"ar"}, {0x0002, u"bg"}, {0x0003, u"ca"}, {0x0004, u"zh"}, {0x0005, u"cs"}, {0x0006, u"da"},
    {0x0007, u"de"}, {0x0008, u"el"}, {0x0009, u"en"}, {0x000a, u"es"}, {0x000b, u"fi"}, {0x000c, u"fr"},
    {0x000d, u"he"}, {0x000e, u"hu"}, {0x000f, u"is"}, {0x0010, u"it"}, {0x0011, u"ja"}, {0x0012, u"ko"},
    {0x0013, u"nl"}, {0x0014, u"no"}, {0x0015, u"pl"}, {0x0016, u"pt"}, {0x0018, u"ro"}, {0x0019, u"ru"},
    {0x001a, u"hr"}, {0x001b, u"sk"}, {0x001d, u"sv"}, {0x001e, u"th"}, {0x001f, u"tr"}, {0x0021, u"id"},
    {0x0022, u"uk"}, {0x0024, u"sl"}, {0x0025, u"et"}, {0x0026, u"lv"}, {0x0027, u"lt"}, {0x0029, u"fa"},
    {0x002a, u"vi"}, {0x0039, u"hi"}, {0x003e, u"ms"}, {0x0041, u"sw"}, {0x0063, u"ps"}, {0x0068, u"ha"},
    {0x0401, u"ar-sa"}, {0x0402, u"bg-bg"}, {0x0403, u"ca-es"}, {0x0404, u"zh-tw"}, {0x0405, u"cs-cz"},
    {0x0406, u"da-dk"}, {0x0407, u"de-de"}, {0x0408, u"el-gr"}, {0x0409, u"en-us"}, {0x040a, u"es-es"},
    {0x040b, u"fi-fi"}, {0x040c, u"fr-fr"}, {0x040d, u"he-il"}, {0x040e, u"hu-hu"}, {0x040f, u"is-is"},
    {0x0410, u"it-it"}, {0x0411, u"ja-jp"}, {0x0412, u"ko-kr"}, {0x0413, u"nl-nl"}, {0x0414, u"nb-no"},
    {0x0415, u"pl-pl"}, {0x0416, u"pt-br"}, {0x0418, u"ro-ro"}, {0x0419, u"ru-ru"}, {0x041a, u"hr-hr"},
    {0x041b, u"sk-sk"}, {0x041d, u"sv-se"}, {0x041e, u"th-th"}, {0x041f, u"tr-tr"}, {0x0421, u"id-id"},
    {0x0422, u"uk-ua"}, {0x0424, u"sl-si"}, {0x0425, u"et-ee"}, {0x0426, u"lv-lv"}, {0x0427, u"lt-lt"},
    {0x042a, u"vi-vn"}, {0x0439, u"hi-in"}, {0x043e, u"ms-my"}, {0x0441, u"sw-ke"}, {0x0463, u"ps-af"},
    {0x0468, u"ha-ng"}, {0x0804, u"zh-cn"}, {0x0807, u"de-ch"}, {0x0809, u"en-gb"}, {0x080a, u"es-mx"},
    {0x080c, u"fr-be"}, {0x0810, u"it-ch"}, {0x0813, u"nl-be"}, {0x0816, u"pt-pt"}, {0x083e, u"ms-bn"},
    {0x0c01, u"ar-eg"}, {0x0c04, u"zh-hk"}, {0x0c07, u"de-at"}, {0x0c09, u"en-au"}, {0x0c0a, u"es-es"},
    {0x0c0c, u"fr-ca"}, {0x1001, u"ar-ly"}, {0x1004, u"zh-sg"}, {0x1009, u"en-ca"}, {0x100a, u"es-gt"},
    {0x100c, u"fr-ch"}, {0x1404, u"zh-mo"}, {0x1409, u"en-nz"}, {0x140a, u"es-cr"}, {0x140c, u"fr-lu"},
    {0x1809, u"en-ie"}, {0x180a, u"es-pa"}, {0x1c09, u"en-za"}, {0x1c0a, u"es-do"}, {0x2001, u"ar-om"},
    {0x200a, u"es-ve"}, {0x240a, u"es-co"}, {0x241a, u"sr-rs"}, {0x280a, u"es-pe"}, {0x2c01, u"ar-jo"},
    {0x2c0a, u"es-ar"}, {0x3001, u"ar-lb"}, {0x300a, u"es-ec"}, {0x3401, u"ar-kw"}, {0x3409, u"en-ph"},
    {0x340a, u"es-cl"}, {0x3801, u"ar-ae"}, {0x380a, u"es-uy"}, {0x3c01, u"ar-bh"}, {0x3c0a, u"es-py"},
    {0x4001, u"ar-qa"}, {0x400a, u"es-bo"}, {0x440a, u"es-sv"}, {0x4809, u"en-sg"}, {0x480a, u"es-hn"},
    {0x4c0a, u"es-ni"}, {0x500a, u"es-pr"},
};

}  // namespace

// An injected fault returns E_FAIL just as an unknown locale does, but it also sets the last error
// and leaves the buffer untouched. Past the argument check, the buffer holds either the whole tag
// or an empty string.
extern "C" HRESULT LcidToRfc1766W(LCID locale, LPWSTR tag, int length) {
  if (DWORD e = WinceFaultHit("LcidToRfc1766W")) {
    SetLastError(e);
    return E_FAIL;
  }
  // A length of 0 must be refused here, because the next statement already writes one unit.
  if (tag == nullptr || length <= 0) return E_INVALIDARG;
  tag[0] = 0;
  // The table needs no sorting since the scan can reach its end. Two ids may share a tag, as
  // 0x040a and 0x0c0a both give "es-es", so a tag does not lead back to one id.
  for (const LocaleTag& t : kTags) {
    if (t.locale != locale) continue;
    int n = 0;
    while (t.tag[n] != 0) ++n;
    // The NUL needs room too: "en-us" has n = 5 and takes 6 units, so a length of 5 is refused and
    // the buffer stays empty rather than holding a cut tag.
    if (n + 1 > length) return E_INVALIDARG;
    // Running up to and including n copies the NUL as well.
    for (int i = 0; i <= n; ++i) tag[i] = t.tag[i];
    return S_OK;
  }
  return E_FAIL;
}

namespace {
const WinceExport kExports[] = {
    {"LcidToRfc1766W", 0, reinterpret_cast<void*>(&LcidToRfc1766W)},
};
// Objects of one file are initialised in the order of their definition, so kExports has to stay
// above g_register.
struct Register {
  Register() { WinceRegisterBuiltinModule("mlang", kExports, sizeof kExports / sizeof kExports[0]); }
} g_register;
}  // namespace
