// Version information of library files, read from the file's resources
// without loading it, and the queries into the version block.
#include <cstring>
#include <string>
#include <vector>

#include "wince/coredll/paths.h"
#include "wince/coredll/resource_table.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_strings.h"

namespace {

// Reads a little-endian word byte by byte, so p needs no alignment.
uint16_t Get16(const BYTE* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Rounds up to a multiple of 4: 6 becomes 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// VerQueryValueW has only the block's own length to go by: a block whose
// root claims more than the resource holds would send it past the copy.
DWORD ReadVersionBlock(LPCWSTR file_name, std::vector<uint8_t>* block) {
  if (file_name == nullptr) return ERROR_INVALID_PARAMETER;
  std::string host;
  DWORD error = 0;
  if (!WinceHostPath(file_name, &host, &error)) return error;
  ResourceTable table;
  if (DWORD e = ReadDeviceLibraryResources(host, &table)) return e;
  const ResourceEntry* entry = table.Find(RT_VERSION, MAKEINTRESOURCEW(1));
  if (entry == nullptr) return ERROR_RESOURCE_TYPE_NOT_FOUND;
  // A node header is three words, so 6 bytes is the least a block can have. The size is tested
  // first, before the length word is read. A root shorter than the resource is accepted.
  if (entry->size < 6 || Get16(entry->data) < 6 || Get16(entry->data) > entry->size) return ERROR_INVALID_DATA;
  block->assign(entry->data, entry->data + entry->size);
  return 0;
}

// One node of the version block: wLength, wValueLength, wType, key, value,
// children; offsets relative to the block, nodes 4-aligned.
struct Node {
  // Offsets count bytes and end is exclusive. key_length counts UTF-16 units without the
  // terminator.
  size_t start = 0, end = 0;
  size_t key = 0, key_length = 0;
  size_t value = 0, value_bytes = 0;
  // The length as stored in the node: characters for text, bytes for binary data. VerQueryValueW
  // hands out this number, while value_bytes serves the bounds checks.
  uint16_t value_length = 0;
  size_t children = 0;
};

// start must not exceed limit, or the unsigned subtraction wraps. On false the node may be partly
// filled and must not be used.
bool ReadNode(const BYTE* block, size_t start, size_t limit, Node* node) {
  if (limit - start < 6) return false;
  size_t length = Get16(block + start);
  if (length < 6 || length > limit - start) return false;
  node->start = start;
  node->end = start + length;
  node->key = start + 6;
  size_t k = node->key;
  while (k + 2 <= node->end && Get16(block + k) != 0) k += 2;
  // The key's terminator has to lie inside the node.
  if (k + 2 > node->end) return false;
  node->key_length = (k - node->key) / 2;
  node->value_length = Get16(block + start + 2);
  // Type 1 marks text, whose length counts 16-bit characters: a length of 5 is 10 bytes.
  node->value_bytes = Get16(block + start + 4) == 1 ? size_t{node->value_length} * 2 : node->value_length;
  node->value = Align4(k + 2);
  // The first test keeps the subtraction in the second from wrapping.
  if (node->value > node->end || node->value_bytes > node->end - node->value) return false;
  // For a node without children this may lie at or past end, and the loop in FindChild then does
  // not run.
  node->children = Align4(node->value + node->value_bytes);
  return true;
}

bool KeyEquals(const BYTE* block, const Node& node, const std::u16string& name) {
  if (node.key_length != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (WinceToLower(Get16(block + node.key + 2 * i)) != WinceToLower(name[i])) return false;
  }
  return true;
}

// Walks the siblings from one aligned end to the next. It moves forward because ReadNode refuses
// lengths under 6, and a malformed sibling ends the search.
bool FindChild(const BYTE* block, const Node& parent, const std::u16string& name, Node* found) {
  for (size_t at = parent.children; at < parent.end; at = Align4(found->end)) {
    if (!ReadNode(block, at, parent.end, found)) return false;
    if (KeyEquals(block, *found, name)) return true;
  }
  return false;
}

}  // namespace

extern "C" DWORD GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle) {
  // Cleared ahead of the failure paths, so the caller gets 0 here on failure too.
  if (handle != nullptr) *handle = 0;
  if (DWORD e = WinceFaultHit("GetFileVersionInfoSizeW")) {
    SetLastError(e);
    return 0;
  }
  std::vector<uint8_t> block;
  if (DWORD e = ReadVersionBlock(file_name, &block)) {
    SetLastError(e);
    return 0;
  }
  return static_cast<DWORD>(block.size());
}

extern "C" BOOL GetFileVersionInfoW(LPCWSTR file_name, DWORD, DWORD size, LPVOID data) {
  if (DWORD e = WinceFaultHit("GetFileVersionInfoW")) {
    SetLastError(e);
    return FALSE;
  }
  std::vector<uint8_t> block;
  DWORD error = data == nullptr ? ERROR_INVALID_PARAMETER : ReadVersionBlock(file_name, &block);
  // A cut block would send VerQueryValueW past the caller's buffer.
  if (error == 0 && size < block.size()) error = ERROR_INSUFFICIENT_BUFFER;
  if (error != 0) {
    SetLastError(error);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

// The value returned points into the caller's block, so it lasts as long as that block does.
extern "C" BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* value, PUINT length) {
  if (DWORD e = WinceFaultHit("VerQueryValueW")) {
    SetLastError(e);
    return FALSE;
  }
  if (block == nullptr || sub_block == nullptr || value == nullptr || length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const BYTE* bytes = static_cast<const BYTE*>(block);
  Node node;
  // The block comes without a size, so the root's length word is the limit for the whole walk;
  // ReadVersionBlock has checked that word against the resource.
  bool found = ReadNode(bytes, 0, Get16(bytes), &node);
  std::u16string path(sub_block);
  size_t at = 0;
  // Descends one node for each part between backslashes. Empty parts are skipped, so a lone
  // backslash answers the root's value. For "\VarFileInfo\Translation" the parts start at 1 and
  // 13.
  while (found && at < path.size()) {
    size_t next = path.find(u'\\', at);
    if (next == std::u16string::npos) next = path.size();
    if (next > at) {
      // A separate node, because FindChild writes its result while it still reads the parent.
      Node child;
      found = FindChild(bytes, node, path.substr(at, next - at), &child);
      node = child;
    }
    at = next + 1;
  }
  // A node that exists but holds no value is reported like a missing one.
  if (!found || node.value_bytes == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return FALSE;
  }
  *value = const_cast<BYTE*>(bytes + node.value);
  *length = node.value_length;
  return TRUE;
}
