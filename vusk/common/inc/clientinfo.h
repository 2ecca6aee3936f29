// What the client tells the server about itself, as the services read it:
// the platform, its languages, the distribution channel and its version.
#pragma once

#include "common/base/public/gstring.h"

class ClientInfo {
 public:
  virtual ~ClientInfo() = default;
  // "WinMo".
  virtual GString GetPlatform() = 0;
  // The UI language code of the resource modules.
  virtual GString GetUiLanguage() = 0;
  // Language and country of the accepted terms, joined by "_"; "un_ZZ"
  // before they are accepted.
  virtual GString GetSearchLocale() = 0;
  // The "distribution_channel" value without its country placeholder.
  virtual GString GetDistributionChannel() = 0;
  // The application version ("2.1.1880").
  virtual GString GetVersion() = 0;
  // The kinds of application this client can run, joined by ",".
  virtual GString GetCapabilities() = 0;
  // The domain the inventory is downloaded for; empty on this client.
  virtual GString GetDownloadDomain() = 0;
};
