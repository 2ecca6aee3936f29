// The suggest service: normalising the query, asking the providers in turn,
// merging their answers into one sorted, capped list and handing listeners
// its de-duplicated head; the cached provider in front of the server, the
// server provider and its throttle.
#include "vusk/common/inc/suggestserviceimpl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/base/public/logging.h"
#include "common/keft/public/keftresponse.h"

namespace {

// Calls each listener registered when the round began and still registered
// when its turn comes, so a listener may remove itself or another one.
template <typename Call>
void ForEachListener(const GVector<SuggestServiceListener*>& listeners, Call call) {
  // Calls may change the live list, so the round runs over a copy. Each pointer is looked up in
  // the live list before use and is not dereferenced if it is gone, so a removed listener may
  // already be deleted. A listener added during the round waits for the next one.
  GVector<SuggestServiceListener*> round;
  for (SuggestServiceListener* listener : listeners) round.Append(listener);
  for (SuggestServiceListener* listener : round) {
    for (SuggestServiceListener* still : listeners) {
      if (still == listener) {
        call(listener);
        // Leaving at once matters: the call may have erased from the list being iterated. It also
        // keeps a listener registered twice to one call for each of its two entries.
        break;
      }
    }
  }
}


// A taken entry of the de-duplicated list, keyed by the suggestion itself:
// equal when Suggestion::Compare finds no difference.
struct TakenEntry {
  // Points into merged_, so an entry is valid only while that list stays unchanged.
  const Suggestion* key;
};

struct TakenKeys {
  typedef const Suggestion* Key;
  // Suggestions that compare equal differ only in case: their texts have
  // the same length and the same units wherever one holds an ASCII unit
  // other than a letter, which no other unit lowers to. The hash reads just
  // those, and makes no lower-case copy.
  static uint32_t Hash(const Key& key) {
    int32_t kind = key->GetType();
    if (kind == kSuggestionBrnq || kind == kSuggestionLocalAd) {
      KDEXPECT(false);
      return GString().Hash();
    }
    const GString& text = key->data()->GetText();
    const WCHAR* units = text.GetWideString();
    uint32_t h = 17;
    for (int i = 0, n = text.Length(); i < n; ++i) {
      WCHAR unit = units[i];
      // Letters and units from 0x80 up all count as 0x80. "News", "news" and "weak" therefore
      // share a hash, and Equal tells the last apart. A non-ASCII unit such as the Kelvin sign,
      // which can lower to "k", must not hash differently from the letter.
      bool kept = unit < 0x80 && !((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'));
      h = h * 31 + (kept ? unit : 0x80);
    }
    return h;
  }
  // The score takes no part, so one text offered with two scores is a duplicate.
  static bool Equal(const Key& a, const Key& b) { return a->Compare(*b) == 0; }
};

}  // namespace

SuggestServiceImpl::SuggestServiceImpl(Clock* clock, OmbrixSuggestCache* cache) : clock_(clock), cache_(cache) {}

SuggestServiceImpl::~SuggestServiceImpl() {
  merged_.Free();
  unique_.Free();
}

// Listeners are not told. unique_ keeps its old items, marked stale, until the next Deduplicate
// writes over them.
void SuggestServiceImpl::ClearResults() {
  merged_.Clear();
  unique_current_ = false;
}

// Trims on UTF-8 bytes, which cannot split a character: every byte of a multi-byte sequence is
// 0x80 or above. Trailing blanks stay, so "  Wea " becomes "wea ". A text of blanks alone gives an
// empty string.
GString SuggestServiceImpl::Normalize(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  int start = 0;
  while (start < bytes.count() && bytes[start] <= 0x20) ++start;
  if (start == 0) return text.ToLower();
  GString rest;
  if (start < bytes.count()) {
    rest.MakeUnique()->AppendUtf8(reinterpret_cast<const char*>(bytes.data()) + start, bytes.count() - start);
  }
  return rest.ToLower();
}

void SuggestServiceImpl::QueryChanged(const GString& text) {
  GTime now = clock_->Now();
  GString normalized = Normalize(text);
  // An empty stored query never counts as a repeat, so empty text goes to the providers each time.
  if (!query_.IsEmpty() && query_.Equals(normalized)) return;
  // Must run before query_ is replaced: listeners are told the query that is ending.
  ForEachListener(listeners_, [this](SuggestServiceListener* listener) { listener->OnCleared(query_); });
  query_ = normalized;
  for (SuggestProvider* provider : providers_) {
    // A provider may answer inside Query, through OnProviderResults, so listeners can hear results
    // before the later providers are asked. The closing NotifyResults covers providers that stay
    // silent, whose earlier entries remain in merged_.
    provider->Query(query_, now);
    provider->SetLimit(limit_);
  }
  NotifyResults();
}

// The pointer is kept but not owned. The order of adding is the order of asking, and it also
// settles which of two equal entries comes first.
void SuggestServiceImpl::AddProvider(SuggestProvider* provider) {
  KDASSERT(provider != nullptr);
  providers_.Append(provider);
}

void SuggestServiceImpl::AddListener(SuggestServiceListener* listener) { listeners_.Append(listener); }

void SuggestServiceImpl::RemoveListener(SuggestServiceListener* listener) {
  for (SuggestServiceListener** at = listeners_.begin(); at != listeners_.end(); ++at) {
    if (*at == listener) {
      // Removes one registration only, and returns because Erase invalidates the iterator.
      listeners_.Erase(at, 1);
      return;
    }
  }
}

void SuggestServiceImpl::ClearProviderData() {
  for (SuggestProvider* provider : providers_) provider->ClearData();
}

void SuggestServiceImpl::SuspendProviders() {
  for (SuggestProvider* provider : providers_) provider->Suspend();
}

void SuggestServiceImpl::SetLimit(int count) {
  int old = limit_;
  limit_ = count;
  unique_current_ = false;
  // The half on top leaves room for duplicates: with limit 10, up to 5 of 15 entries can be
  // dropped and listeners still get 10. Multiplying first matters for odd limits: 5 gives 7, not
  // 6.
  cap_ = count * 3 / 2;
  for (SuggestProvider* provider : providers_) provider->SetLimit(limit_);
  if (count > old) {
    ClearResults();
    // Providers are asked again only if the stored query is empty; any other equals itself in
    // QueryChanged, which then returns early.
    QueryChanged(query_);
  }
}

void SuggestServiceImpl::ClearCache() {
  if (cache_ != nullptr) cache_->ClearAll();
}

int SuggestServiceImpl::Order(const Suggestion& a, const Suggestion& b) {
  if (a.score() != b.score()) return a.score() > b.score() ? -1 : 1;
  return a.Compare(b);
}

// Finds the first place after all entries that sort before or equal to the suggestion; merged_
// must be sorted by Order. With "b", "c" of equal score and kind, a new "B" is compared with "c",
// then "b", and gets place 1, behind its equal.
int SuggestServiceImpl::PlaceOf(const Suggestion& suggestion) const {
  int low = 0;
  int high = merged_.count();
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (Order(merged_[middle], suggestion) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void SuggestServiceImpl::OnProviderResults(const GString&, const SuggestionVector& results,
                                           SuggestProvider* provider) {
  // Runs backwards so that an erase does not shift entries still to be visited. Entries without an
  // owner go too, as no later answer could replace them by provider.
  for (int i = merged_.count() - 1; i >= 0; --i) {
    SuggestProvider* owner = merged_[i].provider();
    KDEXPECT(owner != nullptr);
    if (owner == provider || owner == nullptr) {
      merged_.Erase(i);
      unique_current_ = false;
    }
  }
  for (int i = 0; i < results.count(); ++i) {
    int place = PlaceOf(results[i]);
    // Goes on instead of stopping: results need not be sorted, so a later one may still earn a
    // place.
    if (place >= cap_) continue;
    merged_.Insert(place, results[i]);
    unique_current_ = false;
    // The insert may bring the list to cap_ + 1; the last entry is the lowest in order.
    if (merged_.count() > cap_) merged_.Erase(merged_.count() - 1);
  }
  NotifyResults();
}

void SuggestServiceImpl::Deduplicate(SuggestionVector* out) const {
  // At most limit_ are taken: their hashes are checked in a row, and only a
  // hash that matches is compared. The suggestions out holds already are
  // set anew rather than made again.
  GVector<TakenEntry> entries(limit_ > 0 ? limit_ : 0);
  GVector<uint32_t> hashes(limit_ > 0 ? limit_ : 0);
  int taken_count = 0;
  // merged_ is sorted, so the first of several equals, the one taken, has the highest score. A
  // limit of zero or less takes nothing and leaves out empty.
  for (int i = 0; i < merged_.count() && taken_count < limit_; ++i) {
    const Suggestion& candidate = merged_[i];
    uint32_t hash = TakenKeys::Hash(&candidate);
    bool taken = false;
    for (int t = 0; t < taken_count && !taken; ++t) {
      taken = hashes[t] == hash && TakenKeys::Equal(entries[t].key, &candidate);
    }
    if (taken) continue;
    entries[taken_count].key = &candidate;
    hashes[taken_count] = hash;
    if (taken_count < out->count()) {
      (*out)[taken_count] = candidate;
    } else {
      out->Append(candidate);
    }
    ++taken_count;
  }
  while (out->count() > taken_count) out->Erase(out->count() - 1);
}

void SuggestServiceImpl::NotifyResults() {
  ForEachListener(listeners_, [this](SuggestServiceListener* listener) {
    // A listener may cause another round from inside OnResults. The outer call still holds a
    // reference to unique_, so the inner round builds a list of its own.
    if (notifying_ > 0) {
      SuggestionVector unique;
      Deduplicate(&unique);
      listener->OnResults(unique);
      return;
    }
    // One list serves every listener of a round, and is built again only when merged_ or the limit
    // has changed.
    if (!unique_current_) {
      Deduplicate(&unique_);
      unique_current_ = true;
    }
    ++notifying_;
    listener->OnResults(unique_);
    --notifying_;
  });
}

ServerSuggestSource::~ServerSuggestSource() {}

namespace {

bool ServerSuggestionsOn(PrefStore* prefs) {
  bool on = kDefaultServerSuggestions;
  prefs->GetBoolOrDefault(kPrefServerSuggestions, kDefaultServerSuggestions, &on);
  return on;
}

}  // namespace

// Rank 0 gives 0.125, rank 1 0.10875, rank 2 about 0.0946. The steady fall keeps the stored order
// when the service sorts by score.
double CachedSuggestionScore(int rank) { return 0.125 * std::pow(0.87, rank); }

void ClearSuggestCacheIfOff(PrefStorage* prefs, OmbrixSuggestCache* cache) {
  PrefStore store(prefs);
  if (!ServerSuggestionsOn(&store)) cache->ClearAll();
}

CachedSuggestProvider::CachedSuggestProvider(OmbrixSuggestCache* cache, ServerSuggestSource* server,
                                             SuggestProviderListener* listener, PrefStorage* prefs, int limit)
    : limit_(limit), cache_(cache), server_(server), listener_(listener), prefs_(prefs) {}

CachedSuggestProvider::~CachedSuggestProvider() {}

bool CachedSuggestProvider::ServerSuggestionsOn(const GTime& now) {
  uint32_t changes = prefs_.storage()->ChangeCount();
  int64_t second = now.ToSecondsSinceEpoch();
  // The change count shows writes made within the process; the second bounds how long a write from
  // outside goes unseen. Typing within one second thus costs one read.
  if (!server_suggestions_read_ || changes != prefs_change_count_ || second != server_suggestions_second_) {
    // The leading :: is needed, as the member function hides the free one of the same name.
    server_suggestions_on_ = ::ServerSuggestionsOn(&prefs_);
    // The read may have stored the default.
    prefs_change_count_ = prefs_.storage()->ChangeCount();
    server_suggestions_second_ = second;
    server_suggestions_read_ = true;
  }
  return server_suggestions_on_;
}

void CachedSuggestProvider::Query(const GString& query, const GTime& now) {
  if (!ServerSuggestionsOn(now)) return;
  query_ = query;
  // The state is that of the whole query, so an answer taken from a shorter prefix still sends the
  // query to the server.
  if (LookupAndAnswer(now) == kSuggestCacheFresh) {
    server_->Defer();
  } else {
    server_->Query(query, now);
  }
}

void CachedSuggestProvider::SetLimit(int count) {
  limit_ = count;
  server_->SetLimit(count);
}

SuggestCacheState CachedSuggestProvider::LookupAndAnswer(const GTime& now) { return LookupAndAnswer(now, nullptr); }

// Treats the answer as a fresh cache entry for this one call. If typing has moved from "wea" to
// "weat", an answer for "wea" still serves as a prefix.
void CachedSuggestProvider::AnswerUnstored(const GString& query, const GVector<SuggestionData*>& answer,
                                           const GTime& now) {
  const Unstored unstored{query, answer};
  LookupAndAnswer(now, &unstored);
}

SuggestCacheState CachedSuggestProvider::Lookup(const GString& key, const GTime& now, const Unstored* unstored,
                                                GVector<const SuggestionData*>* data, bool* flag) {
  // For its own query the unstored answer takes precedence over what the cache holds; other keys
  // go to the cache.
  if (unstored == nullptr || !key.Equals(unstored->query)) return cache_->Lookup(key, limit_, now, data, flag);
  for (const SuggestionData* item : unstored->answer) data->Append(item);
  *flag = false;
  return kSuggestCacheFresh;
}

SuggestCacheState CachedSuggestProvider::LookupAndAnswer(const GTime& now, const Unstored* unstored) {
  GVector<const SuggestionData*> data;
  bool flag = false;
  GString answered = query_;
  SuggestCacheState state = Lookup(query_, now, unstored, &data, &flag);
  // Tries the longest prefix first: "weat" looks for "wea", "we", then "w", never the empty text.
  // state stays a miss when a prefix is found, so the break has to end the loop.
  for (int length = query_.Length() - 1; state == kSuggestCacheMiss && length >= 1; --length) {
    GString prefix = query_.Substring(0, length);
    if (Lookup(prefix, now, unstored, &data, &flag) != kSuggestCacheMiss) {
      answered = prefix;
      break;
    }
  }
  SuggestionVector results;
  for (int i = 0; i < data.count(); ++i) {
    // The index counts dropped items as well: if item 0 is excluded, the next keeps tag "1" and
    // score 0.10875.
    if (data[i]->ExcludedBy(query_)) continue;
    GString tag;
    tag.AppendInt(i);
    Suggestion suggestion;
    suggestion.Set(CachedSuggestionScore(i), tag, this, 0, GString(), flag ? 1 : 0, data[i]);
    results.Append(suggestion);
  }
  // Called with an empty list too, so that this provider's earlier entries leave the merged list.
  listener_->OnProviderResults(answered, results, this);
  return state;
}

NetworkUseAdapter::~NetworkUseAdapter() {}

SuggestThrottleTarget::~SuggestThrottleTarget() {}

SuggestThrottle::SuggestThrottle(TimerFactory* timers) : timers_(timers) {}

// The timer calls back into this object and must not outlive it.
SuggestThrottle::~SuggestThrottle() { Cancel(); }

int32_t SuggestThrottle::BackOffMillis() const {
  int64_t millis = static_cast<int64_t>(backoff_seconds_) * 1000;
  // Works in 64 bits and stops at the largest int32_t, which 2,147,484 seconds would exceed in
  // milliseconds.
  return static_cast<int32_t>(std::min<int64_t>(millis, std::numeric_limits<int32_t>::max()));
}

void SuggestThrottle::Start() {
  deferred_ = false;
  int32_t delay = kPauseMillis;
  // In the normal state each call restarts the short pause, so a request waits until typing stops.
  // During back-off a running timer is left alone, and typing does not prolong it. If the back-off
  // ran out while deferred, the short pause is enough again.
  if (failures_ < kBackOffFailures || woke_while_deferred_) {
    Cancel();
  } else {
    delay = BackOffMillis();
  }
  if (timer_ == nullptr) timer_ = timers_->CreateOneShot(this, delay, 0);
}

void SuggestThrottle::Cancel() {
  if (timer_ == nullptr) return;
  timer_->Cancel();
  delete timer_;
  timer_ = nullptr;
}

void SuggestThrottle::Defer() {
  // A back-off timer keeps running, since it measures the wait; deferred_ makes it end without a
  // request.
  if (failures_ < kBackOffFailures) Cancel();
  deferred_ = true;
}

void SuggestThrottle::OnOverload() {
  ++failures_;
  if (failures_ < kBackOffFailures) {
    backoff_seconds_ = 0;
    return;
  }
  woke_while_deferred_ = false;
  if (LogLevel() >= kLogLevelError) LogError("Warning: Unless Nuvro is down, we should never see this!");
  // From 0 the wait grows to 600, 1800, then 4200 seconds, and stays put once failures_ exceeds
  // kGrowingFailures.
  if (failures_ <= kGrowingFailures) backoff_seconds_ = (backoff_seconds_ + 300) * 2;
  // Start makes no timer while one exists, so the old one has to go for the new delay to take
  // effect.
  Cancel();
  Start();
}

void SuggestThrottle::OnTimer(int32_t) {
  // The target may start a new timer: this one is taken off first.
  Timer* fired = timer_;
  timer_ = nullptr;
  if (deferred_) {
    // The wait is over but nothing was sent; this lets the next Start use the short pause.
    woke_while_deferred_ = true;
    deferred_ = false;
  } else {
    target_->Fire();
  }
  delete fired;
}

ServerSuggestProvider::ServerSuggestProvider(NuvroService* nuvro, SuggestThrottle* throttle,
                                             OmbrixSuggestCache* cache, Clock* clock, NetworkUseAdapter* network)
    : nuvro_(nuvro), throttle_(throttle), cache_(cache), clock_(clock), network_(network) {}

ServerSuggestProvider::~ServerSuggestProvider() {}

// Reads the query when the pause ends: "w", "we", "wea" typed quickly send just "wea".
void ServerSuggestProvider::Fire() { nuvro_->Request(last_query_, this); }

void ServerSuggestProvider::Query(const GString& query, const GTime&) {
  if (network_->MayUseNetwork()) throttle_->Start();
  last_query_ = query;
}

void ServerSuggestProvider::Suspend() {
  Defer();
  nuvro_->CancelAll();
}

void ServerSuggestProvider::OnReply(const GString& query, const GVector<SuggestionData*>& results) {
  network_->ClearUseCount();
  throttle_->ResetFailures();
  // One time serves both storing and looking up, so the new entry has age zero when it is read
  // back.
  GTime now = clock_->Now();
  bool stored = cache_->StoreAnswer(query, limit_, results, now);
  if (cached_ == nullptr) return;
  // The fresh entry answers the current query without asking again; an
  // answer the cache could not keep (the disk full) is offered all the same.
  if (stored) {
    // Looks up the provider's current query, not the one replied to, so a late reply for "we" can
    // help "wea" only as a prefix.
    cached_->LookupAndAnswer(now);
  } else {
    cached_->AnswerUnstored(query, results, now);
  }
}

void ServerSuggestProvider::OnFailure(int32_t status) {
  network_->CountUse();
  // Only these three statuses feed the back-off; other failures just count as network use.
  if (status == kKeftStatusInternalError || status == kKeftStatusBadGateway || status == kKeftStatusUnavailable) {
    throttle_->OnOverload();
  }
}
