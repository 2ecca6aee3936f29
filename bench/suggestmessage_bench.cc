// The cost of encoding and decoding a typical suggestion reply: ten results,
// mostly query suggestions with a navigation, an ad and a listing. Where
// libprotobuf is installed the same content goes through it too, from a
// .proto of the same shape, and the two are compared.
#include <cstdio>
#include <functional>
#include <string>

#include "bench/bench.h"
#include "bench/callgrind.h"
#include "common/keft/public/nuvroproto.h"

#ifdef OMBRIX_BENCH_LIBPROTOBUF
#include "suggestmessage_bench.pb.h"
#endif

namespace {

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

// Both FillReply versions take their texts from here and from the constants below, so the two
// encodings can be compared byte for byte.
std::string Query(int i) { return "weather forecast " + std::to_string(i); }
const char kNavigationText[] = "http://www.weather.example/";
const char kNavigationTitle[] = "The Weather Site";
const char kAdText[] = "Umbrellas for every weather";
const char kListingText[] = "Weather Station Cafe";
constexpr double kListingLatitude = 51.5;

// Seven queries, "weather forecast 0" to "weather forecast 6", then a navigation, an ad and a
// listing make the ten results. The libprotobuf version must set the same fields to the same
// values, with the results in the same order, or main finds the bytes different and stops.
void FillReply(NuvroSuggestResponseProto* reply) {
  for (int i = 0; i < 7; ++i) {
    NuvroResultItemProto* item = reply->results.Add();
    item->kind.Set(kNuvroResultSuggestion);
    NuvroSuggestionResultProto* suggestion = item->suggestion.Mutable();
    suggestion->kind.Set(kNuvroSuggestionQuery);
    suggestion->text.Set(G(Query(i)));
  }
  NuvroResultItemProto* nav = reply->results.Add();
  nav->kind.Set(kNuvroResultSuggestion);
  // This suggestion's own kind is left unset, here and in the libprotobuf version; a change to one
  // side has to be made on the other as well.
  nav->suggestion.Mutable()->text.Set(G(kNavigationText));
  nav->suggestion.Mutable()->title.Set(G(kNavigationTitle));
  NuvroResultItemProto* ad = reply->results.Add();
  ad->kind.Set(kNuvroResultAd);
  ad->ad.Mutable()->text.Set(G(kAdText));
  NuvroResultItemProto* listing = reply->results.Add();
  listing->kind.Set(kNuvroResultListing);
  listing->listing.Mutable()->text.Set(G(kListingText));
  listing->listing.Mutable()->point.Mutable()->latitude.Set(kListingLatitude);
}

#ifdef OMBRIX_BENCH_LIBPROTOBUF
void FillReply(ombrix_bench::SuggestResponse* reply) {
  for (int i = 0; i < 7; ++i) {
    ombrix_bench::ResultItem* item = reply->add_results();
    item->set_kind(kNuvroResultSuggestion);
    item->mutable_suggestion()->set_kind(kNuvroSuggestionQuery);
    item->mutable_suggestion()->set_text(Query(i));
  }
  ombrix_bench::ResultItem* nav = reply->add_results();
  nav->set_kind(kNuvroResultSuggestion);
  nav->mutable_suggestion()->set_text(kNavigationText);
  nav->mutable_suggestion()->set_title(kNavigationTitle);
  ombrix_bench::ResultItem* ad = reply->add_results();
  ad->set_kind(kNuvroResultAd);
  ad->mutable_ad()->set_text(kAdText);
  ombrix_bench::ResultItem* listing = reply->add_results();
  listing->set_kind(kNuvroResultListing);
  listing->mutable_listing()->set_text(kListingText);
  listing->mutable_listing()->mutable_point()->set_latitude(kListingLatitude);
}
#endif

// One body to measure. The name is also the key by which a process under callgrind finds its body
// in MeasuringRun, so names must differ from each other and hold no tab, which ends the name
// there.
struct Measured {
  std::string name;
  std::function<void(long)> body;
  // Stays -1 until InstructionsPerOp has answered, and -1 is also its answer on failure.
  double instructions = -1;
};

// "<ours> instructions/op" and, when libprotobuf's figure is known, the ratio
// beside the goal.
void PrintFigures(const Measured& ours, const Measured* theirs) {
  if (ours.instructions < 0) {
    std::printf("%s: instructions not counted (valgrind missing)\n", ours.name.c_str());
    return;
  }
  std::printf("%s: %.0f instructions/op", ours.name.c_str(), ours.instructions);
  // Null in a build without libprotobuf, -1 when its count failed; the test also rules out a
  // division by zero. With 12000 for ours and 10000 for theirs the ratio printed is 1.20x.
  if (theirs != nullptr && theirs->instructions > 0) {
    std::printf("; libprotobuf %.0f instructions/op, %.2fx (goal: within 1.5x)", theirs->instructions,
                ours.instructions / theirs->instructions);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  NuvroSuggestResponseProto reply;
  FillReply(&reply);
  OwningDataWriter encoded;
  reply.SerializeTo(&encoded);
  GVector<uint8_t> bytes = encoded.bytes_written();

  // The bodies add their sizes or result counts here, so their work is used; the exit status
  // depends on it.
  long total = 0;
  Measured encode{"suggestion reply encode, 10 results", [&](long) {
                    // The writer is made anew each time, so its set-up is part of the cost, as the
                    // new string is in the libprotobuf body.
                    OwningDataWriter writer;
                    reply.SerializeTo(&writer);
                    total += writer.bytes_written().count();
                  }};
  Measured decode{"suggestion reply decode, 10 results", [&](long) {
                    NuvroSuggestResponseProto parsed;
                    DataReader reader(&bytes);
                    if (parsed.ParseFrom(&reader, nullptr)) total += parsed.results.count();
                  }};
  Measured* theirs_encode = nullptr;
  Measured* theirs_decode = nullptr;
#ifdef OMBRIX_BENCH_LIBPROTOBUF
  ombrix_bench::SuggestResponse pb_reply;
  FillReply(&pb_reply);
  std::string pb_bytes = pb_reply.SerializeAsString();
  Measured pb_encode{"libprotobuf encode, 10 results", [&](long) {
                       std::string out;
                       pb_reply.SerializeToString(&out);
                       total += static_cast<long>(out.size());
                     }};
  Measured pb_decode{"libprotobuf decode, 10 results", [&](long) {
                       ombrix_bench::SuggestResponse parsed;
                       if (parsed.ParseFromArray(pb_bytes.data(), static_cast<int>(pb_bytes.size()))) {
                         total += parsed.results_size();
                       }
                     }};
  theirs_encode = &pb_encode;
  theirs_decode = &pb_decode;
#endif
  // The last two are null without libprotobuf, so each loop over this array skips null entries.
  Measured* all[] = {&encode, &decode, theirs_encode, theirs_decode};
  // A measuring run does its one body and ends inside MeasuringRun.
  bool measuring = false;
  for (Measured* m : all) {
    // MeasuringRun returns true for a name that is not the one measured. With the operands of ||
    // swapped, that first true would keep the later bodies from being tried.
    if (m != nullptr) measuring = bench::MeasuringRun(m->name, m->body) || measuring;
  }
  if (measuring) return 1;

  for (Measured* m : all) {
    if (m != nullptr) bench::Run(m->name, m->body);
  }
#ifdef OMBRIX_BENCH_LIBPROTOBUF
  // The sizes are compared first, so that compare never reads past the end of bytes.
  bool same = pb_bytes.size() == static_cast<size_t>(bytes.count()) &&
              pb_bytes.compare(0, pb_bytes.size(), reinterpret_cast<const char*>(bytes.data()), pb_bytes.size()) == 0;
  std::printf("encoded reply: %d bytes, %s libprotobuf's\n", bytes.count(), same ? "the same as" : "DIFFERENT from");
  // Differing bytes end the run before instructions are counted, since a ratio would then compare
  // unlike work.
  if (!same) return 1;
#endif
  for (Measured* m : all) {
    // Each body takes two callgrind runs, of 200 and 400 operations by default. Totals of 5000000
    // and 8000000 would give 3000000 / 200 = 15000 instructions.
    if (m != nullptr) m->instructions = bench::InstructionsPerOp(m->name);
  }
  PrintFigures(encode, theirs_encode);
  PrintFigures(decode, theirs_decode);
  return total > 0 ? 0 : 1;
}
