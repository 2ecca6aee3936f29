// The location keys: the download, its reply, the use and retry timers.
#include "vusk/winm/common/winmlocationencryption.h"

#include "common/base/public/logging.h"
#include "common/base/public/makerhosts.h"
#include "vusk/common/inc/searchpluginsettings.h"

// Keeps one pair of location keys and decides when to download another. Reading a key marks the
// pair used and arms a short timer, which calls RefreshIfNeeded; that starts a GET when the pair
// is used, expired or from another domain. OnComplete stores usable keys, may arm a retry and then
// tells the listeners. At most one request is outstanding, and request_ being non-null is the sign
// of it.
WinmLocationEncryption::WinmLocationEncryption(HttpFactory* http, Clock* clock, NetworkUseAdapter* network,
                                               Countries* countries, TimerFactory* timers, RegistryEditor* settings)
    : http_(http),
      clock_(clock),
      network_(network),
      countries_(countries),
      timers_(timers),
      settings_(settings) {
  KDASSERT(http != nullptr && clock != nullptr && network != nullptr);
  KDASSERT(countries != nullptr && timers != nullptr && settings != nullptr);
}

WinmLocationEncryption::~WinmLocationEncryption() { CancelDownload(); }

void WinmLocationEncryption::CancelDownload() {
  if (request_ == nullptr) return;
  request_->Release();
  request_ = nullptr;
}

GString WinmLocationEncryption::KeyAddress(const GString& domain_suffix) {
  GString address = GString::FromUtf8("http://");
  address.Append(GString::ReplaceAll(GString::FromWide(kMakerWebHostPattern), GString::FromUtf8("%S"), domain_suffix));
  address.AppendFormat("%s?%s", kPath, kQuery);
  return address;
}

GString WinmLocationEncryption::CurrentDomainSuffix() {
  GString code;
  if (settings_->ReadString(GetAcceptedTermsCountryValue(), &code)) {
    int row = countries_->FindByCode(code);
    if (row >= 0) return countries_->GetDomainSuffix(row);
  }
  return countries_->GetCurrentDomainSuffix();
}

// Keys belong to the domain they came from, so a change of country makes unused, unexpired keys
// stale at once.
bool WinmLocationEncryption::NeedsRefresh() { return used_ || !CurrentDomainSuffix().Equals(keys_domain_); }

void WinmLocationEncryption::RefreshIfNeeded() {
  // The comparison includes the expiry instant itself: keys are still good at exactly
  // expiry_millis_ and stale one millisecond later.
  if (!NeedsRefresh() && clock_->CurrentMillisSinceEpoch() <= expiry_millis_) return;
  if (notifying_) return;
  Fetch();
}

void WinmLocationEncryption::Fetch() {
  if (!network_->MayUseNetwork() || request_ != nullptr) {
    // A retry already pending is put off by the full 16 seconds; with none pending, a blocked
    // fetch arms nothing.
    if (retry_timer_ != nullptr) ArmRetry();
    return;
  }
  GString domain = CurrentDomainSuffix();
  HttpRequest* request = http_->CreateGet(KeyAddress(domain), &response_, &response_info_);
  if (request == nullptr) return;
  // The domain is remembered with the request because the country may change before the reply;
  // Store files the keys under the domain that was asked.
  request_domain_ = domain;
  request_ = request;
  request->Start(this);
}

void WinmLocationEncryption::MarkUsed() {
  used_ = true;
  // A further read while the timer is pending does not push it back, so steady reading cannot
  // postpone the refresh.
  if (use_timer_ == nullptr) use_timer_.reset(timers_->CreateOneShot(this, kUseTimerMillis, kUseTimerValue));
}

int32_t WinmLocationEncryption::GetLatitudeKey() {
  MarkUsed();
  return latitude_key_;
}

int32_t WinmLocationEncryption::GetLongitudeKey() {
  MarkUsed();
  return longitude_key_;
}

void WinmLocationEncryption::OnTimer(int32_t value) {
  switch (value) {
    case kUseTimerValue:
      RefreshIfNeeded();
      use_timer_.reset();
      break;
    case kRetryTimerValue:
      // Dropped afterwards even when Fetch replaced it: a retry that finds
      // the network unusable is not repeated from here.
      Fetch();
      retry_timer_.reset();
      break;
    default:
      KDEXPECT(false);
  }
}

void WinmLocationEncryption::ArmRetry() {
  retry_timer_.reset(timers_->CreateOneShot(this, kRetryTimerMillis, kRetryTimerValue));
}

void WinmLocationEncryption::Store(const LocationKeyReply& reply) {
  expiry_millis_ = clock_->CurrentMillisSinceEpoch() + kKeyLifetimeMillis;
  used_ = false;
  latitude_key_ = reply.latitude_key;
  longitude_key_ = reply.longitude_key;
  check_string_ = reply.check_string;
  id_ = reply.id;
  keys_domain_ = request_domain_;
}

void WinmLocationEncryption::OnComplete(HttpRequest* request) {
  KDEXPECT(request == request_);
  LocationKeyReply reply = ReadLocationKeyReply(response_);
  request_ = nullptr;
  response_.Resize(0);
  // Sampled before Store, which clears the used flag and updates the domain. A first good reply
  // therefore still counts as needed and brings one more GET.
  bool needed_before = NeedsRefresh();
  if (reply.has_keys) {
    bool same_keys = reply.latitude_key == latitude_key_ && reply.longitude_key == longitude_key_;
    // Unchanged keys are normally not stored, so the used flag and the expiry stay as they were.
    // Once the retries are spent they are accepted, which ends the need to ask again.
    if (!same_keys || attempts_ >= kMaxRetries) Store(reply);
  }
  // Replies that find the count at 0 to 3 may arm a retry; one that finds 4 resets it and arms
  // none.
  if (attempts_ >= kMaxRetries) {
    attempts_ = 0;
  } else if (needed_before || NeedsRefresh()) {
    ArmRetry();
    ++attempts_;
  }
  NotifyListeners();
}

// A failed request arms no retry and tells no listener; the stored keys and the retry count stay
// as they are.
void WinmLocationEncryption::OnFailed(HttpRequest* request) {
  KDEXPECT(request == request_);
  request_ = nullptr;
  response_.Resize(0);
}

void WinmLocationEncryption::NotifyListeners() {
  notifying_ = true;
  // By index: a listener may add another.
  for (int i = 0; i < listeners_.count(); ++i) listeners_[i]->OnLocationKeyReply();
  notifying_ = false;
}
