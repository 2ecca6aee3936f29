// The location service's server query: its adapter, the reply taken over and
// the merged position.
#include "common/keft/services/public/locationqueryservice.h"

#include "common/base/public/logging.h"

namespace {

// Copies presence along with the value: a field unset in from ends up unset in to, so no old value
// is left behind.
template <typename Field>
void CopyField(const Field& from, Field* to) {
  if (from.has()) {
    to->Set(from.value());
  } else {
    to->Clear();
  }
}

void CopyCellId(const LocCellIdProto& from, LocCellIdProto* to) {
  CopyField(from.location_area_code, &to->location_area_code);
  CopyField(from.cell_id, &to->cell_id);
  CopyField(from.network_code, &to->network_code);
  CopyField(from.country_code, &to->country_code);
}

}  // namespace

LocationQueryService::LocationQueryService(LocRequestProto* request) : request_(request) {}

LocationQueryService::~LocationQueryService() {
  if (adapter_ != nullptr) adapter_->Cancel();
  delete reply_;
}

// The query makes itself the adapter's listener, so the caller's listener is handed this query and
// not the inner request.
void LocationQueryService::Start(RequestListener* listener) {
  KDEXPECT(listener_ == nullptr);
  adapter_ = new LocationQueryRequestAdapter(this, request_.NewCall());
  // Stored before the send begins because the send can fail inside Start, as it does without a
  // multiplexer; a listener stored afterwards would miss that end.
  listener_ = listener;
  LogDebug("KEFT query service started");
  adapter_->Start(this);
}

void LocationQueryService::Cancel() {
  if (adapter_ == nullptr) return;
  // Both members are cleared before the adapter is cancelled, so a nested Cancel returns at once
  // and a late end finds no listener to tell.
  LocationQueryRequestAdapter* adapter = adapter_;
  adapter_ = nullptr;
  listener_ = nullptr;
  adapter->Cancel();
}

const LocQueryReplyProto* LocationQueryService::GetReply() const { return reply_; }

const LocPositionProto& LocationQueryService::GetPosition() const { return position_; }

void LocationQueryService::OnComplete(AsyncRequest*) {
  // The listener may delete the query during the call, so it is taken into a local, the member is
  // cleared first and nothing of the query is touched afterwards.
  RequestListener* listener = listener_;
  listener_ = nullptr;
  if (listener != nullptr) listener->OnComplete(this);
}

void LocationQueryService::OnFailed(AsyncRequest*) {
  RequestListener* listener = listener_;
  listener_ = nullptr;
  if (listener != nullptr) listener->OnFailed(this);
}

void LocationQueryService::TakeReply() {
  LocQueryReplyProto* reply = request_.ResponseMessage();
  if (reply == nullptr) return;
  request_.ReleaseResponseMessage();
  // The reply now belongs to the query, so the one held before is deleted, unless the request
  // handed back the same object.
  if (reply != reply_) delete reply_;
  reply_ = reply;
  reply_text_ = reply->location_state.value();
  // Items are merged in reply order, so a later item's value wins over an earlier one's.
  for (int i = 0; i < reply->items.count(); ++i) {
    const LocReplyItemProto& item = reply->items[i];
    if (item.position.has()) MergePosition(item.position.value());
  }
}

// Fields 1 to 4 and 6 to 14; the place features (5) are read from the reply
// itself.
void LocationQueryService::MergePosition(const LocPositionProto& position) {
  // Guarded because Mutable would otherwise create an empty pair. An item without coordinates
  // leaves the earlier pair alone; one with them replaces both halves, so latitude and longitude
  // come from the same item.
  if (position.lat_lng.has()) {
    const LocLatLngProto& lat_lng = position.lat_lng.value();
    LocLatLngProto* merged = position_.lat_lng.Mutable();
    CopyField(lat_lng.latitude_e7, &merged->latitude_e7);
    CopyField(lat_lng.longitude_e7, &merged->longitude_e7);
  }
  CopyField(position.field2, &position_.field2);
  CopyField(position.field3, &position_.field3);
  CopyField(position.field4, &position_.field4);
  CopyField(position.field6, &position_.field6);
  CopyField(position.field7, &position_.field7);
  CopyField(position.field8, &position_.field8);
  CopyField(position.field9, &position_.field9);
  CopyField(position.field10, &position_.field10);
  CopyField(position.field11, &position_.field11);
  CopyField(position.field12, &position_.field12);
  CopyField(position.field13, &position_.field13);
  // Like the coordinates, the cell is replaced as a whole or left as it was.
  if (position.cell_id.has()) CopyCellId(position.cell_id.value(), position_.cell_id.Mutable());
}

LocationQueryRequestAdapter::LocationQueryRequestAdapter(LocationQueryService* query, KeftCall* call)
    : RequestAdapter("LocationQueryRequestAdapter", call), query_(query) {}

void LocationQueryRequestAdapter::OnInnerComplete(AsyncRequest*) {
  LogDebug("KEFT query adapter request complete");
  // The send has ended, so the pointer is dropped and neither Cancel nor the destructor will
  // cancel this adapter later.
  query_->adapter_ = nullptr;
  query_->TakeReply();
}

void LocationQueryRequestAdapter::OnInnerFailed(AsyncRequest*) {
  LogDebug("KEFT query adapter request failed");
  query_->adapter_ = nullptr;
}

LocationQueryFactory::~LocationQueryFactory() = default;

LocationQueryService* LocationQueryFactory::CreateQuery(LocRequestProto* request) {
  return new LocationQueryService(request);
}
