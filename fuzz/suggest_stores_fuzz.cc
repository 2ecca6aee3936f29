// Fuzz target for the loaders of the query history (its three layouts, so
// the migrations too) and of the suggest cache. The first byte chooses the
// file and whether record 0 is the signature; the rest are its records.
// Oracle: a second start finds exactly what the first one loaded.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/base/public/scopedptr.h"
#include "common/base/winm/public/winmgtime.h"
#include "common/persistence/public/recordstore.h"
#include "common/persistence/public/winmfile.h"
#include "fuzz/fuzz_device.h"
#include "vusk/common/inc/historyserviceimpl.h"
#include "vusk/common/inc/ombrixsuggestcache.h"
#include "wince_device.h"

namespace {

// The WinmFileFactory below is built on this folder name, so the deleting, writing and loading of
// one input all work in the same place.
const char kFolder[] = "Ombrix Mobile";

typedef std::map<std::string, std::string> Entries;

std::string Utf8(const GString& text) {
  GVector<uint8_t> bytes;
  text.ToUtf8(&bytes);
  return std::string(bytes.begin(), bytes.end());
}

// The store lives in a ScopedPtr, so it is destroyed on return, before a loader opens the same
// file. A signature must have at least 8 readable bytes; with nullptr the first fuzzed record
// becomes record 0.
void WriteStore(FileFactory* files, const char* name, const char* signature,
                const std::vector<std::vector<uint8_t>>& records) {
  ScopedPtr<RecordStore> store(CreateRecordStore(files->Open(GString::FromUtf8(name), true)));
  int id = 0;
  if (signature != nullptr && store->AddRecord(&id)) {
    store->SetRecord(id, GVector<uint8_t>(8, reinterpret_cast<const uint8_t*>(signature)));
  }
  // A refused record ends the writing, so the file may hold fewer records than the input gave.
  for (const std::vector<uint8_t>& record : records) {
    if (!store->AddRecord(&id)) break;
    store->SetRecord(id, GVector<uint8_t>(static_cast<int>(record.size()), record.data()));
  }
}

// Builds a new service on each call, which makes each call one start. Scores are appended in rank
// order, so two entries of the same kind and text with scores 5 and 3 give "5;3;" and neither
// hides the other.
Entries HistoryEntries(Clock* clock, FileFactory* files) {
  HistoryServiceImpl history(clock, files);
  Entries entries;
  for (int i = 0; i < history.Count(); ++i) {
    HistoryEntry entry = history.GetEntryByRank(i, clock->Now());
    entries[std::to_string(entry.data->kind()) + ":" + Utf8(entry.data->GetText())] +=
        std::to_string(entry.score) + ";";
  }
  return entries;
}

// Gives each key its request count and then its texts in order, such as "2;foo;bar", so a changed
// count, text or order makes the maps differ.
Entries CacheEntries(FileFactory* files) {
  OmbrixSuggestCache cache(files);
  Entries entries;
  for (const SuggestCacheEntry* entry : cache.by_use()) {
    std::string texts = std::to_string(entry->requested_count);
    for (const SuggestionData* item : entry->data) texts += ";" + Utf8(item->GetText());
    entries[Utf8(entry->key)] = texts;
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzDeviceRoot();
  // Scores are asked for with the clock's time, so time passing between the two loads could change
  // them and trap without cause.
  WinceClockFreeze(true);
  WinmFileFactory files(GString::FromUtf8(kFolder));
  // One process runs many inputs, so each file goes, not just the chosen one: a leftover of
  // another layout could otherwise be loaded too.
  for (const char* name : {kHistoryFileV1, kHistoryFileV2, kHistoryFileV3, kSuggestCacheFile}) {
    files.Delete(GString::FromUtf8(name));
  }
  // The top bit set means no signature, and the low two bits choose the file. 0x81 thus gives the
  // second name, kHistoryFileV2, unsigned, and 0x03 gives a signed suggest cache.
  const bool signed_file = (data[0] & 0x80) == 0;
  const std::vector<std::vector<uint8_t>> records = FuzzRecords(data + 1, size - 1);
  WinmClock clock;
  switch (data[0] & 3) {
    case 0:
    case 1:
    case 2: {
      const char* names[] = {kHistoryFileV3, kHistoryFileV2, kHistoryFileV1};
      // The first layout has no signature record.
      bool v1 = (data[0] & 3) == 2;
      WriteStore(&files, names[data[0] & 3], signed_file && !v1 ? kHistorySignature : nullptr, records);
      // This load may rewrite the store, for instance by migrating it; the next one starts from
      // whatever it left behind.
      Entries first = HistoryEntries(&clock, &files);
      if (HistoryEntries(&clock, &files) != first) __builtin_trap();
      break;
    }
    default: {
      WriteStore(&files, kSuggestCacheFile, signed_file ? kSuggestCacheSignature : nullptr, records);
      Entries first = CacheEntries(&files);
      if (CacheEntries(&files) != first) __builtin_trap();
      break;
    }
  }
  return 0;
}
