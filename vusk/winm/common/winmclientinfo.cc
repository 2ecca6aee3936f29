// The client's description of itself, as the server and the inventory read it.
#include "vusk/winm/common/winmclientinfo.h"

#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/distributionchannel.h"
#include "vusk/common/inc/searchpluginsettings.h"

namespace {

// Answers the server's questions about this client from three sources: fixed texts, the version
// handed to the constructor, and values looked up at call time. The distribution channel and the
// accepted country are read from the registry on each call, so a change there shows at the next
// call on the same object. The search locale also needs the storage given through SetPrefStorage,
// and falls back to this text whenever a step of its lookup fails.
const char kUnknownSearchLocale[] = "un_ZZ";

}  // namespace

GString WinmClientInfo::GetPlatform() { return GString::FromUtf8("WinMo"); }

GString WinmClientInfo::GetUiLanguage() { return ui_language_.GetUiLanguage(); }

GString WinmClientInfo::GetSearchLocale() {
  if (storage_ == nullptr) return GString::FromUtf8(kUnknownSearchLocale);
  WinmRegistryEditor registry;
  GString code;
  if (!registry.ReadString(GetAcceptedTermsCountryValue(), &code)) return GString::FromUtf8(kUnknownSearchLocale);
  // The registry holds just the country code; its language comes from the table, so "DE" yields
  // "de_DE".
  Countries countries(&ui_language_, storage_);
  int row = countries.FindByCode(code);
  if (row < 0) return GString::FromUtf8(kUnknownSearchLocale);
  GString language = countries.GetLanguage(row);
  GString row_code = countries.GetCode(row);
  return GString::Format("%S_%S", &language, &row_code);
}

GString WinmClientInfo::GetDistributionChannel() {
  WinmRegistryEditor registry;
  return ::GetDistributionChannel(&registry);
}

GString WinmClientInfo::GetClientName() { return GString::FromUtf8("kwx"); }

GString WinmClientInfo::GetInstallKind() { return GString::FromUtf8("cab"); }

GString WinmClientInfo::GetCapabilities() {
  GString webapp = GString::FromUtf8("webapp");
  GString promo = GString::FromUtf8("onedaypromo");
  GString cab = GString::FromUtf8("cab");
  GString kelvo = GString::FromUtf8("kelvo");
  return GString::Format("%S,%S,%S,%S", &webapp, &promo, &cab, &kelvo);
}

GString WinmClientInfo::GetUserAgent() {
  GString platform = GetPlatform();
  // The UI language uses an underscore, while the user agent carries a hyphen: "en_US" becomes
  // "en-US".
  GString language = GString::ReplaceAll(GetUiLanguage(), GString::FromUtf8("_"), GString::FromUtf8("-"));
  return GString::Format("KWX/%S MSIE (gzip; %S; %S)", &version_, &platform, &language);
}
