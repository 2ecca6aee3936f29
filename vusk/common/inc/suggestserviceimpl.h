// SuggestServiceImpl: turns the typed text into one ranked, de-duplicated
// list of suggestions from the providers asked in turn, and tells its
// listeners each time that list changes.
#pragma once

#include <cstdint>

#include "common/base/public/clock.h"
#include "common/base/public/timer.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "vusk/common/inc/networkuseadapter.h"
#include "vusk/common/inc/nuvroservice.h"
#include "vusk/common/inc/ombrixsuggestcache.h"
#include "vusk/common/inc/prefstore.h"
#include "vusk/common/inc/suggestservice.h"

// The limit the service starts with, and that the container hands to each
// provider it creates.
constexpr int kDefaultSuggestLimit = 10;

class SuggestServiceImpl : public SuggestService, public SuggestProviderListener {
 public:
  // clock and cache (which may be null) are not owned and must outlive the
  // service.
  explicit SuggestServiceImpl(Clock* clock, OmbrixSuggestCache* cache = nullptr);
  ~SuggestServiceImpl() override;
  SuggestServiceImpl(const SuggestServiceImpl&) = delete;
  SuggestServiceImpl& operator=(const SuggestServiceImpl&) = delete;

  void ClearResults() override;
  void QueryChanged(const GString& text) override;
  void AddProvider(SuggestProvider* provider) override;
  void AddListener(SuggestServiceListener* listener) override;
  void RemoveListener(SuggestServiceListener* listener) override;
  void ClearProviderData() override;
  void SuspendProviders() override;
  void SetLimit(int count) override;
  // Empties the suggest cache.
  void ClearCache() override;

  void OnProviderResults(const GString& query, const SuggestionVector& results, SuggestProvider* provider) override;

  int limit() const { return limit_; }
  int cap() const { return cap_; }
  const GString& query() const { return query_; }
  // The merged list, sorted, before de-duplication.
  const SuggestionVector& merged() const { return merged_; }

  // Leading bytes of 0x20 and below dropped from the UTF-8 form, then lower
  // case.
  static GString Normalize(const GString& text);
  // The merged order: higher score first, then Suggestion::Compare.
  static int Order(const Suggestion& a, const Suggestion& b);

 private:
  // Where suggestion goes in the merged list: after every entry that does
  // not order after it.
  int PlaceOf(const Suggestion& suggestion) const;
  // The first limit entries of the merged list with no two comparing equal.
  void Deduplicate(SuggestionVector* out) const;
  void NotifyResults();

  int32_t limit_ = kDefaultSuggestLimit;
  int32_t cap_ = kDefaultSuggestLimit * 3 / 2;
  GVector<SuggestProvider*> providers_;
  GVector<SuggestServiceListener*> listeners_;
  // Empty before the first query; an empty query never suppresses asking.
  GString query_;
  SuggestionVector merged_;
  // The de-duplicated list of merged_ as it stands, while unique_current_:
  // a provider that changed nothing is not de-duplicated again.
  SuggestionVector unique_;
  bool unique_current_ = false;
  // Listener calls under way; a nested round de-duplicates for itself.
  int notifying_ = 0;
  Clock* clock_;
  OmbrixSuggestCache* cache_;
};

// The server provider as the cached provider drives it.
class ServerSuggestSource {
 public:
  virtual ~ServerSuggestSource();
  // Asks the server for query, after a pause in typing.
  virtual void Query(const GString& query, const GTime& now) = 0;
  virtual void SetLimit(int count) = 0;
  // The cache answered with a fresh entry: the server need not be asked.
  virtual void Defer() = 0;
  virtual void Suspend() = 0;
};

// The provider in front of the suggest cache: answers from the cache (or
// from the longest cached prefix of the query), then lets the server be
// asked unless the answer was fresh. Pref 33 switches it off.
class CachedSuggestProvider : public SuggestProvider {
 public:
  // Nothing is owned; everything must outlive the provider.
  CachedSuggestProvider(OmbrixSuggestCache* cache, ServerSuggestSource* server, SuggestProviderListener* listener,
                        PrefStorage* prefs, int limit);
  ~CachedSuggestProvider() override;
  CachedSuggestProvider(const CachedSuggestProvider&) = delete;
  CachedSuggestProvider& operator=(const CachedSuggestProvider&) = delete;

  void Query(const GString& query, const GTime& now) override;
  void ClearData() override { cache_->ClearAll(); }
  void Suspend() override { server_->Suspend(); }
  void SetLimit(int count) override;
  // Answers the current query from the cache and returns what the lookup of
  // the query itself found: a prefix that answers leaves it a miss.
  SuggestCacheState LookupAndAnswer(const GTime& now);
  // As LookupAndAnswer, with the server's answer to query that the cache
  // could not keep taking the place of a fresh entry for it.
  void AnswerUnstored(const GString& query, const GVector<SuggestionData*>& answer, const GTime& now);

