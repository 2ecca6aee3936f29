// File handles: CreateFileW with the platform's sharing and dispositions,
// reads, writes, the file pointer and size, and the C runtime's _wfopen.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "wince/coredll/device_files.h"
#include "wince/coredll/files_internal.h"
#include "wince/coredll/handles.h"
#include "wince/coredll/paths.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"
#include "wince_strings.h"

namespace {

class FileObject : public WinceHandleObject {
 public:
  FileObject(int fd, DWORD access) : fd_(fd), access_(access) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }
  bool can_read() const { return (access_ & GENERIC_READ) != 0; }
  bool can_write() const { return (access_ & GENERIC_WRITE) != 0; }

 private:
  int fd_;
  DWORD access_;
};

bool Failed(DWORD error) {
  SetLastError(error);
  return false;
}

// Asks the fault table for call, then finds the open file of a handle; null
// with the last error set when either fails.
std::shared_ptr<FileObject> BeginCall(const char* call, HANDLE handle) {
  DWORD e = WinceFaultHit(call);
  if (e) {
    SetLastError(e);
    return nullptr;
  }
  auto file = WinceFindHandleOf<FileObject>(handle);
  if (file == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// BeginCall for ReadFile and WriteFile, which also check their arguments and
// the handle's access (GENERIC_READ or GENERIC_WRITE) and zero the count.
std::shared_ptr<FileObject> BeginTransfer(const char* call, HANDLE handle, const void* buffer, DWORD count,
                                          LPDWORD done, LPOVERLAPPED overlapped, DWORD access) {
  if (done != nullptr) *done = 0;
  auto file = BeginCall(call, handle);
  if (file == nullptr) return nullptr;
  if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(access == GENERIC_READ ? file->can_read() : file->can_write())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return file;
}

// Whether growing the file from size to end fits into the free space.
bool GrowthFits(uint64_t size, uint64_t end) { return end <= size || end - size <= WinceFreeBytes(); }

// Always readable, so that the sharing marks (read locks) can be taken; the
// handle itself still does only what its access allows.
int OpenFlags(DWORD access) { return O_CLOEXEC | ((access & GENERIC_WRITE) ? O_RDWR : O_RDONLY); }

// How openers of one file see each other, within a process and across the
// device's processes: each open file description marks, with a read lock
// on one byte far beyond any real data, what it does (reads, writes) and what
// it does not share. A new opener's reading needs every other opener's read
// sharing, its writing their write sharing, and what it does not share must
// not be done by any of them. The locks go with the descriptor, so a closed
// handle, or an ended process, leaves no mark behind.
constexpr off_t kShareMarks = off_t{1} << 62;
enum ShareMark { kMarkOpen, kMarkReads, kMarkWrites, kMarkDeniesRead, kMarkDeniesWrite };

struct flock MarkLock(short type, ShareMark mark) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareMarks + mark;
  lock.l_len = 1;
  return lock;
}

// Whether another opener holds the mark (a write lock would conflict).
bool Marked(int fd, ShareMark mark) {
  struct flock probe = MarkLock(F_WRLCK, mark);
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

bool Mark(int fd, ShareMark mark) {
  struct flock lock = MarkLock(F_RDLCK, mark);
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Checks the other openers and marks this one, under the device's lock of
// openings so that two openers never check at the same time; 0 or the error.
// An opener taking the file whole needs it open nowhere else.
DWORD JoinOpeners(int fd, DWORD access, DWORD share_mode, bool whole) {
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  const bool shares_read = (share_mode & FILE_SHARE_READ) != 0;
  const bool shares_write = (share_mode & FILE_SHARE_WRITE) != 0;
  // A descriptor of its own for every opening, so that flock also keeps
  // other threads of this process out.
  int gate = open(WinceStatePath("openings.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (gate < 0 || flock(gate, LOCK_EX) != 0) {
    if (gate >= 0) close(gate);
    return ERROR_GEN_FAILURE;
  }
  DWORD error = 0;
  if ((whole && Marked(fd, kMarkOpen)) || (reads && Marked(fd, kMarkDeniesRead)) ||
      (writes && Marked(fd, kMarkDeniesWrite)) || (!shares_read && Marked(fd, kMarkReads)) ||
      (!shares_write && Marked(fd, kMarkWrites))) {
    error = ERROR_SHARING_VIOLATION;
  } else if (!Mark(fd, kMarkOpen) || (reads && !Mark(fd, kMarkReads)) || (writes && !Mark(fd, kMarkWrites)) ||
             (!shares_read && !Mark(fd, kMarkDeniesRead)) || (!shares_write && !Mark(fd, kMarkDeniesWrite))) {
    error = ERROR_GEN_FAILURE;
  }
  close(gate);
  return error;
}

int FailOpen(int fd, DWORD* error, DWORD code) {
  if (fd >= 0) close(fd);
  *error = code;
  return -1;
}

}  // namespace

int WinceOpenHostFile(const std::string& host_path, DWORD access, DWORD share_mode, DWORD disposition,
                      DWORD new_attributes, bool* existed, DWORD* error) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailOpen(-1, error, ERROR_INVALID_PARAMETER);
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) {
    return FailOpen(-1, error, ERROR_INVALID_PARAMETER);
  }
  const int flags = OpenFlags(access);
  int fd = -1;
  bool created = false;
  // Another opener may create or delete the file between the two tries.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (disposition != CREATE_NEW) {
      fd = WinceOpenBelowRoot(host_path, flags);
      if (fd >= 0) break;
      if (errno != ENOENT) return FailOpen(-1, error, WinceErrorFromErrno(errno, host_path));
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        return FailOpen(-1, error, WinceErrorFromErrno(ENOENT, host_path));
      }
    }
    fd = WinceOpenBelowRoot(host_path, flags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EEXIST) return FailOpen(-1, error, WinceErrorFromErrno(errno, host_path));
    if (disposition == CREATE_NEW) return FailOpen(-1, error, ERROR_FILE_EXISTS);
  }
  if (fd < 0) return FailOpen(-1, error, ERROR_SHARING_VIOLATION);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FailOpen(fd, error, ERROR_ACCESS_DENIED);
  const bool truncates = !created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING);
  if (!created && (WinceStoredAttributes(host_path) & FILE_ATTRIBUTE_READONLY) &&
      ((access & GENERIC_WRITE) || truncates)) {
    return FailOpen(fd, error, ERROR_ACCESS_DENIED);
  }
  if (DWORD refused = JoinOpeners(fd, access, share_mode, false)) return FailOpen(fd, error, refused);
  if (truncates && ftruncate(fd, 0) != 0) return FailOpen(fd, error, WinceErrorFromErrno(errno, host_path));
  DWORD kept = new_attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE);
  if (created && kept != 0 && !WinceStoreAttributes(host_path, kept, error)) return FailOpen(fd, error, *error);
  *existed = !created;
  return fd;
}

