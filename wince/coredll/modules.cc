// The module table: built-in platform modules, the system's libraries (ELF
// shared objects on the device, loaded with dlopen), libraries loaded as data
// files (their resources only), and the program itself.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/modules_internal.h"
#include "wince/coredll/paths.h"
#include "wince/coredll/resource_table.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"

namespace {

// The kind decides which fields of Module are in use: exports for a built-in, library for a loaded
// library, and neither for a data file or the program.
enum class Kind { kProgram, kBuiltin, kLibrary, kDataFile };

// The address of a Module is its HMODULE, so an entry is allocated once and must not move while
// its handle is in use.
struct Module {
  Kind kind = Kind::kProgram;
  std::string key;  // built-in: its module key; library and data file: the real host path
  std::u16string device_path;
  // Loads not yet matched by FreeLibrary. It starts at 1 for the load that creates the entry.
  int count = 1;
  void* library = nullptr;
  const std::vector<WinceExport>* exports = nullptr;
  ResourceTable resources;
};

typedef BOOL (*EntryProcedure)(HINSTANCE, DWORD, LPVOID);

// Recursive: a library's entry procedure may load and free modules, as on the
// platform under its loader lock.
std::recursive_mutex g_mutex;
// Allocated once and never destroyed, so modules can still be looked up or freed by code that runs
// while static objects are torn down at exit.
std::vector<Module*>& Table() {
  static auto* table = new std::vector<Module*>();
  return *table;
}
Module* g_program = nullptr;

HMODULE Handle(Module* m) { return reinterpret_cast<HMODULE>(m); }

// Compares handles without following them, so a stale or foreign value gives nullptr and not a bad
// read.
Module* FindLocked(HMODULE handle) {
  for (Module* m : Table()) {
    if (Handle(m) == handle) return m;
  }
  return nullptr;
}

// The program's entry is made on first request and then kept, as FreeLibrary leaves it in place.
// Its resources are read from the running executable.
Module* ProgramLocked() {
  if (g_program == nullptr) {
    g_program = new Module();
    ReadLibraryResources("/proc/self/exe", &g_program->resources);
    Table().push_back(g_program);
  }
  return g_program;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool HasSeparator(const std::u16string& name) { return std::any_of(name.begin(), name.end(), IsSeparator); }

// "\Windows\x.dll" gives "x.dll", a bare name comes back whole, and a path ending in a separator
// gives an empty string.
std::u16string LastComponent(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return path.substr(i);
}

// Looks for a dot in the last component only: "\my.app\tool" becomes "\my.app\tool.dll". A name
// ending in a dot already has one and is left alone.
std::u16string WithExtension(const std::u16string& name) {
  return LastComponent(name).find(u'.') == std::u16string::npos ? name + u".dll" : name;
}

// The device path of a real host path below the root.
bool DevicePathOf(const std::string& host, std::u16string* path) {
  const std::string& root = WinceDeviceRoot();
  // The character after the root must be a slash, so with root "/dev1" the path "/dev10/x" is
  // refused. The root itself is refused too, as at least one character has to follow the slash.
  if (host.size() <= root.size() + 1 || host.compare(0, root.size(), root) != 0 || host[root.size()] != '/') {
    return false;
  }
  // The cut keeps the leading slash, which becomes the backslash of the device path:
  // "/dev1/Windows/a.dll" turns into "\Windows\a.dll".
  std::string device = host.substr(root.size());
  std::replace(device.begin(), device.end(), '/', '\\');
  *path = WinceToUtf16(device);
  return true;
}

bool ProgramPath(std::u16string* path) {
  char* exe = realpath("/proc/self/exe", nullptr);
  std::string host = exe == nullptr ? "" : exe;
  std::free(exe);
  if (DevicePathOf(host, path)) return true;
  // Used when the executable does not lie below the device root. The value is taken as a device
  // path as it stands.
  const char* named = std::getenv("WINCE_PROGRAM");
  if (named == nullptr || *named == '\0') return false;
  *path = WinceToUtf16(named);
  return true;
}

// The real host path of a device path that names a regular file.
bool ExistingFile(const std::u16string& device_path, std::string* host) {
  std::string mapped;
  DWORD error = 0;
  if (!WinceHostPath(device_path.c_str(), &mapped, &error)) return false;
  struct stat st;
  if (stat(mapped.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Links are resolved so that several names of one file give the same string. Loaded files are
  // found again by this string.
  char* real = realpath(mapped.c_str(), nullptr);
  if (real == nullptr) return false;
  *host = real;
  std::free(real);
  return true;
}

// A path names one file; a bare name is looked for in the program's folder,
// then in "\Windows".
bool FindLibraryFile(const std::u16string& name, std::string* host, std::u16string* device_path) {
  std::u16string file = WithExtension(name);
  std::vector<std::u16string> candidates;
  if (HasSeparator(file)) {
    candidates.push_back(file);
  } else {
    std::u16string program;
    if (ProgramPath(&program)) {
      size_t slash = program.find_last_of(u"\\/");
      // Keeps the program's folder without its separator: for "\Apps\run.exe" and "x.dll" the
      // candidate is "\Apps\x.dll".
      candidates.push_back(program.substr(0, slash == std::u16string::npos ? 0 : slash) + u"\\" + file);
    }
    candidates.push_back(u"\\Windows\\" + file);
  }
  for (const std::u16string& candidate : candidates) {
    // The reported path is built from the resolved file and not from the candidate, so a link
    // shows its target. A link leading out of the device root is passed over.
    if (ExistingFile(candidate, host) && DevicePathOf(*host, device_path)) return true;
  }
  return false;
}

// The kind is part of the identity. A file loaded both as a library and as a data file has two
// entries, each with its own count.
Module* FindLoadedLocked(Kind kind, const std::string& key) {
  for (Module* m : Table()) {
    if (m->kind == kind && m->key == key) return m;
  }
  return nullptr;
}

// A symbol defined by the library itself, not by one it depends on.
void* OwnSymbol(void* library, const char* name) {
  // dlsym also searches the libraries this one depends on. The address is therefore traced back to
  // the object that holds it, and that object's name compared with this library's. Without this, a
  // library lacking DllMain could run the one of a dependency.
  void* symbol = dlsym(library, name);
  struct link_map* map = nullptr;
  Dl_info info;
  if (symbol == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      dladdr(symbol, &info) == 0 || info.dli_fname == nullptr || std::strcmp(info.dli_fname, map->l_name) != 0) {
    return nullptr;
  }
  return symbol;
}

BOOL CallEntry(Module* m, DWORD reason) {
  auto entry = reinterpret_cast<EntryProcedure>(OwnSymbol(m->library, "DllMain"));
  // A library without an entry procedure counts as started successfully.
  return entry == nullptr ? TRUE : entry(reinterpret_cast<HINSTANCE>(m), reason, nullptr);
}

// Ends the handle and the resource table with it. It does not close the library, so callers do
// that first, while m->library can still be read.
void RemoveLocked(Module* m) {
  auto& table = Table();
  table.erase(std::remove(table.begin(), table.end(), m), table.end());
  delete m;
}

HMODULE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

HMODULE LoadBuiltinLocked(const std::string& key, const std::vector<WinceExport>* exports) {
  // Asked before the table is searched, so a module switched off in the profile is refused even
  // when it is already loaded.
  if (!WinceProfileBool("module." + key, true)) return Fail(ERROR_MOD_NOT_FOUND);
  if (Module* loaded = FindLoadedLocked(Kind::kBuiltin, key)) {
    ++loaded->count;
    return Handle(loaded);
  }
  auto* m = new Module();
  m->kind = Kind::kBuiltin;
  m->key = key;
  m->device_path = u"\\Windows\\" + WinceToUtf16(key) + u".dll";
  m->exports = exports;
  Table().push_back(m);
  return Handle(m);
}

HMODULE LoadFileLocked(const std::u16string& name, bool data_file) {
  std::string host;
  std::u16string device_path;
  if (!FindLibraryFile(name, &host, &device_path)) return Fail(ERROR_MOD_NOT_FOUND);
  Kind kind = data_file ? Kind::kDataFile : Kind::kLibrary;
  if (Module* loaded = FindLoadedLocked(kind, host)) {
    ++loaded->count;
    return Handle(loaded);
  }
  auto* m = new Module();
  m->kind = kind;
  m->key = host;
  m->device_path = device_path;
  // Read before dlopen, which runs the library's constructors: a file whose resources cannot be
  // read fails before its code has run.
  if (DWORD error = ReadDeviceLibraryResources(host, &m->resources)) {
    delete m;
    return Fail(error);
  }
  if (!data_file) {
    // RTLD_NOW makes a missing symbol fail the load here and not a later call. RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded after it.
    m->library = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m->library == nullptr) {
      delete m;
      return Fail(ERROR_BAD_EXE_FORMAT);
    }
  }
  // Entered before the entry procedure runs, so that the procedure can already use its own handle
  // in calls such as GetModuleFileNameW.
  Table().push_back(m);
  if (!data_file && !CallEntry(m, DLL_PROCESS_ATTACH)) {
    // A refused start is undone without a detach call. The order matters, as RemoveLocked deletes
    // the entry that holds the library pointer.
    dlclose(m->library);
    RemoveLocked(m);
    return Fail(ERROR_DLL_INIT_FAILED);
  }
  return Handle(m);
}

HMODULE Load(const char* call, LPCWSTR name, DWORD flags) {
  if (DWORD e = WinceFaultHit(call)) return Fail(e);
  if (name == nullptr || *name == 0 || (flags & ~DWORD{LOAD_LIBRARY_AS_DATAFILE}) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  bool data_file = (flags & LOAD_LIBRARY_AS_DATAFILE) != 0;
  std::u16string text(name);
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  // A built-in wins over a file of the same name, but just for bare names. A path, or a load as
  // data file, goes to the device's files.
  if (!data_file && !HasSeparator(text)) {
    std::string key = WinceModuleKey(WinceToUtf8(name));
    if (const std::vector<WinceExport>* exports = WinceFindBuiltinModule(key)) {
      return LoadBuiltinLocked(key, exports);
    }
  }
  return LoadFileLocked(text, data_file);
}

// Only the first argument is cut to its last component, so the second has to be a bare name. Both
// pass through WinceModuleKey before they are compared.
bool SameFileName(const std::u16string& a, const std::u16string& b) {
  return WinceModuleKey(WinceToUtf8(LastComponent(a).c_str())) == WinceModuleKey(WinceToUtf8(b.c_str()));
}

}  // namespace

extern "C" HMODULE LoadLibraryW(LPCWSTR name) { return Load("LoadLibraryW", name, 0); }

extern "C" HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags) {
  if (reserved != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  return Load("LoadLibraryExW", name, flags);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  if (DWORD e = WinceFaultHit("FreeLibrary")) {
    SetLastError(e);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Module* m = FindLocked(module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The program is tested first, so its count never falls. For the other kinds the count drops,
  // and two loads need two frees before anything is unloaded.
  if (m->kind == Kind::kProgram || --m->count > 0) return TRUE;
  if (m->kind == Kind::kLibrary) {
    // The detach call comes while the code is still mapped and the entry still in the table, so
    // the procedure can use its own handle one last time.
    CallEntry(m, DLL_PROCESS_DETACH);
    dlclose(m->library);
  }
  RemoveLocked(m);
  return TRUE;
}

extern "C" FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  if (DWORD e = WinceFaultHit("GetProcAddressW")) {
    SetLastError(e);
    return nullptr;
  }
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A value that fits in 16 bits is an ordinal and not a pointer, so it must not be read as text.
  // Null was refused above, which leaves 0 free to mean "by name".
  int ordinal = IS_INTRESOURCE(name) ? LOWORD(name) : 0;
  std::string text = ordinal != 0 ? std::string() : WinceToUtf8(name);
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Module* m = FindLocked(module);
  if (m == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* address = nullptr;
  // A data file or the program matches neither branch and ends in ERROR_PROC_NOT_FOUND.
  if (m->kind == Kind::kBuiltin) {
    for (const WinceExport& e : *m->exports) {
      if (ordinal != 0 ? e.ordinal == ordinal : (e.name != nullptr && text == e.name)) address = e.address;
    }
  } else if (m->kind == Kind::kLibrary) {
    if (ordinal != 0) {
      // A library may export a table of ordinals that ends at a null name. The ordinal is turned
      // into a name and looked up like any other; without a table or a match the text stays empty
      // and nothing is found.
      auto* table = static_cast<const WinceOrdinalExport*>(OwnSymbol(m->library, "wince_export_ordinals"));
      for (; table != nullptr && table->name != nullptr; ++table) {
        if (table->ordinal == ordinal) text = table->name;
      }
    }
    if (!text.empty()) address = OwnSymbol(m->library, text.c_str());
  }
  if (address == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(address);
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size) {
  if (DWORD e = WinceFaultHit("GetModuleFileNameW")) {
    SetLastError(e);
    return 0;
  }
  std::u16string path;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    Module* m = module == nullptr ? ProgramLocked() : FindLocked(module);
    if (m == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Modules keep the path found at load time, while the program's path is worked out on each
    // call.
    if (m->kind != Kind::kProgram) {
      path = m->device_path;
    } else if (!ProgramPath(&path)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
  }
  if (file_name == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The size counts the terminator. A path of 10 characters with size 5 copies 4, returns 4 and
  // sets ERROR_INSUFFICIENT_BUFFER, so a cut path is told by the last error and not by a zero
  // result.
  size_t copied = std::min<size_t>(path.size(), size - 1);
  std::copy(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(copied), file_name);
  file_name[copied] = 0;
  if (copied < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<DWORD>(copied);
}

// Adds nothing to the count, so the handle lasts only as long as somebody else's load. Data files
// are not found here.
extern "C" HMODULE GetModuleHandleW(LPCWSTR name) {
  if (DWORD e = WinceFaultHit("GetModuleHandleW")) return Fail(e);
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (name == nullptr) return Handle(ProgramLocked());
  std::u16string text(name);
  if (!HasSeparator(text)) {
    std::string key = WinceModuleKey(WinceToUtf8(name));
    // Built-ins come first, in the same order of preference as in Load.
    if (Module* builtin = FindLoadedLocked(Kind::kBuiltin, key)) return Handle(builtin);
    for (Module* m : Table()) {
      if (m->kind == Kind::kLibrary && SameFileName(m->device_path, text)) return Handle(m);
    }
    return Fail(ERROR_MOD_NOT_FOUND);
  }
  std::string host;
  // A path is compared by its resolved file, so another name for a loaded library still finds it.
  if (ExistingFile(WithExtension(text), &host)) {
    if (Module* m = FindLoadedLocked(Kind::kLibrary, host)) return Handle(m);
  }
  return Fail(ERROR_MOD_NOT_FOUND);
}

// The table belongs to the module, and the lock is released on return. The pointer must not be
// used after the module's last FreeLibrary.
const ResourceTable* WinceModuleResources(HMODULE module) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  Module* m = module == nullptr ? ProgramLocked() : FindLocked(module);
  if (m == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return m == nullptr ? nullptr : &m->resources;
}
