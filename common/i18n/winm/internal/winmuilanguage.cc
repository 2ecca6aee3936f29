// The UI language code from the system's locale and the "mlang" library.
#include "common/i18n/winm/public/winmuilanguage.h"

#include "mlang.h"

const char kDefaultUiLanguageCode[] = "en_US";

namespace {

const LCID kPortugueseLcid = 2070;
// "ll-cc" and its NUL.
const int kTagLength = 6;

typedef HRESULT (*LcidToRfc1766Function)(LCID, LPWSTR, int);

// Converts the locale into tag, which stays empty when the library or its
// function is missing or the conversion fails.
bool LcidToTag(LCID lcid, WCHAR (&tag)[kTagLength]) {
  tag[0] = 0;
  HMODULE mlang = LoadLibraryW(u"mlang");
  if (mlang == nullptr) return false;
  bool converted = false;
  if (auto convert = reinterpret_cast<LcidToRfc1766Function>(GetProcAddressW(mlang, u"LcidToRfc1766W"))) {
    converted = convert(lcid, tag, kTagLength) == S_OK;
  }
  FreeLibrary(mlang);
  tag[kTagLength - 1] = 0;
  return converted;
}

GString CodeOfTag(bool language_only, const GString& tag) {
  GString code = tag.Substring(0, tag.Length() < 2 ? tag.Length() : 2);
  if (!language_only && tag.Length() > 2) {
    code.AppendUtf8("_");
    code.Append(tag.Substring(3, tag.Length() < 5 ? tag.Length() : 5).ToUpper());
  }
  return code;
}

}  // namespace

GString LcidToLanguageCode(bool language_only, LCID lcid) {
  if (lcid == kPortugueseLcid && !language_only) return GString::FromUtf8("pt_PT");
  WCHAR tag[kTagLength];
  if (!LcidToTag(lcid, tag)) {
    GString fallback = GString::FromUtf8(kDefaultUiLanguageCode);
    return language_only ? fallback.Substring(0, 2) : fallback;
  }
  return CodeOfTag(language_only, GString::FromWide(tag));
}

GString GetSystemParameterString(UINT parameter) {
  WCHAR buffer[256] = {};
  SystemParametersInfoW(parameter, sizeof buffer, buffer, 0);
  buffer[255] = 0;
  return GString::FromWide(buffer);
}

GString GetSystemUiLanguageCode(bool language_only) {
  LCID lcid = GetUserDefaultLCID();
  if (GetSystemParameterString(SPI_GETPLATFORMTYPE).EqualsUtf8("SmartPhone")) lcid = GetUserDefaultUILanguage();
  return LcidToLanguageCode(language_only, lcid);
}
