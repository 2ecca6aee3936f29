// One server query of the location service: a location request message goes
// out to "g:loc/ql", and the reply is kept with the positions of its items
// merged into one. UI thread only.
#pragma once

#include "common/base/public/asynccall.h"
#include "common/base/public/gstring.h"
#include "common/keft/public/locationproto.h"
#include "common/keft/public/locationqueryprotorequest.h"

class LocationQueryRequestAdapter;

// Started once; its listener hears the query itself end. Deleted by its
// owner after that, or instead of it once cancelled.
class LocationQueryService : public AsyncRequest, private RequestListener {
 public:
  // request stays the caller's and must outlive the query.
  explicit LocationQueryService(LocRequestProto* request);
  void Start(RequestListener* listener) override;
  // The running send is withdrawn; no listener is told.
  void Cancel() override;
  ~LocationQueryService() override;
  LocationQueryService(const LocationQueryService&) = delete;
  LocationQueryService& operator=(const LocationQueryService&) = delete;

  // Null before a reply.
  virtual const LocQueryReplyProto* GetReply() const;
  virtual const LocPositionProto& GetPosition() const;
  // The reply's state text (empty before a reply).
  const GString& reply_text() const { return reply_text_; }

 private:
  friend class LocationQueryRequestAdapter;

  void OnComplete(AsyncRequest* request) override;
  void OnFailed(AsyncRequest* request) override;
  // The reply is taken over from the request, and its items' positions
  // merged.
  void TakeReply();
  // Copies what the item's position carries over the merged position.
  void MergePosition(const LocPositionProto& position);

  LocationQueryProtoRequest request_;
  GString reply_text_;
  LocPositionProto position_;
  LocQueryReplyProto* reply_ = nullptr;
  LocationQueryRequestAdapter* adapter_ = nullptr;
  RequestListener* listener_ = nullptr;
};

class LocationQueryRequestAdapter : public RequestAdapter {
 public:
  // call: a new call of the query's request.
  LocationQueryRequestAdapter(LocationQueryService* query, KeftCall* call);

 protected:
  void OnInnerComplete(AsyncRequest* inner) override;
  void OnInnerFailed(AsyncRequest* inner) override;

 private:
  LocationQueryService* query_;
};

// Makes the queries of the location service; owned by the services.
class LocationQueryFactory {
 public:
  virtual ~LocationQueryFactory();
  // The caller owns the query; request stays the caller's.
  virtual LocationQueryService* CreateQuery(LocRequestProto* request);
};
