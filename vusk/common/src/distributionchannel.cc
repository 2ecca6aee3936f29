// The distribution channel and its country placeholder.
#include "vusk/common/inc/distributionchannel.h"

#include "vusk/common/inc/searchpluginsettings.h"

namespace {

// Reads the stored channel text with every COUNTRY_CODE marker cut out or, given a country, writes
// the text back with the markers replaced by it. Once replaced, the markers are gone, so a later
// country finds nothing to change.
GString CountryPlaceholder() { return GString::FromUtf8("COUNTRY_CODE"); }

}  // namespace

GString GetDistributionChannel(RegistryEditor* registry) {
  GString channel;
  registry->ReadString(GetSearchPluginValue(kDistributionChannelValue), &channel);
  return GString::ReplaceAll(channel, CountryPlaceholder(), GString());
}

void SetDistributionChannelCountry(RegistryEditor* registry, const GString& country_code) {
  if (country_code.IsEmpty()) return;
  RegistryLocation location = GetSearchPluginValue(kDistributionChannelValue);
  GString channel;
  // A channel that cannot be read is left alone, so a missing value is not created.
  if (!registry->ReadString(location, &channel)) return;
  registry->WriteString(location, GString::ReplaceAll(channel, CountryPlaceholder(), country_code));
}
