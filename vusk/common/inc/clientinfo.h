// What the client tells the server about itself. Only the texts that the
// services read are declared here.
#pragma once

#include "common/base/public/gstring.h"

class ClientInfo {
 public:
  virtual ~ClientInfo() = default;
  virtual GString GetPlatform() const = 0;
  // The UI language code of the resource modules.
  virtual GString GetUiLanguage() const = 0;
  virtual GString GetDistributionChannel() const = 0;
  virtual GString GetVersion() const = 0;
};
