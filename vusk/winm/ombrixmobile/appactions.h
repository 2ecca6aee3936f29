// AppActions: what the UI asks of the application when the user searches,
// picks a suggestion or changes a setting.
#pragma once

#include "common/base/public/gstring.h"
#include "vusk/common/inc/suggestservice.h"

class AppActions {
 public:
  // The selected suggestion, else the typed query.
  virtual void SearchCurrent() = 0;
  virtual void OnSuggestionChosen(const Suggestion& suggestion) = 0;
  virtual void DoSearch(const GString& text) = 0;
  virtual void OpenHomePage() = 0;
  virtual void OpenUpdatePage() = 0;
  virtual GString GetCountryDomain() = 0;
  // The hosted domain whose applications are shown; empty when none is.
  virtual GString GetAppsDomain() = 0;
  virtual void RefreshInventory(bool force) = 0;
  virtual void ApplySettings(const GString& domain, bool use_hosted_domain, bool history_on, bool location_on) = 0;
  virtual void ClearHistory() = 0;
  virtual ~AppActions();
};
