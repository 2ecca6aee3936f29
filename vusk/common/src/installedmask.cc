// The bits of the installed-applications mask.
#include "vusk/common/inc/installedmask.h"

namespace {

// Maps a program id to its mask bit through a small table, giving 0 unless both the kind and the
// install state qualify.
struct MaskedApplication {
  const char* id;
  int32_t bit;
};

// Two ids share bit 2, so a mask cannot tell which is installed.
const MaskedApplication kMaskedApplications[] = {
    {"vrt", 1},
    {"vidra", 2},
    {"minividra", 2},
    {"quillo", 4},
};

bool IsDeviceProgram(int32_t kind) { return kind == 1 || kind == 3; }

bool IsInstalled(int32_t install_state) { return install_state >= 6 && install_state <= 8; }

}  // namespace

int32_t InstalledMaskBit(const GString& id, int32_t kind, int32_t install_state) {
  if (!IsDeviceProgram(kind) || !IsInstalled(install_state)) return 0;
  for (const MaskedApplication& application : kMaskedApplications) {
    if (id.EqualsUtf8(application.id)) return application.bit;
  }
  return 0;
}
