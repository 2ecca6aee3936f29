// A test library that leaves traces of its code running: its static
// constructor and its entry procedure append lines to "trace" in the device
// root, so tests can tell a normal load from a data-file load.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wince_modules.h"

namespace {

void Trace(const char* line) {
  const char* root = std::getenv("WINCE_ROOT");
  if (root == nullptr) return;
  if (FILE* f = std::fopen((std::string(root) + "/trace").c_str(), "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

struct Constructed {
  Constructed() { Trace("constructed"); }
} g_constructed;

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
  Trace(reason == DLL_PROCESS_ATTACH ? "attach" : reason == DLL_PROCESS_DETACH ? "detach" : "other");
  return std::getenv("TEST_REFUSE_ATTACH") == nullptr || reason != DLL_PROCESS_ATTACH;
}

extern "C" __attribute__((visibility("default"))) int TestAdd(int a, int b) { return a + b; }
extern "C" __attribute__((visibility("default"))) int TestTwice(int a) { return 2 * a; }

WINCE_EXPORT_ORDINALS({7, "TestAdd"}, {8, "TestTwice"});
