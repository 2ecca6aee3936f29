// Fuzz target for the resource compiler: every input is a script, compiled
// in this process (a script error unwinds here instead of ending it).
// Oracle: every blob the compiler writes loads as a resource table.
#include <cstddef>
#include <cstdint>
#include <string>

#define RESCOMP_IN_PROCESS
#include "wince/coredll/resource_table.h"
#include "wince/tools/rescomp/rescomp.cc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_script = "fuzz.rc";
  // A folder that does not exist: no file a script names can be read.
  g_folder = "/nonexistent-ombrix-rescomp-folder/";
  g_inputs.clear();
  try {
    Bytes blob = Blob(Parser(Tokenize(std::string(reinterpret_cast<const char*>(data), size))).Run());
    ResourceTable table;
    if (!table.Load(blob.data())) __builtin_trap();
  } catch (const RescompFailure&) {
  }
  return 0;
}
