// The suggestion and cookie services of the stand-in server: reading the
// request message, building the reply message, and the fixtures' waits.
#include "server/services/client_services.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/base/public/datastream.h"
#include "common/base/public/gstring.h"
#include "common/keft/public/keftcookierequest.h"
#include "common/keft/public/nuvroproto.h"
#include "common/keft/public/nuvroprotorequest.h"
#include "server/services/service_bytes.h"

namespace ombrix::server {

namespace {

// Turns suggestion and cookie requests into canned replies and keeps a record of what arrived. A
// suggestion request is parsed into a plain record, logged, matched by query to a stored answer,
// held for that answer's delay and then serialized item by item; the cookie path does the same
// with one answer and a counter. The service callback and its handler share one state object,
// whose mutex guards answers and logs but is not held during a delay. Destroying a handler ends
// its delays, while the callback's own reference keeps the state alive.
SuggestRequestSeen ReadSuggestRequest(const MuxRequestRecord& record) {
  SuggestRequestSeen seen;
  seen.id = record.id;
  GVector<uint8_t> bytes(static_cast<int>(record.payload.size()),
                         reinterpret_cast<const uint8_t*>(record.payload.data()));
  DataReader reader(&bytes);
  NuvroSuggestRequestProto request;
  seen.parsed = request.ParseFrom(&reader, nullptr);
  seen.query = ToUtf8(request.query.value());
  seen.location_used = request.flags.value().location_used.value();
  seen.has_position = request.position.has();
  seen.latitude = request.position.value().latitude.value();
  seen.longitude = request.position.value().longitude.value();
  return seen;
}

void FillItem(const SuggestResult& result, NuvroResultItemProto* item) {
  item->kind.Set(result.kind);
  // The kind is already set, so an item without payload still reaches the client as a bare kind.
  if (!result.payload) return;
  GString text = FromUtf8(result.text);
  switch (result.kind) {
    case kNuvroResultAd:
      item->ad.Mutable()->text.Set(text);
      break;
    case kNuvroResultListing:
      item->listing.Mutable()->text.Set(text);
      break;
    case kNuvroResultSuggestion: {
      NuvroSuggestionResultProto* suggestion = item->suggestion.Mutable();
      suggestion->kind.Set(result.sub_kind);
      suggestion->text.Set(text);
      // An empty title leaves the field unset instead of set to empty text, which is how a query
      // suggestion goes out without one.
      if (!result.title.empty()) suggestion->title.Set(FromUtf8(result.title));
      break;
    }
    case kNuvroResultPin:
      item->pin.Mutable()->query.Set(text);
      break;
    // Kinds outside the four above carry no payload field, even when payload is true.
    default:
      break;
  }
}

SuggestResult Result(int kind, int sub_kind, const std::string& text, const std::string& title = "") {
  SuggestResult result;
  result.kind = kind;
  result.sub_kind = sub_kind;
  result.text = text;
  result.title = title;
  return result;
}

// A handler's waits before answering, which its owner can end at once.
class Waits {
 public:
  void Wait(int ms) {
    if (ms <= 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a wait that starts after EndAll and keeps a spurious wakeup from
    // cutting the delay short.
    ended_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ended_; });
  }
  void EndAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    ended_cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
};

}  // namespace

SuggestResult AdResult(const std::string& text) { return Result(kNuvroResultAd, 0, text); }
SuggestResult ListingResult(const std::string& text) { return Result(kNuvroResultListing, 0, text); }
SuggestResult QueryResult(const std::string& text) {
  return Result(kNuvroResultSuggestion, kNuvroSuggestionQuery, text);
}
SuggestResult NavResult(const std::string& address, const std::string& title) {
  return Result(kNuvroResultSuggestion, kNuvroSuggestionNavigation, address, title);
}
SuggestResult PinResult(const std::string& query) { return Result(kNuvroResultPin, 0, query); }
// Clearing payload makes FillItem stop after the kind, so a kind that normally has a payload can
// be sent without it.
SuggestResult KindOnlyResult(int kind) {
  SuggestResult result = Result(kind, 0, "");
  result.payload = false;
  return result;
}

// Status, encoding and delay keep their defaults, so this is an immediate 200.
SuggestAnswer SuggestResults(const std::vector<SuggestResult>& results) {
  SuggestAnswer answer;
  answer.results = results;
  return answer;
}

