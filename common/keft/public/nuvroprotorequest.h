// The request of the suggestion service: one suggestion request message out,
// one reply message back.
#pragma once

#include "common/keft/public/keftprotorequest.h"
#include "common/keft/public/nuvroproto.h"

extern const char kNuvroServiceName[];  // "g:nvr/s"

class NuvroProtoRequest : public KeftTypedProtoRequest<NuvroSuggestRequestProto, NuvroSuggestResponseProto> {
 public:
  // request stays the sender's.
  explicit NuvroProtoRequest(NuvroSuggestRequestProto* request);
};
