// The request of the location service: one location request message out,
// one reply message back.
#pragma once

#include "common/keft/public/keftprotorequest.h"
#include "common/keft/public/locationproto.h"

extern const char kLocationQueryServiceName[];  // "g:loc/ql"

class LocationQueryProtoRequest : public KeftTypedProtoRequest<LocRequestProto, LocQueryReplyProto> {
 public:
  // request stays the sender's and must outlive the sends.
  explicit LocationQueryProtoRequest(LocRequestProto* request);
};
