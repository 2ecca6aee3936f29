// WinmClientInfo: what this client tells the server about itself: platform,
// version, languages, distribution channel, capabilities, user agent.
#pragma once

#include "vusk/common/inc/clientinfo.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/winm/common/winmuilanguageprovider.h"

class WinmClientInfo : public ClientInfo {
 public:
  // version: the application version text ("2.1.1880").
  explicit WinmClientInfo(const GString& version) : version_(version) {}
  WinmClientInfo(const WinmClientInfo&) = delete;
  WinmClientInfo& operator=(const WinmClientInfo&) = delete;

  void SetPrefStorage(PrefStorage* storage) override { storage_ = storage; }
  GString GetPlatform() override;
  GString GetUiLanguage() override;
  // "un_ZZ" without storage or while the accepted-terms country is not one
  // of the table.
  GString GetSearchLocale() override;
  GString GetDistributionChannel() override;
  GString GetClientName() override;
  GString GetVersion() override { return version_; }
  GString GetInstallKind() override;
  GString GetCapabilities() override;
  GString GetDownloadDomain() override { return GString(); }
  // "KWX/<version> MSIE (gzip; <platform>; <UI language with '-'>)".
  GString GetUserAgent() override;

 private:
  WinmUiLanguageProvider ui_language_;
  PrefStorage* storage_ = nullptr;
  GString version_;
};
