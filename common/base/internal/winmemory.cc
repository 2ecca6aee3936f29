// The base library's heap with its out-of-memory policy, and the checked
// release of shared reference counts.
#include <cstdlib>

#include "aygshell.h"
#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"
#include "windows.h"

namespace {

// Fixed at build time: an allocation that failed twice ends the process.
[[noreturn]] void OnOutOfMemory() { ExitProcess(1); }

void* ReallocateOrReclaim(void* block, size_t size) {
  void* result = std::realloc(block, size);
  if (result != nullptr) return result;
  SHCloseApps(static_cast<DWORD>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
  result = std::realloc(block, size);
  if (result == nullptr) OnOutOfMemory();
  return result;
}

}  // namespace

void* GAllocate(size_t size) {
  if (size == 0) return nullptr;
  return ReallocateOrReclaim(nullptr, size);
}

void* GReallocate(void* block, size_t size) {
  KDASSERT(size != 0);
  return ReallocateOrReclaim(block, size);
}

void GFree(void* block) { std::free(block); }

LONG GReleaseReference(LONG volatile* count) {
  LONG result = InterlockedDecrement(count);
  KDASSERT(result >= 0);
  return result;
}
