// Page addresses, their tracking tail and the trusted-address test.
#include "vusk/winm/common/searchurlbuilder.h"

#include <cmath>
#include <cstdint>

#include "common/base/public/makerhosts.h"
#include "common/base/winm/public/winmlib.h"
#include "common/i18n/winm/public/winmuilanguage.h"
#include "common/net/http/winm/public/urlencode.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "vusk/common/inc/countrydomain.h"
#include "vusk/common/inc/distributionchannel.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/smartphonelayoutfiles.h"
#include "vusk/winm/common/winmtools.h"
#include "vusk/winm/common/winmuilanguageprovider.h"

namespace {

// Builds the addresses opened in the browser and decides whether a given address lies on the
// maker's domain. The builder fills a resource template with the country domain, then appends
// parameters in a fixed order; the query, the device name and the server texts pass through
// EncodeText. The shared TrackingState feeds the tail, so the results and products pages reset it
// only after the tail is built, while the start page leaves it as it is. Just the results address
// is held to a length, by CutSearchUrl.
const char kSearchSource[] = "?source=pocketquery&";
const char* const kWebSchemes[] = {"http://", "https://"};

GString EncodeText(const GString& text) {
  GVector<uint8_t> utf8;
  text.ToUtf8(&utf8);
  return UrlEncode(utf8);
}

// The template with its "%S" replaced; other "%" stay as they are.
GString FormatWithDomain(const GString& pattern, const GString& domain) {
  return GString::ReplaceAll(pattern, GString::FromUtf8("%S"), domain);
}

GString LoadText(UINT id) {
  const WinmResourceLoader* loader = GetResourceLoader();
  return loader == nullptr ? GString() : loader->LoadString(id);
}

const char* EntryKindLetter(int32_t entry_kind) {
  switch (entry_kind) {
    case 1:
      return "M";
    case 2:
      return "T";
    case 3:
      return "H";
    case 4:
      return "S";
    default:
      return "U";
  }
}

// Degrees in millionths, truncated toward zero and kept within 32 bits.
int32_t Millionths(double degrees) {
  double value = std::trunc(degrees * 1000000);
  // Written as a negation so that NaN, for which every ordering comparison is false, lands here
  // too and gives 0. The bounds must be settled before the cast, which is undefined for a double
  // outside the 32-bit range.
  if (!(value > INT32_MIN)) return value < 0 ? INT32_MIN : 0;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

bool IsAsciiAlphanumeric(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The length of the "http://" or "https://" the address starts with; 0 for
// any other start.
int WebSchemeLength(const GString& address) {
  for (const char* scheme : kWebSchemes) {
    GString prefix = GString::FromUtf8(scheme);
    if (address.StartsWith(prefix)) return prefix.Length();
  }
  return 0;
}

}  // namespace

SearchUrlBuilder::SearchUrlBuilder(TrackingState* tracking, Countries* countries, LocationService* location,
                                   LocationKeyService* location_keys, InstalledMaskSource* inventory,
                                   RegistryEditor* registry, Clock* clock)
    : tracking_(tracking),
      countries_(countries),
      location_(location),
      location_keys_(location_keys),
      inventory_(inventory),
      registry_(registry),
      clock_(clock) {}

// The leading "::" selects the free function; without it the name would find this member, which
// takes no arguments.
GString SearchUrlBuilder::GetCountryDomain() { return ::GetCountryDomain(*countries_, registry_); }

GString SearchUrlBuilder::FormatPageUrl(UINT text_id) { return FormatWithDomain(LoadText(text_id), GetCountryDomain()); }

GString SearchUrlBuilder::BuildClientPart() {
  GString tvk;
  registry_->ReadString(GetSearchPluginValue(kTvkValue), &tvk);
  GString part = GString::FromUtf8("&client=");
  part.Append(GetDistributionChannel(registry_));
  part.AppendUtf8("&tvk=");
  // The server chose it: encoded, it cannot add parameters of its own.
  part.Append(EncodeText(tvk));
  return part;
}

GString SearchUrlBuilder::BuildTrackingTail(bool with_client_part) {
  bool touch = HasSoftInputPanel();
  GString tail;
  if (with_client_part) tail.Append(BuildClientPart());
  tail.AppendUtf8("&v=");
  tail.Append(tracking_->version);
  // No "&" comes between: on a device without a soft input panel the code is joined to the
  // version, as in "2.1.1880_DB".
  if (!touch) tail.Append(GetHomeLayoutCode(registry_));
  tail.AppendUtf8("&uaction=");
  tail.AppendUtf8(tracking_->origin == 1 ? "A" : "D");
  tail.AppendUtf8(EntryKindLetter(tracking_->entry_kind));
  tail.AppendUtf8(touch ? "&hsid=WP_" : "&hsid=WS_");
  tail.Append(EncodeText(GetSystemParameterString(SPI_GETOEMINFO)));
  tail.AppendFormat("&ltime=%U", static_cast<uint64_t>(clock_->CurrentMillisSinceEpoch()));
  return tail;
}

GString SearchUrlBuilder::BuildLocationPart() {
  Location fix;
  // The keys are read only when there is a fix and they need no refresh; otherwise the address
  // simply has no position.
  if (!location_->GetLocation(&fix) || location_keys_->NeedsRefresh()) return GString();
  // XOR masks each coordinate, and XOR with the same key gives it back: -125000 with key -1
  // becomes 124999.
  int32_t latitude = location_keys_->GetLatitudeKey() ^ Millionths(fix.latitude);
  int32_t longitude = location_keys_->GetLongitudeKey() ^ Millionths(fix.longitude);
  // The check string and the identifier come from the server: encoded, they
  // cannot add parameters of their own.
  GString check = EncodeText(location_keys_->GetCheckString());
  GString part = GString::Format("&csll=%d,%d,,%S&action=devloc", latitude, longitude, &check);
  GString id = location_keys_->GetId();
  if (!id.IsEmpty()) {
    part.AppendUtf8("&id=");
    part.Append(EncodeText(id));
  }
  return part;
}

GString SearchUrlBuilder::BuildSearchUrl(const GString& query) {
  uint64_t typing_start = tracking_->typing_start_time;
  uint64_t search = tracking_->search_time;
  // Both times are unsigned, so an unguarded difference would wrap to a huge number when typing
  // began after the search. A start of 0 means no typing and gives 0 as well.
  uint64_t typing_time = typing_start != 0 && typing_start <= search ? search - typing_start : 0;
  GString tail = BuildTrackingTail(false);
  tail.AppendFormat("&qttime=%U", typing_time);

  GString address = FormatPageUrl(kResultsPageTextId);
  address.AppendUtf8(kSearchSource);
  address.AppendUtf8("q=");
  address.Append(EncodeText(query));
  // The floor for the cut. What follows is dropped from the end, so the later a parameter is
  // appended, the sooner it is lost.
  int query_end = address.Length();
  address.Append(BuildClientPart());
  address.Append(BuildLocationPart());
  address.AppendFormat("&oapps=%d", inventory_->GetInstalledMask());
  address.Append(tail);
  tracking_->Reset();
  return CutSearchUrl(address, query_end);
}

GString SearchUrlBuilder::BuildHomePageUrl() {
  GString domain = GetCountryDomain();
  // One lookup serves both the choice of template and the domain put into it, so the two agree.
  UINT text_id = domain.EqualsUtf8("cn") ? kChinaStartPageTextId : kStartPageTextId;
  GString address = FormatWithDomain(LoadText(text_id), domain);
  address.Append(BuildTrackingTail(true));
  return address;
}

GString SearchUrlBuilder::BuildProductsPageUrl() {
  GString address = FormatPageUrl(kProductsPageTextId);
  address.Append(BuildTrackingTail(true));
  tracking_->Reset();
  return address;
}

GString CutSearchUrl(const GString& address, int query_end) {
  if (address.Length() <= kMaxSearchUrlLength) return address;
  // One character more than the limit is searched: an "&" at index 256 leaves exactly 256
  // characters before it.
  int cut = address.Substring(0, kMaxSearchUrlLength + 1).LastIndexOf(u'&');
  // The last "&" may be the one before "q="; query_end then wins, and the result can be longer
  // than the limit.
  if (cut < query_end) cut = query_end;
  return address.Substring(0, cut);
}

bool IsTrustedResponseUrl(const GString& address) {
  GString domain = GString::FromWide(kMakerWebDomain);
  int at = address.IndexOf(domain);
  int host_start = WebSchemeLength(address);
  if (at < 0 || host_start == 0 || at < host_start) return false;
  for (int i = host_start; i < at; ++i) {
    WCHAR c = address.CharAt(i);
    if (!IsAsciiAlphanumeric(c) && c != u'.') return false;
  }
  // The domain itself or a sub-domain of it, not a name that ends like it.
  if (at > host_start && address.CharAt(at - 1) != u'.') return false;
  int end = at + domain.Length();
  if (end == address.Length()) return true;
  WCHAR after = address.CharAt(end);
  return after == u'/' || after == u'?';
}

// The address has no tracking tail, so no builder or TrackingState is needed, and the host pattern
// is a constant rather than a resource text. The answer is LaunchBrowser's.
bool OpenPrivacyPage(PrefStorage* storage) {
  WinmUiLanguageProvider ui_language;
  Countries countries(&ui_language, storage);
  WinmRegistryEditor registry;
  GString address = GString::FromUtf8("http://");
  address.Append(FormatWithDomain(GString::FromWide(kMakerWebHostPattern), GetCountryDomain(countries, &registry)));
  address.AppendUtf8("/m/privacy?hl=");
  address.Append(ui_language.GetUiLanguage());
  return LaunchBrowser(address);
}