SuggestAnswer SuggestStatus(int status) {
  SuggestAnswer answer;
  answer.status = status;
  return answer;
}

// Items keep the order of the vector, and an empty vector gives a message with no items.
std::string SuggestReplyPayload(const std::vector<SuggestResult>& results) {
  NuvroSuggestResponseProto reply;
  for (const SuggestResult& result : results) FillItem(result, reply.results.Add());
  return Serialize(reply);
}

std::string CookiePayload(uint64_t cookie) {
  std::string out;
  // The shift binds tighter than the mask, so each pass takes one byte, highest first: for 0x0102,
  // shift 8 gives 0x01 and shift 0 gives 0x02, after six zero bytes.
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(cookie >> shift & 0xFF));
  return out;
}

// Shared by the handler and the service callback. The mutex guards the answers and the request
// log; waits has a lock of its own.
struct SuggestHandler::State {
  mutable std::mutex mutex;
  std::map<std::string, SuggestAnswer> answers;
  SuggestAnswer default_answer;
  std::vector<SuggestRequestSeen> requests;
  Waits waits;

  // Logs the request before waiting, so Requests() shows it while its answer is still pending. A
  // message that does not parse is logged too, and waits out the delay of the answer its query
  // selects before it gets 400.
  MuxAnswer Answer(const MuxRequestRecord& record) {
    SuggestRequestSeen seen = ReadSuggestRequest(record);
    SuggestAnswer answer;
    {
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back(seen);
      auto it = answers.find(seen.query);
      // A copy is taken under the lock, so a later SetAnswer does not change a reply already being
      // delayed.
      answer = it != answers.end() ? it->second : default_answer;
    }
    // Waiting happens outside the lock; otherwise one slow answer would block other requests, the
    // setters and the getters.
    waits.Wait(answer.delay_ms);
    if (!seen.parsed) return MakeAnswer(400, "");
    return MakeAnswer(answer.status, SuggestReplyPayload(answer.results), answer.encoding);
  }
};

SuggestHandler::SuggestHandler(MuxEndpoint* endpoint) : state_(std::make_shared<State>()) {
  // The callback captures the state and not the handler, so a call still running after the handler
  // is gone has valid data.
  std::shared_ptr<State> state = state_;
  endpoint->SetService(kNuvroServiceName, [state](const MuxRequestRecord& record) { return state->Answer(record); });
}

SuggestHandler::~SuggestHandler() { state_->waits.EndAll(); }

// Replaces an earlier answer for the same query. The match is on the exact UTF-8 text, case
// included.
void SuggestHandler::SetAnswer(const std::string& query, const SuggestAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->answers[query] = answer;
}

void SuggestHandler::SetDefaultAnswer(const SuggestAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->default_answer = answer;
}

std::vector<SuggestRequestSeen> SuggestHandler::Requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> SuggestHandler::Queries() const {
  std::vector<std::string> queries;
  // Requests() takes the lock and returns a copy. Locking here as well would deadlock, since the
  // mutex is not recursive.
  for (const SuggestRequestSeen& seen : Requests()) queries.push_back(seen.query);
  return queries;
}

struct CookieHandler::State {
  mutable std::mutex mutex;
  CookieAnswer answer;
  int requests = 0;
  Waits waits;

  // The request's content is not read: any record counts and gets the current answer. The cookie
  // bytes are sent whatever the status.
  MuxAnswer Answer(const MuxRequestRecord&) {
    CookieAnswer now;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++requests;
      now = answer;
    }
    waits.Wait(now.delay_ms);
    return MakeAnswer(now.status, CookiePayload(now.cookie));
  }
};

CookieHandler::CookieHandler(MuxEndpoint* endpoint, const CookieAnswer& answer) : state_(std::make_shared<State>()) {
  // Set before the service is registered, so no request can see the default answer and no lock is
  // needed yet.
  state_->answer = answer;
  std::shared_ptr<State> state = state_;
  endpoint->SetService(kCookieServiceName, [state](const MuxRequestRecord& record) { return state->Answer(record); });
}

CookieHandler::~CookieHandler() { state_->waits.EndAll(); }

void CookieHandler::SetAnswer(const CookieAnswer& answer) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->answer = answer;
}

int CookieHandler::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

}  // namespace ombrix::server
