// The accepted-terms country's domain suffix.
#include "vusk/common/inc/countrydomain.h"

#include "vusk/common/inc/searchpluginsettings.h"

// Prefers the accepted-terms country, even to the user's choice; a missing value or unknown code
// falls back to the current country.
GString GetCountryDomain(const Countries& countries, RegistryEditor* registry) {
  GString code;
  if (registry->ReadString(GetAcceptedTermsCountryValue(), &code)) {
    int row = countries.FindByCode(code);
    if (row >= 0) return countries.GetDomainSuffix(row);
  }
  return countries.GetCurrentDomainSuffix();
}
