// Launching for the services' callers.
#include "vusk/winm/common/winmlaunchservice.h"

#include "common/base/public/logging.h"
#include "common/base/public/makerhosts.h"
#include "common/net/http/winm/public/urlencode.h"
#include "vusk/winm/common/winmtools.h"

namespace {

// The maps pages live on the maker's international web host.
const char kMapsDomainSuffix[] = "com";

int32_t Result(bool succeeded) { return succeeded ? kLaunchSucceeded : kLaunchFailed; }

// Both unsupported calls end here: a warning in the log, then the same failure code that a failed
// launch gives.
int32_t NotNeeded() {
  LogWarningIfEnabled("Not implemented (and not needed on WinMo)");
  return kLaunchFailed;
}

}  // namespace

int32_t WinmLaunchService::FirstUnsupported() { return NotNeeded(); }

int32_t WinmLaunchService::SecondUnsupported() { return NotNeeded(); }

int32_t WinmLaunchService::OpenUrl(const GString& address) { return Result(LaunchBrowser(address)); }

int32_t WinmLaunchService::LaunchApp(const GString& launch_spec) {
  return Result(LaunchNativeApp(launch_spec, GString()));
}

// For 51.5 and -0.125 the position becomes "51.50000,-0.12500", latitude first. The result starts
// with a space and keeps the address in quotes, as one argument after -URL.
GString WinmLaunchService::BusinessSearchParameters(const GString& query, double latitude, double longitude) {
  GString latitude_text = FormatFixedPoint(latitude);
  GString longitude_text = FormatFixedPoint(longitude);
  GString position = GString::Format("%S,%S", &latitude_text, &longitude_text);
  GVector<uint8_t> query_bytes;
  query.ToUtf8(&query_bytes);
  // Encoding works on UTF-8 bytes and keeps the query inside its own q parameter: "a&b" becomes
  // "a%26b", where a bare & would start a new parameter.
  GString encoded = UrlEncode(query_bytes);
  GString host = GString::ReplaceAll(GString::FromWide(kMakerWebHostPattern), GString::FromUtf8("%S"),
                                     GString::FromUtf8(kMapsDomainSuffix));
  return GString::Format(" -URL \"http://%S/vrt/x?action=BUSI&q=%S&a=@latlon:%S\"", &host, &encoded, &position);
}

// The checks run from cheap to specific: listed, installed, located. The install state is asked
// only for an id the inventory has listed, and the position only once there is a program to
// receive it.
int32_t WinmLaunchService::SearchBusiness(const GString& query) {
  GString maps = GString::FromUtf8(kMapsAppId);
  GVector<GString> ids;
  inventory_->GetVisibleIds(&ids);
  bool listed = StringVectorContains(ids, maps, &GString::Equals);
  if (!listed) {
    KDEXPECT(listed);
    return kLaunchFailed;
  }
  int32_t state = inventory_->GetInstallState(maps);
  // An upgradable copy is an installed one with a newer version on offer, so it can be started.
  bool installed = state == kInstallStateInstalled || state == kInstallStateUpgradable;
  if (!installed) {
    KDEXPECT(installed);
    return kLaunchFailed;
  }
  Location location;
  bool located = location_->GetLocation(&location);
  if (!located) {
    KDEXPECT(located);
    return kLaunchFailed;
  }
  GString parameters = BusinessSearchParameters(query, location.latitude, location.longitude);
  // The inventory's platform id serves as the launch spec, the same form of text that LaunchApp
  // takes.
  return Result(LaunchNativeApp(inventory_->GetPlatformId(maps), parameters));
}