DWORD WinceTakeWholeFile(int fd) { return JoinOpeners(fd, 0, 0, true); }

extern "C" HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES,
                              DWORD disposition, DWORD flags_and_attributes, HANDLE) {
  DWORD e = WinceFaultHit("CreateFileW");
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  if (path != nullptr && path[0] != 0 && path[0] != u'\\' && path[0] != u'/' && path[wcslen(path) - 1] == u':') {
    WinceDeviceOpener open_device = WinceFindDeviceFile(path);
    if (open_device == nullptr) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    return open_device(access, share_mode);
  }
  std::string host;
  DWORD error = 0;
  bool existed = false;
  if (!WinceHostPath(path, &host, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  int fd = WinceOpenHostFile(host, access, share_mode, disposition, flags_and_attributes, &existed, &error);
  if (fd < 0) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = WinceAddHandle(std::make_shared<FileObject>(fd, access));
  bool reports_existing = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
  SetLastError(existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

extern "C" BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read_count, LPOVERLAPPED overlapped) {
  auto file = BeginTransfer("ReadFile", handle, buffer, count, read_count, overlapped, GENERIC_READ);
  if (file == nullptr) return FALSE;
  auto* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = read(file->fd(), p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(ERROR_READ_FAULT);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read_count != nullptr) *read_count = done;
  return TRUE;
}

extern "C" BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  auto file = BeginTransfer("WriteFile", handle, buffer, count, written, overlapped, GENERIC_WRITE);
  if (file == nullptr) return FALSE;
  // An armed "WriteFile.short" keeps as many bytes as its error value says,
  // always fewer than asked, and reports success.
  DWORD to_write = count;
  DWORD keep = WinceFaultHit("WriteFile.short");
  if (keep != 0 && count > 0) to_write = keep < count ? keep : count - 1;
  struct stat st;
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || fstat(file->fd(), &st) != 0) return Failed(ERROR_WRITE_FAULT);
  if (!GrowthFits(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(position) + to_write)) {
    return Failed(ERROR_DISK_FULL);
  }
  const auto* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < to_write) {
    ssize_t n = write(file->fd(), p + done, to_write - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Failed(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    done += static_cast<DWORD>(n);
  }
  if (written != nullptr) *written = done;
  return TRUE;
}

extern "C" DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distance_high, DWORD method) {
  auto file = BeginCall("SetFilePointer", handle);
  if (file == nullptr) return INVALID_SET_FILE_POINTER;
  int64_t offset = distance;
  if (distance_high != nullptr) {
    offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                  static_cast<uint32_t>(distance));
  }
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    base = lseek(file->fd(), 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd(), &st) == 0 ? st.st_size : -1;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t target = base + offset;
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without the high word the position must fit in the low one.
  if (distance_high == nullptr && target >= static_cast<int64_t>(INVALID_SET_FILE_POINTER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(file->fd(), target, SEEK_SET) < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  // A low word of 0xFFFFFFFF is a real position: the error says so.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(target);
}

extern "C" BOOL SetEndOfFile(HANDLE handle) {
  auto file = BeginCall("SetEndOfFile", handle);
  if (file == nullptr) return FALSE;
  if (!file->can_write()) return Failed(ERROR_ACCESS_DENIED);
  struct stat st;
  off_t position = lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || fstat(file->fd(), &st) != 0) return Failed(ERROR_GEN_FAILURE);
  if (!GrowthFits(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(position))) {
    return Failed(ERROR_DISK_FULL);
  }
  if (ftruncate(file->fd(), position) != 0) return Failed(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_GEN_FAILURE);
  return TRUE;
}

extern "C" DWORD GetFileSize(HANDLE handle, LPDWORD size_high) {
  auto file = BeginCall("GetFileSize", handle);
  if (file == nullptr) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(file->fd(), &st) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size_high != nullptr) *size_high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

extern "C" BOOL FlushFileBuffers(HANDLE handle) {
  auto file = BeginCall("FlushFileBuffers", handle);
  if (file == nullptr) return FALSE;
  if (fsync(file->fd()) != 0) return Failed(ERROR_WRITE_FAULT);
  return TRUE;
}

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

FILE* FailFopen(DWORD error) {
  SetLastError(error);
  errno = ErrnoOf(error);
  return nullptr;
}

}  // namespace

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
  DWORD e = WinceFaultHit("_wfopen");
  if (e) return FailFopen(e);
  if (path == nullptr || mode == nullptr) return FailFopen(ERROR_INVALID_PARAMETER);
  const WCHAR kind = mode[0];
  bool update = false;
  for (const WCHAR* m = mode + 1; *m != 0; ++m) {
    if (*m == u'+') {
      update = true;
    } else if (*m != u'b' && *m != u't') {
      return FailFopen(ERROR_INVALID_PARAMETER);
    }
  }
  DWORD access, disposition;
  std::string host_mode(1, static_cast<char>(kind));
  if (kind == u'r') {
    access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
    disposition = OPEN_EXISTING;
  } else if (kind == u'w' || kind == u'a') {
    access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
    disposition = kind == u'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
  } else {
    return FailFopen(ERROR_INVALID_PARAMETER);
  }
  if (update) host_mode += '+';
  std::string host;
  DWORD error = 0;
  bool existed = false;
  if (!WinceHostPath(path, &host, &error)) return FailFopen(error);
  int fd = WinceOpenHostFile(host, access, FILE_SHARE_READ | FILE_SHARE_WRITE, disposition, 0, &existed, &error);
  if (fd < 0) return FailFopen(error);
  if (kind == u'a') fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
  FILE* stream = fdopen(fd, host_mode.c_str());
  if (stream == nullptr) {
    close(fd);
    return FailFopen(ERROR_NOT_ENOUGH_MEMORY);
  }
  return stream;
}
