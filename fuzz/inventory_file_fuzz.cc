// Fuzz target for the readers of the inventory files, which also carry the
// server's inventory replies: every input is read as a reply, as one item
// and as the mapping of the preinstalled icons.
#include <cstddef>
#include <cstdint>

#include "common/keft/public/inventoryproto.h"
#include "vusk/common/inc/inventoryproviders.h"

namespace {

// A reply that parses is written again as the files keep it. What is
// written must parse to as many items, and after one more round (strings
// settle on their stored form) writing and reading agree byte for byte.
void ReadReply(const GVector<uint8_t>& bytes) {
  InventoryResponse reply;
  DataReader reader(&bytes);
  if (!reply.ParseFrom(&reader)) return;
  GVector<uint8_t> rounds[3];
  InventoryResponse* current = &reply;
  InventoryResponse again[3];
  for (int i = 0; i < 3; ++i) {
    DataWriter writer(&rounds[i]);
    SerializeInventoryItems(*current, &writer);
    DataReader back(&rounds[i]);
    if (!again[i].ParseFrom(&back) || again[i].count() != reply.count()) __builtin_trap();
    current = &again[i];
  }
  if (!rounds[1].Equals(rounds[2])) __builtin_trap();
}

void ReadItem(const GVector<uint8_t>& bytes) {
  InventoryItem item;
  DataReader reader(&bytes);
  if (!item.ParseFrom(&reader)) return;
  GVector<uint8_t> rounds[3];
  for (GVector<uint8_t>& round : rounds) {
    DataWriter writer(&round);
    item.SerializeTo(&writer);
    DataReader back(&round);
    item = InventoryItem();
    if (!item.ParseFrom(&back)) __builtin_trap();
  }
  if (!rounds[1].Equals(rounds[2])) __builtin_trap();
}

// Each address takes at least its 2-byte length after the 8-byte head.
void ReadIconMapping(const GVector<uint8_t>& bytes) {
  GVector<GString> addresses = ParseIconMapping(bytes);
  if (!addresses.IsEmpty() && 8 + 2 * static_cast<int64_t>(addresses.count()) > bytes.count()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GVector<uint8_t> bytes(static_cast<int>(size), data);
  ReadReply(bytes);
  ReadItem(bytes);
  ReadIconMapping(bytes);
  return 0;
}
