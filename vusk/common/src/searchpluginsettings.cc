// Locators of the settings key and its named values.
#include "vusk/common/inc/searchpluginsettings.h"

// Builds registry locations for settings that share one machine-wide key. The value names are held
// as constants; a caller passes one to GetSearchPluginValue, which starts from the key's location
// and fills in the value name. None of the functions opens or reads the registry: they return a
// RegistryLocation by value, for the caller to hand to whatever reads or writes it.
const char kAcceptedTermsCountryValue[] = "accepted_terms_country";
const char kLicenceAcceptedValue[] = "licence_accepted";
const char kActivationSentValue[] = "activation_sent";
const char kApplicationInitializingValue[] = "application_initializing";
const char kInstallOntoHomescreenValue[] = "install_onto_homescreen";
const char kUninstallOnlyPluginValue[] = "uninstall_only_plugin";
const char kTosFlowProgressValue[] = "tos_flow_progress";
const char kNextUserNotificationValue[] = "next_user_notification";
const char kApplicationOrderValue[] = "application_order";
const char kInventoryContainsNewItemsValue[] = "inventory_contains_new_items";
const char kLastUpdateCheckValue[] = "last_update_check";
const char kUpgradeBeforeValue[] = "upgrade_before";
const char kUpdateNotificationValue[] = "update_notification";
const char kResponseMessageValue[] = "response_message";
const char kResponseUrlValue[] = "response_url";
const char kTvkValue[] = "tvk";
const char kDistributionChannelValue[] = "distribution_channel";
const char kDllLoadedValue[] = "dll_loaded";
const char kPreviewNextLayoutValue[] = "preview_next_layout";
const char kQueryValue[] = "query";
const char kInstallerActiveValue[] = "installer_active";
const char kSmartphoneInstallValue[] = "smartphone_install";
const char kLicenceShownValue[] = "licence_shown";
const char kPreventLaunchOnInstallValue[] = "prevent_launch_on_install";

RegistryLocation GetSearchPluginKey() {
  GString subkey = GString::FromUtf8("SearchPlugin");
  // The format takes the address of a GString for %S, so the subkey needs to be a named local. The
  // resulting path is SOFTWARE\Ombrix\SearchPlugin.
  return RegistryLocation(HKEY_LOCAL_MACHINE, GString::Format("SOFTWARE\\Ombrix\\%S", &subkey));
}

RegistryLocation GetSearchPluginValue(const GString& name) {
  // Only the value name changes on this copy; root and path stay those of the key.
  RegistryLocation location = GetSearchPluginKey();
  location.value_name = name;
  return location;
}

RegistryLocation GetSearchPluginValue(const char* name) { return GetSearchPluginValue(GString::FromUtf8(name)); }

RegistryLocation GetAcceptedTermsCountryValue() { return GetSearchPluginValue(kAcceptedTermsCountryValue); }
