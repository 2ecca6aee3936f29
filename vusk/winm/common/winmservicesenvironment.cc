// The platform side of the services environment.
#include "vusk/winm/common/winmservicesenvironment.h"

#include "common/base/public/logging.h"
#include "common/persistence/public/winmfile.h"
#include "vusk/winm/common/winmtools.h"

namespace {

// Prepares the data folder, hands the owned platform objects to the services environment and
// starts a repeating timer whose callback fires the due alarms. The parts are the first base
// class, so the folder is ready and the objects exist before the environment receives their
// addresses. An alarm is therefore noticed only at a tick, up to 3000 ms after it falls due.
const char kProgramFolder[] = "Ombrix Mobile";

// A missing file is skipped, and the other attributes are kept: 0x21, archive and read-only,
// becomes 0x20. A failure is logged and startup goes on.
void ClearReadOnly(const GString& path) {
  DWORD attributes = GetFileAttributesW(path.GetWideString());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  if (!SetFileAttributesW(path.GetWideString(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    LogError("Read-only attribute clear failed, error: %d", static_cast<int32_t>(GetLastError()));
  }
}

}  // namespace

void PrepareDataFolder() {
  GString cached = GetSpecialFolderFile(CSIDL_APPDATA, kProgramFolder, "cached");
  // Without an application-data path there is nothing to prepare.
  if (cached.IsEmpty()) return;
  CreateDirectories(cached);
  ClearReadOnly(GetSpecialFolderFile(CSIDL_APPDATA, kProgramFolder, "icon_store"));
  // Every locale's file: the one the inventory reads is not known before
  // the terms are accepted.
  GString pattern = cached;
  pattern.AppendUtf8("\\inventory_*");
  FileEnumerator files(pattern);
  while (files.Next()) {
    FileEnumerator::Kind kind;
    GString name;
    uint32_t size;
    files.Take(&kind, &name, &size);
    // A folder can match the pattern too and is left alone.
    if (kind != FileEnumerator::kFile) continue;
    GString path = cached;
    path.AppendUtf8("\\");
    path.Append(name);
    ClearReadOnly(path);
  }
}

WinmEnvironmentParts::WinmEnvironmentParts(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner,
                                           WinmClock* clock)
    : own_http_(allocator, runner), own_network_(clock) {
  PrepareDataFolder();
}

WinmServicesEnvironment::WinmServicesEnvironment(WinmMessageAllocator* allocator, WinmMainThreadRunner* runner,
                                                 ClientInfo* client, WinmClock* clock, AlarmList* alarms,
                                                 FileFactory* files, IconStore* icons,
                                                 LocationSources* location_sources)
    : WinmEnvironmentParts(allocator, runner, clock),
      ServicesEnvironment(alarms, clock, &own_http_, &own_no_ops_, files, &own_timers_, icons, client, &own_ui_language_,
                          location_sources, &own_network_),
      tick_(own_timers_.CreateRepeating(this, kTickMillis, 0)) {}

WinmServicesEnvironment::~WinmServicesEnvironment() {
  // The timer is stopped and released here, while the factory that made it, a base class member,
  // still exists.
  tick_->Cancel();
  tick_.reset();
}

void WinmServicesEnvironment::OnTimer(int32_t) { alarms()->FireDueAlarms(); }
