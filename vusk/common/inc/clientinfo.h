// What the client tells the server about itself, as the services read it:
// the platform, its languages, the distribution channel and its version.
#pragma once

#include "common/base/public/gstring.h"

class PrefStorage;

class ClientInfo {
 public:
  // Not owned; null takes it away. The search locale needs it.
  virtual void SetPrefStorage(PrefStorage* storage) = 0;
  // "WinMo".
  virtual GString GetPlatform() = 0;
  // The UI language code of the resource modules.
  virtual GString GetUiLanguage() = 0;
  // Language and country of the accepted terms, joined by "_"; "un_ZZ"
  // before they are accepted.
  virtual GString GetSearchLocale() = 0;
  // The "distribution_channel" value without its country placeholder.
  virtual GString GetDistributionChannel() = 0;
  // The product token ("kwx").
  virtual GString GetClientName() = 0;
  // The application version ("2.1.1880").
  virtual GString GetVersion() = 0;
  // The kind of this client's installable programs ("cab").
  virtual GString GetInstallKind() = 0;
  // The kinds of application this client can run, joined by ",".
  virtual GString GetCapabilities() = 0;
  // The domain the inventory is downloaded for, also the inventory's
  // provider name; empty on this client.
  virtual GString GetDownloadDomain() = 0;
  virtual GString GetUserAgent() = 0;
  virtual ~ClientInfo() = default;
};
