// The platform's services container.
#include "vusk/winm/common/winmservicesimpl.h"

#include "common/base/public/logging.h"
#include "common/base/public/makerhosts.h"
#include "vusk/common/inc/searchpluginsettings.h"

WinmServicesImpl::WinmServicesImpl(ServicesEnvironment* environment)
    : VuskServicesImpl(environment), prefs_(GetSearchPluginKey()) {
  // Before Init, so that the first inventory refresh and everything else
  // made there see the accepted country's search locale.
  environment->client()->SetPrefStorage(&prefs_);
  countries_.reset(new Countries(&ui_language_, &prefs_));
  location_keys_.reset(new WinmLocationEncryption(environment->http(), environment->clock(), environment->network(),
                                                  countries_.get(), environment->timers(), &registry_));
  voice_languages_.reset(new VoiceSearchLanguages(&prefs_, countries_.get()));
  Init();
  launch_.reset(new WinmLaunchService(GetInventoryService(), GetLocationService()));
}

WinmServicesImpl::~WinmServicesImpl() {
  // No key reply may reach the location service while it goes.
  location_keys_->CancelDownload();
  launch_.reset();
  Shutdown();
  GetEnvironment()->client()->SetPrefStorage(nullptr);
  voice_languages_.reset();
  location_keys_.reset();
  countries_.reset();
}

void WinmServicesImpl::NotImplemented() { KDASSERT(false, "not implemented"); }

GString WinmServicesImpl::BuiltInAppRequestUrl() {
  GString address = GString::FromUtf8("http://");
  address.Append(GString::FromWide(kAppRequestHost));
  address.AppendUtf8("/m/appreq/pocketquery");
  return address;
}

GString WinmServicesImpl::GetAppRequestUrl() {
  GString address;
  if (PrefStore(&prefs_).GetString(kPrefAppRequestUrl, &address) && !address.IsEmpty()) return address;
  return BuiltInAppRequestUrl();
}
