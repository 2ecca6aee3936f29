// The domain suffix of the country whose terms were accepted, which every
// page address and the location keys are for.
#pragma once

#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/countries.h"

// The SearchPlugin value "accepted_terms_country" looked up by code; when it
// is missing or names no country, the current country's.
GString GetCountryDomain(const Countries& countries, RegistryEditor* registry);
