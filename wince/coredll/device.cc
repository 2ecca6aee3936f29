// The device root, the stand-in's state folder, journals and the profile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"

namespace {

// Guards g_root, g_state_dir and g_profile. It is not recursive: a function that needs
// WinceDeviceRoot must call it before taking this lock, or it would deadlock.
std::mutex g_device_mutex;
// Never destroyed, as the kernel objects: a thread still inside the platform
// while the process exits (a set-up the Connection Manager holds) may reach
// the device's paths and profile after the static destructors ran.
std::string& g_root = *new std::string();
std::string& g_state_dir = *new std::string();

// The parsed profile together with the stat data of the file it was read from. A size of -1 stands
// for "no file"; no real file has that size, so a profile that appears later cannot be mistaken
// for the cached one.
struct ProfileCache {
  bool loaded = false;
  struct timespec mtime {};
  off_t size = -1;
  ino_t inode = 0;
  std::map<std::string, std::string> values;
};
ProfileCache& g_profile = *new ProfileCache();

// Strips blanks at both ends and keeps those inside: " Pocket One " becomes "Pocket One", and a
// blank-only string becomes empty.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// Leaves through _exit, so neither atexit handlers nor static destructors run; stderr is flushed
// by hand first.
[[noreturn]] void DeviceFatal(const std::string& what) {
  std::fprintf(stderr, "wince: %s\n", what.c_str());
  std::fflush(stderr);
  _exit(2);
}

std::string ProfilePath() { return WinceDeviceRoot() + "/device.profile"; }

// Called with g_device_mutex held; path is ProfilePath(), computed before.
void RefreshProfileLocked(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    g_profile.values.clear();
    g_profile.loaded = true;
    g_profile.size = -1;
    return;
  }
  // Size, inode and both parts of the time must all agree. The inode catches a file renamed into
  // place with the same size and timestamp.
  if (g_profile.loaded && g_profile.size == st.st_size && g_profile.inode == st.st_ino &&
      g_profile.mtime.tv_sec == st.st_mtim.tv_sec && g_profile.mtime.tv_nsec == st.st_mtim.tv_nsec) {
    return;
  }
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' splits, so "a = b=c" gives key "a" with value "b=c". When a key occurs
    // twice the later line wins.
    values[Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  g_profile.values.swap(values);
  g_profile.loaded = true;
  // These come from the stat made before reading. If the file changed in between, the older data
  // will not match at the next lookup and the file is read again.
  g_profile.mtime = st.st_mtim;
  g_profile.size = st.st_size;
  g_profile.inode = st.st_ino;
}

bool LookupProfile(const std::string& key, std::string* value) {
  // Computed before the lock, because ProfilePath takes the same mutex through WinceDeviceRoot.
  std::string path = ProfilePath();
  std::lock_guard<std::mutex> lock(g_device_mutex);
  RefreshProfileLocked(path);
  auto it = g_profile.values.find(key);
  if (it == g_profile.values.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace

// Resolved on first use and kept until WinceResetProcessState, so a later change of WINCE_ROOT has
// no effect before that.
const std::string& WinceDeviceRoot() {
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (g_root.empty()) {
    const char* env = std::getenv("WINCE_ROOT");
    if (env == nullptr || *env == '\0') DeviceFatal("WINCE_ROOT is not set: no device to run on");
    // The resolved path is absolute and free of links, which lets other code recognise the root by
    // comparing strings.
    char* real = realpath(env, nullptr);
    if (real == nullptr) DeviceFatal(std::string("device root ") + env + ": " + std::strerror(errno));
    struct stat st;
    if (stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) {
      std::free(real);
      DeviceFatal(std::string("device root ") + env + " is not a folder");
    }
    g_root = real;
    std::free(real);
    while (g_root.size() > 1 && g_root.back() == '/') g_root.pop_back();
  }
  return g_root;
}

const std::string& WinceStateDir() {
  const std::string& root = WinceDeviceRoot();
  std::lock_guard<std::mutex> lock(g_device_mutex);
  if (g_state_dir.empty()) {
    std::string dir = root + "/" + kWinceStateFolder;
    // EEXIST is the normal case once an earlier run or another process has made the folder.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      DeviceFatal("cannot create " + dir + ": " + std::strerror(errno));
    }
    g_state_dir = dir;
  }
  return g_state_dir;
}

std::string WinceStatePath(const std::string& name) { return WinceStateDir() + "/" + name; }

// Opens the journal for each line with O_APPEND, so that processes sharing the device add to its
// end instead of overwriting one another. A journal that cannot be opened drops the line silently.
void WinceJournal(const std::string& journal, const std::string& line) {
  std::string path = WinceStatePath(journal + ".log");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line;
  // The newline joins the same buffer, so that one write normally carries the whole line and
  // another process cannot slip in before the line end.
  text.push_back('\n');
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
}

// A journal that was not written yet reads as an empty list.
std::vector<std::string> WinceReadJournal(const std::string& journal) {
  std::vector<std::string> lines;
  std::ifstream in(WinceStatePath(journal + ".log"));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void WinceResetProcessState() {
  {
    std::lock_guard<std::mutex> lock(g_device_mutex);
    g_root.clear();
    g_state_dir.clear();
    g_profile = ProfileCache();
  }
  // Run after the block has released the mutex: a hook may ask for the root or the profile, which
  // takes it again.
  WinceRunResetHooks();
}

std::string WinceProfileString(const std::string& key, const std::string& fallback) {
  std::string value;
  return LookupProfile(key, &value) ? value : fallback;
}

long long WinceProfileInt(const std::string& key, long long fallback) {
  std::string value;
  if (!LookupProfile(key, &value)) return fallback;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char* end = nullptr;
  // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Trailing text, as in "12 px", an empty
  // value or an overflow gives the fallback.
  long long n = std::strtoll(value.c_str(), &end, 0);
  if (errno != 0 || end == value.c_str() || *end != '\0') return fallback;
  return n;
}

// The words are compared exactly; "Yes" is neither true nor false here and gives the fallback.
bool WinceProfileBool(const std::string& key, bool fallback) {
  std::string value;
  if (!LookupProfile(key, &value)) return fallback;
  if (value == "1" || value == "yes" || value == "true" || value == "on") return true;
  if (value == "0" || value == "no" || value == "false" || value == "off") return false;
  return fallback;
}

bool WinceProfileHas(const std::string& key) {
  std::string value;
  return LookupProfile(key, &value);
}

std::vector<std::string> WinceProfileList(const std::string& key) {
  std::vector<std::string> items;
  std::string value;
  if (!LookupProfile(key, &value)) return items;
  std::stringstream ss(value);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item = Trim(item);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

void WinceWriteProfile(const std::string& text) {
  std::string path = ProfilePath();
  // Written beside the profile and then renamed over it, so that a reader in another process finds
  // either the old text or the new one, not a half-written file.
  std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    if (!text.empty() && text.back() != '\n') out << '\n';
  }
  std::rename(temp.c_str(), path.c_str());
  std::lock_guard<std::mutex> lock(g_device_mutex);
  // Forces the next lookup to parse the file again, whatever its stat data say.
  g_profile.loaded = false;
}

// ---- reset hooks -----------------------------------------------------------

namespace {
std::mutex g_hooks_mutex;
// A function-local static, because hooks are added from static initialisers of other files, which
// may run before this file's own.
std::vector<void (*)()>& ResetHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void WinceAddResetHook(void (*hook)()) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  ResetHooks().push_back(hook);
}

void WinceRunResetHooks() {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    // Hooks run from a copy without the lock, so a hook may itself add one; the addition first
    // runs at the next reset.
    hooks = ResetHooks();
  }
  for (auto hook : hooks) hook();
}

// ---- built-in modules ------------------------------------------------------

namespace {
std::mutex g_modules_mutex;
// Made on first use for registrations from static initialisers, and not destroyed, so pointers
// into it hold until the process ends.
std::map<std::string, std::vector<WinceExport>>& BuiltinModules() {
  static auto* modules = new std::map<std::string, std::vector<WinceExport>>();
  return *modules;
}

std::map<std::string, bool (*)()>& ModulePresence() {
  static auto* presence = new std::map<std::string, bool (*)()>();
  return *presence;
}
}  // namespace

void WinceSetBuiltinModulePresence(const char* name, bool (*present_by_default)()) {
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  ModulePresence()[WinceModuleKey(name)] = present_by_default;
}

// Looks key up as it stands, so it must already have the form WinceModuleKey gives. A module
// without a registered test counts as present.
bool WinceBuiltinModulePresentByDefault(const std::string& key) {
  bool (*present)() = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_modules_mutex);
    auto it = ModulePresence().find(key);
    if (it != ModulePresence().end()) present = it->second;
  }
  // Called after the lock is released, so that the test may use the module tables itself.
  return present == nullptr || present();
}

// "WinInet.DLL" becomes "wininet". The size check leaves a bare ".dll" alone instead of making it
// an empty key.
std::string WinceModuleKey(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.resize(name.size() - 4);
  return name;
}

void WinceRegisterBuiltinModule(const char* name, const WinceExport* exports, size_t count) {
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  auto& list = BuiltinModules()[WinceModuleKey(name)];
  // A second registration under the same key adds to the exports already there, so a module can be
  // registered in several pieces.
  list.insert(list.end(), exports, exports + count);
}

const std::vector<WinceExport>* WinceFindBuiltinModule(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_modules_mutex);
  auto it = BuiltinModules().find(WinceModuleKey(name));
  // The address stays good after unlocking, as map entries do not move and none is erased.
  return it == BuiltinModules().end() ? nullptr : &it->second;
}