 private:
  // The server's answer to query, held only while it is offered.
  struct Unstored {
    const GString& query;
    const GVector<SuggestionData*>& answer;
  };
  SuggestCacheState LookupAndAnswer(const GTime& now, const Unstored* unstored);
  // The cache's answer to key (or the unstored one's, when it is for key).
  SuggestCacheState Lookup(const GString& key, const GTime& now, const Unstored* unstored,
                           GVector<const SuggestionData*>* data, bool* flag);

  // Pref 33, read again when the preferences changed in this process or
  // the device's second moved on since it was read, so that a change made
  // elsewhere shows within a second.
  bool ServerSuggestionsOn(const GTime& now);

  int32_t limit_;
  OmbrixSuggestCache* cache_;
  ServerSuggestSource* server_;
  SuggestProviderListener* listener_;
  PrefStore prefs_;
  GString query_;
  bool server_suggestions_read_ = false;
  bool server_suggestions_on_ = true;
  uint32_t prefs_change_count_ = 0;
  int64_t server_suggestions_second_ = 0;
};

// Score of the cached answer's item at rank: 0.125 x 0.87^rank.
double CachedSuggestionScore(int rank);

// At start: with pref 33 off (it defaults to on, stored when absent), the
// suggest cache is emptied.
void ClearSuggestCacheIfOff(PrefStorage* prefs, OmbrixSuggestCache* cache);

// Where the throttle's timer leads.
class SuggestThrottleTarget {
 public:
  virtual ~SuggestThrottleTarget();
  virtual void Fire() = 0;
};

// A one-shot timer that waits for a pause in typing, and backs off while the
// server reports overload.
class SuggestThrottle : public TimerListener {
 public:
  static constexpr int32_t kPauseMillis = 250;
  // From this many overload failures in a row the back-off applies.
  static constexpr int32_t kBackOffFailures = 3;
  // The back-off grows until this many failures in a row, then stays.
  static constexpr int32_t kGrowingFailures = 16;

  // timers is not owned and must outlive the throttle.
  explicit SuggestThrottle(TimerFactory* timers);
  ~SuggestThrottle() override;
  SuggestThrottle(const SuggestThrottle&) = delete;
  SuggestThrottle& operator=(const SuggestThrottle&) = delete;

  void set_target(SuggestThrottleTarget* target) { target_ = target; }
  // Waits 250 ms anew, or, while backing off, lets the back-off timer run.
  void Start();
  void Cancel();
  // A fresh cached answer: the running pause is cancelled unless the
  // throttle backs off, and a timer that still fires asks nothing.
  void Defer();
  // One overload answer: from the third in a row the back-off grows and the
  // request is repeated after it.
  void OnOverload();
  // A reply came: overload counting starts again.
  void ResetFailures() { failures_ = 0; }

  void OnTimer(int32_t value) override;

  int32_t failures() const { return failures_; }
  int32_t backoff_seconds() const { return backoff_seconds_; }
  // The timer's delay for the back-off, clamped to the longest a timer
  // takes.
  int32_t BackOffMillis() const;

 private:
  SuggestThrottleTarget* target_ = nullptr;
  TimerFactory* timers_;
  Timer* timer_ = nullptr;
  int32_t failures_ = 0;
  int32_t backoff_seconds_ = 0;
  bool deferred_ = false;
  bool woke_while_deferred_ = false;
};

// Decides when the server is asked for suggestions and what becomes of its
// answers: each is stored in the cache, then offered through the cached
// provider.
class ServerSuggestProvider : public SuggestThrottleTarget, public ServerSuggestSource, public NuvroReplyListener {
 public:
  // Nothing is owned; everything must outlive the provider.
  ServerSuggestProvider(NuvroService* nuvro, SuggestThrottle* throttle, OmbrixSuggestCache* cache, Clock* clock,
                        NetworkUseAdapter* network);
  ~ServerSuggestProvider() override;
  ServerSuggestProvider(const ServerSuggestProvider&) = delete;
  ServerSuggestProvider& operator=(const ServerSuggestProvider&) = delete;

  void set_cached_provider(CachedSuggestProvider* cached) { cached_ = cached; }

  void Fire() override;
  void Query(const GString& query, const GTime& now) override;
  void SetLimit(int count) override { limit_ = count; }
  void Defer() override { throttle_->Defer(); }
  // Defer, and every outstanding request cancelled.
  void Suspend() override;
  void OnReply(const GString& query, const GVector<SuggestionData*>& results) override;
  void OnFailure(int32_t status) override;

 private:
  NuvroService* nuvro_;
  SuggestThrottle* throttle_;
  OmbrixSuggestCache* cache_;
  Clock* clock_;
  NetworkUseAdapter* network_;
  CachedSuggestProvider* cached_ = nullptr;
  GString last_query_;
  int32_t limit_ = kDefaultSuggestLimit;
};