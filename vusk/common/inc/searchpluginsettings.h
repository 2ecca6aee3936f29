// The settings key HKEY_LOCAL_MACHINE "SOFTWARE\Ombrix\SearchPlugin", which
// holds the preferences ("pref%d") and, beside them, the named values that
// the parts of the system read and write through the registry operations.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmregistryeditor.h"

// The key itself (no value name).
RegistryLocation GetSearchPluginKey();
// A named value of the key.
RegistryLocation GetSearchPluginValue(const char* name);
RegistryLocation GetSearchPluginValue(const GString& name);
RegistryLocation GetAcceptedTermsCountryValue();

// The named values of the settings key.
extern const char kAcceptedTermsCountryValue[];
extern const char kLicenceAcceptedValue[];
extern const char kActivationSentValue[];
extern const char kApplicationInitializingValue[];
extern const char kInstallOntoHomescreenValue[];
extern const char kUninstallOnlyPluginValue[];
extern const char kTosFlowProgressValue[];
extern const char kNextUserNotificationValue[];
extern const char kApplicationOrderValue[];
extern const char kInventoryContainsNewItemsValue[];
extern const char kLastUpdateCheckValue[];
extern const char kUpgradeBeforeValue[];
extern const char kUpdateNotificationValue[];
extern const char kResponseMessageValue[];
extern const char kResponseUrlValue[];
extern const char kTvkValue[];
extern const char kDistributionChannelValue[];
extern const char kDllLoadedValue[];
extern const char kPreviewNextLayoutValue[];
extern const char kQueryValue[];
extern const char kInstallerActiveValue[];
extern const char kSmartphoneInstallValue[];
extern const char kLicenceShownValue[];
extern const char kPreventLaunchOnInstallValue[];
