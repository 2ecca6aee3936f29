// NuvroService: sends the suggestion request of a query to "g:nvr/s" and
// turns the reply's results into suggestion data; at most 10 requests are
// outstanding, the oldest giving way. UI thread only.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/keft/public/nuvroprotorequest.h"
#include "vusk/common/inc/suggestservice.h"

// What the suggestion request takes from the location service.
class SuggestLocationSource {
 public:
  virtual ~SuggestLocationSource();
  // Whether the user has location use on.
  virtual bool IsEnabled() = 0;
  // The current position in degrees; false when there is none.
  virtual bool GetPosition(double* latitude, double* longitude) = 0;
};

// Told of the end of each request that was not dropped.
class NuvroReplyListener {
 public:
  virtual ~NuvroReplyListener();
  // results hold the data of the reply's usable items, in order, valid
  // during the call.
  virtual void OnReply(const GString& query, const GVector<SuggestionData*>& results) = 0;
  // status: the HTTP or multiplexer status of the failed call.
  virtual void OnFailure(int32_t status) = 0;
};

class NuvroService : public RequestListener {
 public:
  static constexpr int kMaxOutstanding = 10;

  // location is not owned and must outlive the service.
  explicit NuvroService(SuggestLocationSource* location);
  // Cancels what is outstanding; no listener is told.
  ~NuvroService() override;
  NuvroService(const NuvroService&) = delete;
  NuvroService& operator=(const NuvroService&) = delete;

  // Sends the request of query at once; listener hears its end.
  void Request(const GString& query, NuvroReplyListener* listener);
  // Cancels every outstanding request; no listener is told.
  void CancelAll();
  int outstanding() const { return outstanding_.count(); }

  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;

 private:
  struct Entry {
    NuvroProtoRequest* request;
    NuvroSuggestRequestProto* message;
    KeftCall* call;
    NuvroReplyListener* listener;
  };

  // Takes the entry of call off the list; null when it is not known.
  Entry* TakeEntry(AsyncRequest* call);
  // Cancels the entry's call when it still runs, then deletes it.
  static void Drop(Entry* entry, bool cancel);
  // The data of the reply's items, in order.
  void ReadReply(const NuvroSuggestResponseProto& reply, GVector<SuggestionData*>* out) const;

  GVector<Entry*> outstanding_;
  SuggestLocationSource* location_;
};
