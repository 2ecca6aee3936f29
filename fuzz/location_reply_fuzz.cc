// Fuzz target for the location service's reading of a place reply: every
// input parsed as a location reply, each item's position read for place
// names. Each name found must be the text of one of the position's features
// or labels, and the area of every extent must be a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "vusk/common/inc/locationserviceimpl.h"

namespace {

bool IsCandidateText(const LocPositionProto& position, const GString& name) {
  for (int i = 0; i < position.features.count(); ++i) {
    const LocFeatureProto& feature = position.features[i];
    if (feature.name.value().Equals(name)) return true;
    const LocLabelListProto& labels = feature.label_list.value();
    for (int j = 0; j < labels.labels.count(); ++j) {
      if (labels.labels[j].text.value().Equals(name)) return true;
    }
  }
  return false;
}

void ReadPosition(const LocPositionProto& position) {
  Location location;
  ReadPlaceNames(position, &location);
  for (const GString* name : {&location.place_name1, &location.place_name2, &location.place_name3}) {
    if (!name->IsEmpty() && !IsCandidateText(position, *name)) __builtin_trap();
  }
  for (int i = 0; i < position.features.count(); ++i) {
    if (std::isnan(PlaceAreaSquareMiles(position.features[i].extent.value()))) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> bytes(static_cast<int>(size), data);
  DataReader reader(&bytes);
  LocQueryReplyProto reply;
  if (!reply.ParseFrom(&reader, nullptr)) return 0;
  for (int i = 0; i < reply.items.count(); ++i) {
    if (reply.items[i].position.has()) ReadPosition(reply.items[i].position.value());
  }
  return 0;
}
