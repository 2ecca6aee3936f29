// WinmLocationEncryption: the location keys fetched with a plain GET from the
// maker's web host of the current country domain, kept for 28 days or one
// use, and fetched again a few seconds after their use.
#pragma once

#include <cstdint>
#include <memory>

#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/base/public/timer.h"
#include "common/net/http/winm/public/httpfactory.h"
#include "common/platform/winm/public/winmregistryeditor.h"
#include "vusk/common/inc/countries.h"
#include "vusk/common/inc/locationkeyservice.h"
#include "vusk/common/inc/networkuseadapter.h"

class WinmLocationEncryption : public HttpRequestListener, public LocationKeyService, public TimerListener {
 public:
  static constexpr int32_t kUseTimerMillis = 4000;
  static constexpr int32_t kUseTimerValue = 100;
  static constexpr int32_t kRetryTimerMillis = 16000;
  static constexpr int32_t kRetryTimerValue = 200;
  // 28 days.
  static constexpr int64_t kKeyLifetimeMillis = 2419200000LL;
  // Replies in a row that may arm a retry; the next one starts the count
  // again without a retry.
  static constexpr int32_t kMaxRetries = 4;
  static constexpr char kPath[] = "/m/gn/loc";
  static constexpr char kQuery[] = "output=json";

  // None may be null; all must outlive the service. UI thread only.
  WinmLocationEncryption(HttpFactory* http, Clock* clock, NetworkUseAdapter* network, Countries* countries,
                         TimerFactory* timers, RegistryEditor* settings);
  // Ends a download still outstanding.
  ~WinmLocationEncryption() override;
  WinmLocationEncryption(const WinmLocationEncryption&) = delete;
  WinmLocationEncryption& operator=(const WinmLocationEncryption&) = delete;

  // A call from inside a listener's notification fetches nothing: a server
  // that answers without usable keys would otherwise be asked again at once,
  // without end. The retry timer, or the next use, fetches instead.
  void RefreshIfNeeded() override;
  bool NeedsRefresh() override;
  int32_t GetLatitudeKey() override;
  int32_t GetLongitudeKey() override;
  GString GetCheckString() override { return check_string_; }
  GString GetId() override { return id_; }
  void AddListener(LocationKeyListener* listener) override { listeners_.Append(listener); }

  void OnComplete(HttpRequest* request) override;
  void OnFailed(HttpRequest* request) override;
  void OnData(HttpRequest*) override {}

  void OnTimer(int32_t value) override;

  bool IsDownloading() const { return request_ != nullptr; }
  // Ends a download still outstanding; nobody hears of it.
  void CancelDownload();

  // The domain suffix of the country in use: the accepted-terms country's,
  // else the current country's.
  GString CurrentDomainSuffix();
  // "http://" + the maker's web host of the domain suffix + the key path and
  // query.
  static GString KeyAddress(const GString& domain_suffix);

 private:
  void Fetch();
  // Sets the used flag and arms the use timer when none is pending.
  void MarkUsed();
  void Store(const LocationKeyReply& reply);
  void ArmRetry();
  void NotifyListeners();

  HttpFactory* http_;
  Clock* clock_;
  NetworkUseAdapter* network_;
  Countries* countries_;
  TimerFactory* timers_;
  RegistryEditor* settings_;
  std::unique_ptr<Timer> use_timer_;
  std::unique_ptr<Timer> retry_timer_;
  int64_t expiry_millis_ = 0;
  HttpResponseInfo response_info_;
  GVector<uint8_t> response_;
  HttpRequest* request_ = nullptr;
  // Set at construction, so that the first use fetches.
  bool used_ = true;
  bool notifying_ = false;
  int32_t latitude_key_ = 0;
  int32_t longitude_key_ = 0;
  GString check_string_;
  GString id_;
  GString keys_domain_;
  GString request_domain_;
  int32_t attempts_ = 0;
  GVector<LocationKeyListener*> listeners_;
};
