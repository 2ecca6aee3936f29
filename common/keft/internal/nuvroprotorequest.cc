// The suggestion service's request class.
#include "common/keft/public/nuvroprotorequest.h"

// Hands a fixed service name and the caller's message to the typed base request.
const char kNuvroServiceName[] = "g:nvr/s";

NuvroProtoRequest::NuvroProtoRequest(NuvroSuggestRequestProto* request)
    : KeftTypedProtoRequest(GString::FromUtf8(kNuvroServiceName), request) {}
