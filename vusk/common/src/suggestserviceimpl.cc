// The suggest service: normalising the query, asking the providers in turn,
// merging their answers into one sorted, capped list and handing listeners
// its de-duplicated head.
#include "vusk/common/inc/suggestserviceimpl.h"

#include "common/base/public/ghashmap.h"
#include "common/base/public/logging.h"

namespace {

// A taken entry of the de-duplicated list, keyed by the suggestion itself:
// equal when Suggestion::Compare finds no difference.
struct TakenEntry {
  const Suggestion* key;
};

struct TakenKeys {
  typedef const Suggestion* Key;
  static const Key& KeyOf(const TakenEntry* entry) { return entry->key; }
  // Case-folded, since suggestions that differ only in case compare equal.
  static uint32_t Hash(const Key& key) {
    int32_t kind = key->GetType();
    if (kind == kSuggestionBrnq || kind == kSuggestionLocalAd) {
      KDEXPECT(false);
      return GString().Hash();
    }
    return key->data()->GetText().ToLower().Hash();
  }
  static bool Equal(const Key& a, const Key& b) { return a->Compare(*b) == 0; }
};

}  // namespace

SuggestServiceImpl::SuggestServiceImpl(Clock* clock) : clock_(clock) {}

SuggestServiceImpl::~SuggestServiceImpl() { merged_.Free(); }

void SuggestServiceImpl::ClearResults() { merged_.Clear(); }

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
  if (!query_.IsEmpty() && query_.Equals(normalized)) return;
  for (SuggestServiceListener* listener : listeners_) listener->OnCleared(query_);
  query_ = normalized;
  for (SuggestProvider* provider : providers_) {
    provider->Query(query_, now);
    provider->SetLimit(limit_);
  }
  NotifyResults();
}

void SuggestServiceImpl::AddProvider(SuggestProvider* provider) {
  KDASSERT(provider != nullptr);
  providers_.Append(provider);
}

void SuggestServiceImpl::AddListener(SuggestServiceListener* listener) { listeners_.Append(listener); }

void SuggestServiceImpl::RemoveListener(SuggestServiceListener* listener) {
  for (SuggestServiceListener** at = listeners_.begin(); at != listeners_.end(); ++at) {
    if (*at == listener) {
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
  cap_ = count * 3 / 2;
  for (SuggestProvider* provider : providers_) provider->SetLimit(limit_);
  if (count > old) {
    ClearResults();
    QueryChanged(query_);
  }
}

void SuggestServiceImpl::ClearCache() {}

int SuggestServiceImpl::Order(const Suggestion& a, const Suggestion& b) {
  if (a.score() != b.score()) return a.score() > b.score() ? -1 : 1;
  return a.Compare(b);
}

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
  for (int i = merged_.count() - 1; i >= 0; --i) {
    SuggestProvider* owner = merged_[i].provider();
    KDEXPECT(owner != nullptr);
    if (owner == provider || owner == nullptr) merged_.Erase(i);
  }
  for (int i = 0; i < results.count(); ++i) {
    int place = PlaceOf(results[i]);
    if (place >= cap_) continue;
    merged_.Insert(place, results[i]);
    if (merged_.count() > cap_) merged_.Erase(merged_.count() - 1);
  }
  NotifyResults();
}

void SuggestServiceImpl::Deduplicate(SuggestionVector* out) const {
  GHashMap<TakenEntry, TakenKeys> taken(1);
  GVector<TakenEntry> entries(limit_ > 0 ? limit_ : 0);
  for (int i = 0; i < merged_.count() && out->count() < limit_; ++i) {
    const Suggestion& candidate = merged_[i];
    if (taken.Find(&candidate) != nullptr) continue;
    TakenEntry* entry = &entries[out->count()];
    entry->key = &candidate;
    taken.Insert(entry);
    out->Append(candidate);
  }
}

void SuggestServiceImpl::NotifyResults() {
  for (SuggestServiceListener* listener : listeners_) {
    SuggestionVector unique;
    Deduplicate(&unique);
    listener->OnResults(unique);
  }
}
