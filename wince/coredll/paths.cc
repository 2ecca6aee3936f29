// Device path -> host path below the device root: separators normalised,
// components looked up without regard to letter case, escapes refused.
#include "wince/coredll/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_strings.h"

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Characters the platform never allows in a file name. Wildcards are among
// them: a pattern is matched by the find calls, not named as a file.
bool IsInvalidNameChar(WCHAR c) {
  return c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
         c == u'|';
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (WinceToLower(a[i]) != WinceToLower(b[i])) return false;
  }
  return true;
}

// The entry of folder whose name equals name but for letter case (the exact
// spelling first, then the first match in name order); empty when none.
std::string FindEntry(const std::string& folder, const std::u16string& name) {
  std::string exact = WinceToUtf8(name.c_str(), static_cast<int>(name.size()));
  struct stat st;
  if (lstat((folder + "/" + exact).c_str(), &st) == 0) return exact;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return "";
  std::string best;
  while (struct dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!SameIgnoringCase(WinceToUtf16(candidate), name)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(dir);
  return best;
}

// Whether the real location of host stays below the root and out of the
// state folder. A dangling link fails too: creating through it would land
// wherever it points.
bool StaysInside(const std::string& host, const std::string& root) {
  // root is already real (WinceDeviceRoot resolves it).
  char* real = realpath(host.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string resolved = real;
  std::free(real);
  if (resolved == root) return true;
  if (resolved.compare(0, root.size() + 1, root + "/") != 0) return false;
  std::string rest = resolved.substr(root.size() + 1);
  std::string first = rest.substr(0, rest.find('/'));
  return first != kWinceStateFolder;
}

bool IsCardName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:*?\"<>|") == std::string::npos &&
         !SameIgnoringCase(WinceToUtf16(name), WinceToUtf16(kWinceStateFolder));
}

// The real location of host_path below the root, relative to it ("" for the
// root); follow_last resolves a link in the last component too. false with
// errno set when it lies elsewhere or cannot be resolved.
bool RealRelative(const std::string& host_path, bool follow_last, std::string* relative) {
  const std::string& root = WinceDeviceRoot();
  std::string real;
  if (host_path != root) {
    size_t slash = host_path.rfind('/');
    if (slash == std::string::npos) {
      errno = EACCES;
      return false;
    }
    struct stat st;
    bool whole = follow_last && lstat(host_path.c_str(), &st) == 0;
    char* resolved = realpath(whole ? host_path.c_str() : host_path.substr(0, slash).c_str(), nullptr);
    if (resolved == nullptr) return false;
    real = resolved;
    std::free(resolved);
    if (!whole) real += host_path.substr(slash);
  } else {
    real = root;
  }
  if (real == root) {
    relative->clear();
    return true;
  }
  if (real.compare(0, root.size() + 1, root + "/") != 0 ||
      real.compare(root.size() + 1, std::string::npos, kWinceStateFolder) == 0 ||
      real.compare(root.size() + 1, std::strlen(kWinceStateFolder) + 1, std::string(kWinceStateFolder) + "/") == 0) {
    errno = EACCES;
    return false;
  }
  *relative = real.substr(root.size() + 1);
  return true;
}

// Opens the folders of relative one by one from the root, following no link;
// the descriptor (O_PATH) of the folder holding the last component, whose
// name goes to *last ("." for the root itself). -1 with errno set.
int WalkToFolder(const std::string& relative, std::string* last) {
  int folder = open(WinceDeviceRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  if (relative.empty()) {
    *last = ".";
    return folder;
  }
  size_t start = 0;
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
    int next =
        openat(folder, relative.substr(start, slash - start).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    close(folder);
    if (next < 0) {
      errno = saved;
      return -1;
    }
    folder = next;
    start = slash + 1;
  }
  *last = relative.substr(start);
  return folder;
}

bool Fail(DWORD* error, DWORD code) {
  if (error != nullptr) *error = code;
  return false;
}

}  // namespace

bool WinceHostPath(const WCHAR* device_path, std::string* host_path, DWORD* error) {
  if (device_path == nullptr) return Fail(error, ERROR_PATH_NOT_FOUND);
  std::vector<std::u16string> components;
  std::u16string current;
  for (const WCHAR* p = device_path;; ++p) {
    if (*p == 0 || IsSeparator(*p)) {
      if (!current.empty()) components.push_back(current);
      current.clear();
      if (*p == 0) break;
      continue;
    }
    if (IsInvalidNameChar(*p)) return Fail(error, ERROR_INVALID_NAME);
    current.push_back(*p);
  }
  // The device has no current folder, so a relative path names nothing.
  if (!IsSeparator(device_path[0])) return Fail(error, ERROR_PATH_NOT_FOUND);
  for (const auto& c : components) {
    if (c == u"." || c == u"..") return Fail(error, ERROR_INVALID_NAME);
  }
  const std::string& root = WinceDeviceRoot();
  WinceStorageCards();
  if (!components.empty() && SameIgnoringCase(components[0], WinceToUtf16(kWinceStateFolder))) {
    return Fail(error, ERROR_ACCESS_DENIED);
  }
  // A host path handed in by mistake would otherwise quietly name a copy of
  // the root inside itself.
  std::string as_given = WinceToUtf8(device_path);
  for (char& ch : as_given) {
    if (ch == '\\') ch = '/';
  }
  if (as_given == root || as_given.compare(0, root.size() + 1, root + "/") == 0) {
    return Fail(error, ERROR_INVALID_NAME);
  }

  std::string host = root;
  std::string deepest_existing = root;
  bool exists = true;
  for (const auto& component : components) {
    std::string name;
    if (exists) name = FindEntry(host, component);
    if (name.empty()) {
      exists = false;
      name = WinceToUtf8(component.c_str(), static_cast<int>(component.size()));
    }
    host += "/" + name;
    if (exists) deepest_existing = host;
  }
  if (!WinceHostPathInside(deepest_existing)) return Fail(error, ERROR_ACCESS_DENIED);
  *host_path = host;
  return true;
}

bool WinceHostPathInside(const std::string& host_path) { return StaysInside(host_path, WinceDeviceRoot()); }

int WinceOpenBelowRoot(const std::string& host_path, int flags, mode_t mode) {
  std::string relative, last;
  if (!RealRelative(host_path, true, &relative)) return -1;
  int folder = WalkToFolder(relative, &last);
  if (folder < 0) return -1;
  int fd = openat(folder, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  int saved = errno;
  close(folder);
  errno = saved;
  return fd;
}

int WinceOpenFolderBelowRoot(const std::string& host_path, std::string* name) {
  std::string relative;
  if (!RealRelative(host_path, false, &relative)) return -1;
  return WalkToFolder(relative, name);
}

std::vector<std::string> WinceStorageCards() {
  const std::string& root = WinceDeviceRoot();
  std::vector<std::string> cards;
  for (const std::string& card : WinceProfileList("storage_cards")) {
    if (!IsCardName(card)) continue;
    std::string name = FindEntry(root, WinceToUtf16(card));
    if (name.empty()) {
      name = card;
      mkdir((root + "/" + name).c_str(), 0755);
    }
    cards.push_back(name);
  }
  return cards;
}
