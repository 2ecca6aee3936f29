// The suggestion service's client: the request of one query, the list of
// outstanding requests, and the reply's items as suggestion data.
#include "vusk/common/inc/nuvroservice.h"

#include "common/base/public/logging.h"

// Sends queries for suggestions as asynchronous calls and turns the replies into SuggestionData
// for a listener. Request puts an Entry, which holds the message and the request object until Drop
// frees them, at the end of outstanding_, so the list runs from oldest to newest. OnComplete and
// OnFailed take the Entry out by its call, tell the listener and free it. CancelAll and the limit
// in Request cancel instead, and Drop itself tells the listener nothing.
SuggestLocationSource::~SuggestLocationSource() {}

NuvroReplyListener::~NuvroReplyListener() {}

NuvroService::NuvroService(SuggestLocationSource* location) : location_(location) {}

// Calls under way were started with this object as their callback, so they are cancelled before it
// goes.
NuvroService::~NuvroService() { CancelAll(); }

void NuvroService::Request(const GString& query, NuvroReplyListener* listener) {
  NuvroSuggestRequestProto* message = new NuvroSuggestRequestProto;
  message->query.Set(query);
  bool location_used = location_->IsEnabled();
  NuvroRequestFlagsProto* flags = message->flags.Mutable();
  flags->flag3.Set(true);
  flags->flag6.Set(true);
  flags->location_used.Set(location_used);
  double latitude = 0.0;
  double longitude = 0.0;
  // Location use may be on with no position known: the flag is then true and the position is left
  // out.
  if (location_used && location_->GetPosition(&latitude, &longitude)) {
    NuvroPointProto* position = message->position.Mutable();
    position->latitude.Set(latitude);
    position->longitude.Set(longitude);
  }
  if (outstanding_.count() >= kMaxOutstanding) {
    Drop(outstanding_[0], true);
    outstanding_.Erase(outstanding_.begin(), 1);
  }
  Entry* entry = new Entry{new NuvroProtoRequest(message), message, nullptr, listener};
  entry->call = entry->request->NewCall();
  // Listed before Start, so that a callback during Start would already find the entry.
  outstanding_.Append(entry);
  entry->call->Start(this);
}

void NuvroService::CancelAll() {
  for (Entry* entry : outstanding_) Drop(entry, true);
  outstanding_.Resize(0);
}

// Hands the entry over to the caller, who must Drop it.
NuvroService::Entry* NuvroService::TakeEntry(AsyncRequest* call) {
  for (int i = 0; i < outstanding_.count(); ++i) {
    Entry* entry = outstanding_[i];
    if (entry->call != call) continue;
    outstanding_.Erase(outstanding_.begin() + i, 1);
    return entry;
  }
  LogWarningIfEnabled("Request information not found!");
  return nullptr;
}

void NuvroService::Drop(Entry* entry, bool cancel) {
  if (cancel) entry->call->Cancel();
  delete entry->request;
  delete entry->message;
  delete entry;
}

// The entry leaves the list before its listener is told, so that a new
// request made from the listener never drops it a second time.
void NuvroService::OnComplete(AsyncRequest* call) {
  Entry* entry = TakeEntry(call);
  if (entry == nullptr) return;
  GVector<SuggestionData*> results;
  if (const NuvroSuggestResponseProto* reply = entry->request->ResponseMessage()) ReadReply(*reply, &results);
  // The items are deleted right after this call, so a listener that keeps one has to clone it. A
  // missing reply message gives an empty vector here, not a failure.
  entry->listener->OnReply(entry->message->query.value(), results);
  for (SuggestionData* data : results) delete data;
  Drop(entry, false);
}

void NuvroService::OnFailed(AsyncRequest* call) {
  Entry* entry = TakeEntry(call);
  if (entry == nullptr) return;
  KeftResponse* response = static_cast<KeftCall*>(call)->response();
  // 0 stands for a call that failed without a response.
  entry->listener->OnFailure(response != nullptr ? response->Status() : 0);
  Drop(entry, false);
}

void NuvroService::ReadReply(const NuvroSuggestResponseProto& reply, GVector<SuggestionData*>* out) const {
  for (int i = 0; i < reply.results.count(); ++i) {
    const NuvroResultItemProto& item = reply.results[i];
    SuggestionData* data = nullptr;
    switch (item.kind.value()) {
      case kNuvroResultAd:
        data = new LocalAdSuggestionData(item.ad.value().text.value());
        break;
      case kNuvroResultListing:
        data = new BrnqSuggestionData(item.listing.value().text.value());
        break;
      case kNuvroResultSuggestion: {
        const NuvroSuggestionResultProto& suggestion = item.suggestion.value();
        if (suggestion.kind.value() == kNuvroSuggestionNavigation) {
          data = new NavSuggestionData(suggestion.text.value(), suggestion.title.value());
        } else if (suggestion.kind.value() == kNuvroSuggestionQuery) {
          data = new TextSuggestionData(kSuggestionQuery, suggestion.text.value());
        } else {
          KDEXPECT(false);
        }
        break;
      }
      case 4:
      case 5:
        // Kinds the client does not expect.
        KDEXPECT(false);
        break;
      case kNuvroResultPin:
        // Asks again when the reply arrives, so pins are dropped if location use was switched off
        // while the request was out.
        if (location_->IsEnabled()) data = new ZorapSuggestionData(item.pin.value().query.value());
        break;
      default:
        break;
    }
    if (data != nullptr) out->Append(data);
  }
}
