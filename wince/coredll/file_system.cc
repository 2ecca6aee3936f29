// Entries of the device's file system: deleting, moving, copying, folders,
// attributes, free space and the special folders.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/files_internal.h"
#include "wince/coredll/paths.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"
#include "wince_strings.h"

namespace {

// Holds the storable attribute bits as decimal text, since the host has no place of its own for
// them.
constexpr const char* kAttributesXattr = "user.wince.attributes";
// The bits a caller can set and read back. The directory and storage card bits are worked out from
// the file each time and not stored.
constexpr DWORD kStorableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr long long kDefaultFreeBytes = 256LL << 20;
constexpr long long kDefaultTotalBytes = 512LL << 20;

// "/a/b" gives "/a"; "/a" and a name without a slash give an empty string.
std::string ParentOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string::npos ? std::string() : host_path.substr(0, slash);
}

// Returns false so that a call can set the last error and leave in one statement, "return
// Failed(error)"; false converts to FALSE.
bool Failed(DWORD error) {
  SetLastError(error);
  return false;
}

// Checks the fault table for call and maps path; false with the last error
// set when either says no.
bool Begin(const char* call, LPCWSTR path, std::string* host) {
  // Asked before the path is looked at, so an armed fault fires and is counted even for a bad
  // path.
  DWORD e = WinceFaultHit(call);
  if (e) return Failed(e);
  DWORD error = 0;
  if (!WinceHostPath(path, host, &error)) return Failed(error);
  return true;
}

// Whether host_path is one of the storage cards' folders.
bool IsStorageCard(const std::string& host_path) {
  // A card is a direct child of the root; a folder of the same name deeper down is an ordinary
  // one.
  if (ParentOf(host_path) != WinceDeviceRoot()) return false;
  std::string name = host_path.substr(host_path.rfind('/') + 1);
  for (const std::string& card : WinceStorageCards()) {
    if (card == name) return true;
  }
  return false;
}

// An entry call (unlinkat, mkdirat) on host_path's entry in its folder,
// opened below the root; the call's result, or -1 with errno set.
template <typename Call>
int AtEntry(const std::string& host_path, Call call) {
  std::string name;
  int folder = WinceOpenFolderBelowRoot(host_path, &name);
  if (folder < 0) return -1;
  int result = call(folder, name.c_str());
  // close may change errno, and the callers translate errno after this returns.
  int saved = errno;
  close(folder);
  errno = saved;
  return result;
}

// Opens host_path and takes it whole, so that nobody else has it open while
// it is deleted or moved; the descriptor, or -1 with the last error set.
int TakeWholeFile(const std::string& host_path) {
  int fd = WinceOpenBelowRoot(host_path, O_RDONLY);
  if (fd < 0) {
    SetLastError(WinceErrorFromErrno(errno, host_path));
    return -1;
  }
  if (DWORD error = WinceTakeWholeFile(fd)) {
    close(fd);
    SetLastError(error);
    return -1;
  }
  return fd;
}

}  // namespace

