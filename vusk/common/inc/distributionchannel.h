// The distribution channel the installer stored (SearchPlugin value
// "distribution_channel"), in which the placeholder "COUNTRY_CODE" stands
// for the country accepted with the terms.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmregistryeditor.h"

// The stored channel without its placeholders; empty when there is none.
GString GetDistributionChannel(RegistryEditor* registry);
// Stores the channel with every placeholder replaced by the country code;
// nothing happens for an empty code or when no channel is stored.
void SetDistributionChannelCountry(RegistryEditor* registry, const GString& country_code);
