// SearchUrlBuilder: the addresses the application opens in the browser (the
// results page of a query, the start page, the products page), each on the
// maker's web host of the country domain and most with the tracking tail
// that tells the server how the search came about. Beside it: the privacy
// page and the test that a page address from a server reply is the maker's.
#pragma once

#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/installedmask.h"
#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/inc/locationservice.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/trackingstate.h"
#include "windows.h"

// Address templates of the resource modules; their one "%S" stands for the
// country's domain suffix.
const UINT kResultsPageTextId = 14131;
const UINT kStartPageTextId = 14133;
const UINT kChinaStartPageTextId = 14134;
const UINT kProductsPageTextId = 14135;

// The longest results address kept whole.
const int kMaxSearchUrlLength = 256;

class SearchUrlBuilder {
 public:
  // None is owned; all must outlive the builder.
  SearchUrlBuilder(TrackingState* tracking, Countries* countries, LocationService* location,
                   LocationKeyService* location_keys, InstalledMaskSource* inventory, RegistryEditor* registry,
                   Clock* clock);
  SearchUrlBuilder(const SearchUrlBuilder&) = delete;
  SearchUrlBuilder& operator=(const SearchUrlBuilder&) = delete;

  // The accepted-terms country's domain suffix (see GetCountryDomain).
  GString GetCountryDomain();
  // The resource text formatted with the country domain.
  GString FormatPageUrl(UINT text_id);
  // "&client=...&tvk=..." (with the client part), "&v=", "&uaction=",
  // "&hsid=" and "&ltime=".
  GString BuildTrackingTail(bool with_client_part);
  // The results page of the query, with the position when the location keys
  // allow it; resets the tracking state.
  GString BuildSearchUrl(const GString& query);
  GString BuildHomePageUrl();
  // Resets the tracking state.
  GString BuildProductsPageUrl();

 private:
  GString BuildClientPart();
  GString BuildLocationPart();

  TrackingState* tracking_;
  Countries* countries_;
  LocationService* location_;
  LocationKeyService* location_keys_;
  InstalledMaskSource* inventory_;
  RegistryEditor* registry_;
  Clock* clock_;
};

// A results address longer than kMaxSearchUrlLength ends before the last "&"
// of its first kMaxSearchUrlLength + 1 characters, but never before
// query_end, the end of its "q=" parameter: whole parameters are dropped,
// never the query.
GString CutSearchUrl(const GString& address, int query_end);

// Whether a page address (from a server reply) lies on the maker's web
// domain: "http://" or "https://", then only the domain itself or a
// sub-domain of letters, digits and dots ending in "." before it, then the
// end, "/" or "?".
bool IsTrustedResponseUrl(const GString& address);

// Opens the privacy page of the accepted-terms country (looked up in a
// country table over storage) in the UI language, directly in the browser.
bool OpenPrivacyPage(PrefStorage* storage);