// Turns a host errno into the platform's error code. Pass errno on at once or save it first, as
// any call in between may change it; codes not listed become ERROR_GEN_FAILURE.
DWORD WinceErrorFromErrno(int err, const std::string& host_path) {
  switch (err) {
    // The platform tells a missing file from a missing folder on the way, the host does not. For
    // "/r/a/b" the answer is ERROR_FILE_NOT_FOUND when "/r/a" is a folder, else
    // ERROR_PATH_NOT_FOUND.
    case ENOENT: {
      struct stat st;
      std::string parent = ParentOf(host_path);
      bool folder_exists = stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      return folder_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

namespace {

// The attribute calls name the file through a descriptor opened below the
// root ("/proc/self/fd/N"), so that a link swapped in after the path's check
// cannot lead them to a file elsewhere. -1 with errno set.
int OpenForAttributes(const std::string& host_path, std::string* named) {
  // O_PATH needs no read permission on the file, but the descriptor calls for extended attributes
  // refuse it; hence the name under /proc. The descriptor must stay open while that name is in
  // use.
  int fd = WinceOpenBelowRoot(host_path, O_PATH);
  if (fd >= 0) *named = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

// stat(2) of host_path, through a descriptor opened below the root.
bool StatBelowRoot(const std::string& host_path, struct stat* st) {
  int fd = WinceOpenBelowRoot(host_path, O_PATH);
  if (fd < 0) return false;
  bool ok = fstat(fd, st) == 0;
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

}  // namespace

// Gives 0 for a file without stored attributes and also when it cannot be opened or read, so
// callers that must tell these apart check the file first.
DWORD WinceStoredAttributes(const std::string& host_path) {
  std::string named;
  int fd = OpenForAttributes(host_path, &named);
  if (fd < 0) return 0;
  // Zeroed and read one byte short, so the text ends in a NUL for strtoul.
  char text[16] = {};
  ssize_t n = getxattr(named.c_str(), kAttributesXattr, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10)) & kStorableAttributes;
}

bool WinceStoreAttributes(const std::string& host_path, DWORD attributes, DWORD* error) {
  // FILE_ATTRIBUTE_NORMAL is outside the mask, so setting it alone comes to 0 and removes the
  // stored value.
  attributes &= kStorableAttributes;
  std::string named;
  int fd = OpenForAttributes(host_path, &named);
  if (fd < 0) {
    *error = WinceErrorFromErrno(errno, host_path);
    return false;
  }
  int result;
  if (attributes == 0) {
    result = removexattr(named.c_str(), kAttributesXattr);
    // Nothing to remove, also where the host keeps no extended attributes.
    if (result != 0 && (errno == ENODATA || errno == ENOTSUP)) result = 0;
  } else {
    std::string text = std::to_string(attributes);
    result = setxattr(named.c_str(), kAttributesXattr, text.data(), text.size(), 0);
  }
  // Saved before close can change it.
  int saved = errno;
  close(fd);
  if (result == 0) return true;
  *error = saved == ENOTSUP ? ERROR_NOT_SUPPORTED : WinceErrorFromErrno(saved, host_path);
  return false;
}

// st must describe host_path; it supplies the file type, while the stored bits are looked up by
// path.
DWORD WinceAttributesOf(const std::string& host_path, const struct stat& st) {
  DWORD attributes = WinceStoredAttributes(host_path);
  if (S_ISDIR(st.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsStorageCard(host_path)) attributes |= FILE_ATTRIBUTE_TEMPORARY;
  }
  // NORMAL stands only for the absence of other bits, so a file without attributes does not report
  // 0.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// A figure from the profile, not the host's free space; a negative one counts as a full disk.
uint64_t WinceFreeBytes() {
  long long free_bytes = WinceProfileInt("disk.free_bytes", kDefaultFreeBytes);
  return free_bytes < 0 ? 0 : static_cast<uint64_t>(free_bytes);
}

extern "C" BOOL DeleteFileW(LPCWSTR path) {
  std::string host;
  if (!Begin("DeleteFileW", path, &host)) return FALSE;
  struct stat st;
  // lstat looks at the entry itself, not at what a link points to.
  if (lstat(host.c_str(), &st) != 0) return Failed(WinceErrorFromErrno(errno, host));
  if (S_ISDIR(st.st_mode)) return Failed(ERROR_ACCESS_DENIED);
  if (WinceStoredAttributes(host) & FILE_ATTRIBUTE_READONLY) return Failed(ERROR_ACCESS_DENIED);
  // Fails while somebody else has the file open. The descriptor is held until the entry is gone.
  int fd = TakeWholeFile(host);
  if (fd < 0) return FALSE;
  bool removed = AtEntry(host, [](int folder, const char* name) { return unlinkat(folder, name, 0); }) == 0;
  // Translated before close, which may change errno.
  DWORD error = removed ? 0 : WinceErrorFromErrno(errno, host);
  close(fd);
  return removed ? TRUE : Failed(error);
}

extern "C" BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string source, target;
  if (!Begin("MoveFileW", from, &source)) return FALSE;
  DWORD error = 0;
  if (!WinceHostPath(to, &target, &error)) return Failed(error);
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) return Failed(WinceErrorFromErrno(errno, source));
  // The root and the storage cards are fixed parts of the device and cannot be moved, nor can
  // anything take the root's place.
  if (source == WinceDeviceRoot() || target == WinceDeviceRoot() || IsStorageCard(source)) {
    return Failed(ERROR_ACCESS_DENIED);
  }
  int fd = -1;
  // Only regular files are claimed; a folder is moved without this step.
  if (S_ISREG(st.st_mode)) {
    fd = TakeWholeFile(source);
    if (fd < 0) return FALSE;
  }
  std::string from_name, to_name;
  int from_folder = WinceOpenFolderBelowRoot(source, &from_name);
  // Opened only when the first succeeded, so errno still tells of the first failure.
  int to_folder = from_folder < 0 ? -1 : WinceOpenFolderBelowRoot(target, &to_name);
  // RENAME_NOREPLACE makes the host refuse an existing target in the same step as the move, which
  // ends as ERROR_ALREADY_EXISTS. A separate check beforehand would leave a gap for another
  // process.
  bool moved = to_folder >= 0 &&
               renameat2(from_folder, from_name.c_str(), to_folder, to_name.c_str(), RENAME_NOREPLACE) == 0;
  error = moved ? 0 : WinceErrorFromErrno(errno, target);
  if (from_folder >= 0) close(from_folder);
  if (to_folder >= 0) close(to_folder);
  if (fd >= 0) close(fd);
  return moved ? TRUE : Failed(error);
}

extern "C" BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  std::string source, target;
  if (!Begin("CopyFileW", from, &source)) return FALSE;
  DWORD error = 0;
  if (!WinceHostPath(to, &target, &error)) return Failed(error);
  bool existed = false;
  int in = WinceOpenHostFile(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, &existed, &error);
  if (in < 0) return Failed(error);
  struct stat st;
  // Compared before the target is opened, because CREATE_ALWAYS would empty an existing file that
  // the copy then could not fill.
  if (fstat(in, &st) != 0 || static_cast<uint64_t>(st.st_size) > WinceFreeBytes()) {
    close(in);
    return Failed(ERROR_DISK_FULL);
  }
  int out = WinceOpenHostFile(target, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0, &existed,
                              &error);
  if (out < 0) {
    close(in);
    // Opening with CREATE_NEW reports ERROR_ALREADY_EXISTS, but a copy reports the same case as
    // ERROR_FILE_EXISTS.
    return Failed(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error);
  }
  char buffer[8192];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the source and a success; below 0 the read failed.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A write may take only part of the block: if 5000 of 8192 bytes go out, the next round writes
    // the remaining 3192 from offset 5000.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t m = write(out, buffer + done, static_cast<size_t>(n - done));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) ok = false;
      if (m > 0) done += m;
    }
    if (!ok) break;
  }
  // Also run when the source has no stored attributes: storing 0 clears those an overwritten
  // target still carries.
  if (ok) ok = WinceStoreAttributes(target, WinceStoredAttributes(source), &error);
  close(in);
  close(out);
  if (ok) return TRUE;
  // A half-made copy would pass for the file.
  unlink(target.c_str());
  // A failed read or write leaves no code in error, so it is reported as ERROR_WRITE_FAULT; a
  // failure to store the attributes brings its own.
  return Failed(error != 0 ? error : ERROR_WRITE_FAULT);
}

