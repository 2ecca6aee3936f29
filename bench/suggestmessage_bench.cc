// The cost of encoding and decoding a typical suggestion reply: ten results,
// mostly query suggestions with a navigation, an ad and a listing.
#include <string>

#include "bench/bench.h"
#include "common/keft/public/nuvroproto.h"

namespace {

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

void FillReply(NuvroSuggestResponseProto* reply) {
  for (int i = 0; i < 7; ++i) {
    NuvroResultItemProto* item = reply->results.Add();
    item->kind.Set(kNuvroResultSuggestion);
    NuvroSuggestionResultProto* suggestion = item->suggestion.Mutable();
    suggestion->kind.Set(kNuvroSuggestionQuery);
    suggestion->text.Set(G("weather forecast " + std::to_string(i)));
  }
  NuvroResultItemProto* nav = reply->results.Add();
  nav->kind.Set(kNuvroResultSuggestion);
  nav->suggestion.Mutable()->text.Set(G("http://www.weather.example/"));
  nav->suggestion.Mutable()->title.Set(G("The Weather Site"));
  NuvroResultItemProto* ad = reply->results.Add();
  ad->kind.Set(kNuvroResultAd);
  ad->ad.Mutable()->text.Set(G("Umbrellas for every weather"));
  NuvroResultItemProto* listing = reply->results.Add();
  listing->kind.Set(kNuvroResultListing);
  listing->listing.Mutable()->text.Set(G("Weather Station Cafe"));
  listing->listing.Mutable()->point.Mutable()->latitude.Set(51.5);
}

}  // namespace

int main() {
  NuvroSuggestResponseProto reply;
  FillReply(&reply);
  OwningDataWriter encoded;
  reply.SerializeTo(&encoded);
  GVector<uint8_t> bytes = encoded.bytes_written();

  long total = 0;
  bench::Run("suggestion reply encode, 10 results", [&](long) {
    OwningDataWriter writer;
    reply.SerializeTo(&writer);
    total += writer.bytes_written().count();
  });
  bench::Run("suggestion reply decode, 10 results", [&](long) {
    NuvroSuggestResponseProto parsed;
    DataReader reader(&bytes);
    if (parsed.ParseFrom(&reader, nullptr)) total += parsed.results.count();
  });
  return total > 0 ? 0 : 1;
}
