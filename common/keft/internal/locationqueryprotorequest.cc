// The location service's request class.
#include "common/keft/public/locationqueryprotorequest.h"

// Ties a location request message to the service name it is sent under.
const char kLocationQueryServiceName[] = "g:loc/ql";

LocationQueryProtoRequest::LocationQueryProtoRequest(LocRequestProto* request)
    : KeftTypedProtoRequest(GString::FromUtf8(kLocationQueryServiceName), request) {}