extern "C" BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!Begin("CreateDirectoryW", path, &host)) return FALSE;
  if (AtEntry(host, [](int folder, const char* name) { return mkdirat(folder, name, 0755); }) != 0) {
    // The new folder need not exist, so ENOENT can only mean a missing parent.
    return Failed(errno == ENOENT ? ERROR_PATH_NOT_FOUND : WinceErrorFromErrno(errno, host));
  }
  return TRUE;
}

extern "C" BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string host;
  if (!Begin("RemoveDirectoryW", path, &host)) return FALSE;
  if (host == WinceDeviceRoot() || IsStorageCard(host)) return Failed(ERROR_ACCESS_DENIED);
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Failed(WinceErrorFromErrno(errno, host));
  // A plain file gets an error of its own, where unlinkat would give ENOTDIR and so
  // ERROR_PATH_NOT_FOUND.
  if (!S_ISDIR(st.st_mode)) return Failed(ERROR_DIRECTORY);
  if (AtEntry(host, [](int folder, const char* name) { return unlinkat(folder, name, AT_REMOVEDIR); }) != 0) {
    // POSIX lets a host report a folder that is not empty as EEXIST or ENOTEMPTY; the general
    // table would turn the first into ERROR_ALREADY_EXISTS.
    return Failed(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : WinceErrorFromErrno(errno, host));
  }
  return TRUE;
}

extern "C" DWORD GetFileAttributesW(LPCWSTR path) {
  std::string host;
  if (!Begin("GetFileAttributesW", path, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (!StatBelowRoot(host, &st)) {
    SetLastError(WinceErrorFromErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  return WinceAttributesOf(host, st);
}

extern "C" BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  std::string host;
  if (!Begin("SetFileAttributesW", path, &host)) return FALSE;
  struct stat st;
  // Only shows that the file is there; st is not used further.
  if (!StatBelowRoot(host, &st)) return Failed(WinceErrorFromErrno(errno, host));
  DWORD error = 0;
  // Replaces the whole stored set, so bits missing from attributes are cleared.
  if (!WinceStoreAttributes(host, attributes, &error)) return Failed(error);
  return TRUE;
}

extern "C" BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                                    PULARGE_INTEGER total_free) {
  std::string host;
  // A null folder means the root of the device.
  if (!Begin("GetDiskFreeSpaceExW", folder == nullptr ? u"\\" : folder, &host)) return FALSE;
  struct stat st;
  // The folder has to exist, but the figures are the same for each one.
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Failed(ERROR_PATH_NOT_FOUND);
  uint64_t free_bytes = WinceFreeBytes();
  long long total_profile = WinceProfileInt("disk.total_bytes", kDefaultTotalBytes);
  uint64_t total_bytes = total_profile < 0 ? 0 : static_cast<uint64_t>(total_profile);
  // Keeps the total from falling below the free space: 600 MiB free with the default total of 512
  // MiB reports 600 MiB for both.
  if (total_bytes < free_bytes) total_bytes = free_bytes;
  if (free_to_caller != nullptr) free_to_caller->QuadPart = free_bytes;
  if (total != nullptr) total->QuadPart = total_bytes;
  if (total_free != nullptr) total_free->QuadPart = free_bytes;
  return TRUE;
}

// Gives the folder's device path and touches the file system only when create is set. No buffer
// size is passed, so path must have room for the longest name, 28 characters and the NUL.
extern "C" BOOL SHGetSpecialFolderPath(HWND, LPWSTR path, int csidl, BOOL create) {
  DWORD e = WinceFaultHit("SHGetSpecialFolderPath");
  if (e) return Failed(e);
  const char16_t* folder = nullptr;
  switch (csidl) {
    case CSIDL_PROGRAMS:
      folder = u"\\Windows\\Start Menu\\Programs";
      break;
    case CSIDL_STARTMENU:
      folder = u"\\Windows\\Start Menu";
      break;
    case CSIDL_APPDATA:
      folder = u"\\Application Data";
      break;
    case CSIDL_PROGRAM_FILES:
      folder = u"\\Program Files";
      break;
    default:
      return Failed(ERROR_INVALID_PARAMETER);
  }
  if (path == nullptr) return Failed(ERROR_INVALID_PARAMETER);
  if (create) {
    std::string host;
    DWORD error = 0;
    if (!WinceHostPath(folder, &host, &error)) return Failed(error);
    // Each level in turn, from the root down.
    for (size_t slash = WinceDeviceRoot().size() + 1; slash != std::string::npos;) {
      // With root "/r" and host "/r/Windows/Start Menu" the search starts past the root, finds the
      // slash at 10 and makes "/r/Windows"; the next search finds none, so level is the whole path
      // and the loop ends.
      slash = host.find('/', slash + 1);
      std::string level = host.substr(0, slash);
      // A level that already exists is no failure, so the call can be repeated.
      if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return Failed(WinceErrorFromErrno(errno, level));
    }
  }
  wcscpy(path, folder);
  return TRUE;
}
