// WinmFile, WinmFileFactory, the data folder's choice, the directory helpers
// and FileEnumerator, over the system's file calls.
#include "common/persistence/public/winmfile.h"

#include <cstdio>

#include "common/base/public/logging.h"

namespace {

// Positions and lengths the 32-bit file calls can reach; the largest value
// doubles as the calls' failure answer.
constexpr uint64_t kFirstUnreachablePosition = 0xFFFFFFFFu;

// These describe functions looked up by name at run time. The casts in EnumStorageCards are
// unchecked, so the signatures here must match the library's exports.
typedef HANDLE (*FindFirstFlashCardFunction)(LPWIN32_FIND_DATAW find_data);
typedef BOOL (*FindNextFlashCardFunction)(HANDLE handle, LPWIN32_FIND_DATAW find_data);

// The closing backslash matters for prefix tests: "\Card\" does not match a path that starts with
// "\Card2\".
GString Backslashed(const GString& name) {
  GString text = GString::FromUtf8("\\");
  text.Append(name);
  text.AppendUtf8("\\");
  return text;
}

// True when name stays inside the folder it is joined to: not absolute and
// without a ".." component.
bool IsFolderRelative(const GString& name) {
  if (name.CharAt(0) == u'\\' || name.CharAt(0) == u'/') return false;
  int start = 0;
  int length = name.Length();
  // Runs one step past the last character so that the final component is checked too. For "a/.."
  // the start is 2 and i reaches 4, a component of two dots, which is refused; "a..b" and "..."
  // pass.
  for (int i = 0; i <= length; ++i) {
    WCHAR unit = name.CharAt(i);
    if (i < length && unit != u'\\' && unit != u'/') continue;
    if (i - start == 2 && name.CharAt(start) == u'.' && name.CharAt(start + 1) == u'.') return false;
    start = i + 1;
  }
  return true;
}

bool CanOpenForReading(const GString& path) {
  // The test is whether the file can be opened now, so a file that another handle holds without
  // sharing counts as not readable even though it exists.
  FILE* file = _wfopen(path.GetWideString(), u"r");
  if (file == nullptr) return false;
  fclose(file);
  return true;
}

bool CreateOneDirectory(const GString& path) {
  if (CreateDirectoryW(path.GetWideString(), nullptr)) return true;
  // A directory that already exists counts as success, which lets CreateDirectories walk over the
  // existing part of a path.
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// ---- WinmFile ---------------------------------------------------------------

WinmFile::WinmFile(HANDLE handle) : handle_(handle) {}

// The object owns the handle it was given; nobody else may close it.
WinmFile::~WinmFile() { CloseHandle(handle_); }

bool WinmFile::Read(GVector<uint8_t>* bytes, int count, bool expect_short) {
  // New bytes are appended behind what the vector already holds. It is grown by count first, so
  // that the call can write straight into it, and is then cut back to what was really read.
  int old_count = bytes->count();
  bytes->Resize(old_count + count);
  DWORD read = 0;
  BOOL ok = ReadFile(handle_, bytes->data() + old_count, static_cast<DWORD>(count), &read, nullptr);
  // A failed call counts as zero bytes, which returns the vector to its old length.
  if (!ok) read = 0;
  bytes->Resize(old_count + static_cast<int>(read));
  bool complete = ok && static_cast<int>(read) == count && !expect_short;
  last_error_ = complete ? kFileErrorNone : kFileErrorShortRead;
  return complete;
}

bool WinmFile::Write(const GVector<uint8_t>& bytes) {
  DWORD written = 0;
  BOOL ok = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.count()), &written, nullptr);
  // Fewer bytes written than asked for is a failure, but the part that was written stays in the
  // file and the file position has moved past it.
  bool complete = ok && static_cast<int>(written) == bytes.count();
  last_error_ = complete ? kFileErrorNone : kFileErrorShortWrite;
  return complete;
}

uint64_t WinmFile::GetLength() {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(handle_, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    last_error_ = kFileErrorIo;
    return 0;
  }
  last_error_ = kFileErrorNone;
  return (static_cast<uint64_t>(high) << 32) | low;
}

bool WinmFile::Tell(uint64_t* position) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(handle_, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  *position = (static_cast<uint64_t>(static_cast<DWORD>(high)) << 32) | low;
  return true;
}

bool WinmFile::Seek(uint64_t position) {
  // The error is set first, so the early returns below report it; the last step clears it.
  last_error_ = kFileErrorIo;
  if (position >= kFirstUnreachablePosition) return false;
  LONG high = 0;
  // Passing a high part makes the call treat the low 32 bits as unsigned. Without it, a position
  // such as 0x80000000 would be taken as a negative distance.
  DWORD reached = SetFilePointer(handle_, static_cast<LONG>(static_cast<DWORD>(position)), &high, FILE_BEGIN);
  if (reached != position || high != 0) return false;
  last_error_ = kFileErrorNone;
  return true;
}

bool WinmFile::SetLength(uint64_t length) {
  last_error_ = kFileErrorIo;
  if (length >= kFirstUnreachablePosition) return false;
  // The end of the file is set at the current position, so the position has to be remembered,
  // moved to the new length and put back afterwards.
  uint64_t old_position = 0;
  if (!Tell(&old_position)) return false;
  if (!Seek(length) || !SetEndOfFile(handle_)) {
    // The error is set again because a successful Seek has just cleared it, while SetEndOfFile may
    // still have failed.
    last_error_ = kFileErrorIo;
    return false;
  }
  // The old position is restored unless it lies beyond the new end: cutting a file to 100 bytes
  // while at 500 leaves the position at 100.
  return Seek(old_position > length ? length : old_position);
}

bool WinmFile::Flush() {
  bool ok = FlushFileBuffers(handle_) != FALSE;
  last_error_ = ok ? kFileErrorNone : kFileErrorIo;
  return ok;
}

int32_t WinmFile::GetLastError() { return last_error_; }

// ---- Directories and opening -----------------------------------------------

bool CreateDirectories(const GString& path) {
  // The search starts at 1 to skip the leading backslash. For "\a\b\c" the loop creates "\a" and
  // "\a\b", and the call after it creates the full path.
  for (int i = path.IndexOf(u'\\', 1); i >= 0; i = path.IndexOf(u'\\', i + 1)) {
    if (!CreateOneDirectory(path.Substring(0, i))) return false;
  }
  return CreateOneDirectory(path);
}

bool CreateParentDirectories(const GString& path) {
  int last = path.LastIndexOf(u'\\');
  KDEXPECT(last >= 0);
  if (last < 0) return false;
  return CreateDirectories(path.Substring(0, last));
}

File* OpenFile(const GString& path, bool for_writing) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (for_writing) {
    // The result is not needed here: if the folder is missing, opening the file below fails and
    // the caller gets null.
    CreateParentDirectories(path);
    access = GENERIC_READ | GENERIC_WRITE;
    disposition = OPEN_ALWAYS;
  }
  // Share mode 0 keeps the file to this handle, so a second open fails until the returned object
  // is deleted. OPEN_ALWAYS creates a missing file and does not cut an existing one.
  HANDLE handle = CreateFileW(path.GetWideString(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    LogInfoIfEnabled("Could not open file.  Error: %d", static_cast<int32_t>(GetLastError()));
    return nullptr;
  }
  // The caller receives ownership of the object, and with it of the handle.
  return new WinmFile(handle);
}

// ---- The data folder --------------------------------------------------------

void EnumStorageCards(GVector<GString>* cards) {
  KDASSERT(cards != nullptr);
  // Cleared before anything can return early, so a device without the library or its functions
  // reports no cards.
  cards->Clear();
  HMODULE library = LoadLibraryW(u"note_prj");
  if (library == nullptr) return;
  auto find_first = reinterpret_cast<FindFirstFlashCardFunction>(GetProcAddressW(library, u"FindFirstFlashCard"));
  auto find_next = reinterpret_cast<FindNextFlashCardFunction>(GetProcAddressW(library, u"FindNextFlashCard"));
  if (find_first != nullptr && find_next != nullptr) {
    WIN32_FIND_DATAW data;
    HANDLE search = find_first(&data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        // Cards appear as directories; entries that are not directories, or that carry the system
        // attribute, are passed over.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) == 0) {
          cards->Append(GString::FromWide(data.cFileName));
        }
      } while (find_next(search, &data));
      FindClose(search);
    }
  }
  // The two function pointers point into the library, so it is released after their last use.
  FreeLibrary(library);
}

GString GetDataFolderRoot(HWND owner) {
  WCHAR buffer[MAX_PATH] = {};
  SHGetSpecialFolderPath(owner, buffer, CSIDL_APPDATA, FALSE);
  GString special = GString::FromWide(buffer);
  KDASSERT(special.CharAt(0) == u'\\');
  GVector<GString> cards;
  EnumStorageCards(&cards);
  if (cards.IsEmpty()) return special;
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  // Both sides are lowercased because file names on the platform ignore case. The first card whose
  // folder contains the running program is chosen; a program outside the cards gets the special
  // folder.
  GString program = GString::FromWide(module).ToLower();
  for (const GString& card : cards) {
    GString prefix = Backslashed(card);
    if (program.StartsWith(prefix.ToLower())) {
      prefix.Append(special);
      return prefix;
    }
  }
  return special;
}

// ---- WinmFileFactory --------------------------------------------------------

WinmFileFactory::WinmFileFactory(const GString& folder_name, HWND owner) : owner_(owner) {
  base_path_ = GetDataFolderRoot(owner_);
  base_path_.AppendUtf8("\\");
  base_path_.Append(folder_name);
  KDASSERT(CreateDirectories(base_path_), "data folder");
}

WinmFileFactory::~WinmFileFactory() = default;

GString WinmFileFactory::PathOf(const GString& name) {
  // An empty path stands for a refused name. Open, Exists, Delete and Rename all test for it
  // before they touch the file system.
  if (!IsFolderRelative(name)) return GString();
  GString path = base_path_;
  path.AppendUtf8("\\");
  path.Append(name);
  // Names may use either separator, but the directory helpers split paths at backslashes alone.
  path.MakeUnique()->ReplaceCodePoint(u'/', u'\\');
  return path;
}

File* WinmFileFactory::Open(const GString& name, bool for_writing) {
  GString path = PathOf(name);
  if (path.IsEmpty()) return nullptr;
  return OpenFile(path, for_writing);
}

bool WinmFileFactory::Exists(const GString& name) {
  GString path = PathOf(name);
  return !path.IsEmpty() && CanOpenForReading(path);
}

bool WinmFileFactory::Delete(const GString& name) {
  GString path = PathOf(name);
  return !path.IsEmpty() && DeleteFileW(path.GetWideString());
}

bool WinmFileFactory::GetFreeSpace(uint64_t* bytes) {
  KDASSERT(bytes != nullptr);
  ULARGE_INTEGER available;
  // Starts at zero because the value is handed to the caller even when the query fails.
  available.QuadPart = 0;
  BOOL result = GetDiskFreeSpaceExW(base_path_.GetWideString(), &available, nullptr, nullptr);
  *bytes = available.QuadPart;
  return result == 1;
}

bool WinmFileFactory::Rename(const GString& from, const GString& to, bool overwrite) {
  GString from_path = PathOf(from);
  GString to_path = PathOf(to);
  if (from_path.IsEmpty() || to_path.IsEmpty() || !Exists(from)) return false;
  bool target_exists = Exists(to);
  if (target_exists && !overwrite) return false;
  // The new name may lie in a subfolder that does not exist yet, and a move does not create
  // folders.
  if (!CreateParentDirectories(to_path)) return false;
  if (!target_exists) return MoveFileW(from_path.GetWideString(), to_path.GetWideString()) != FALSE;

  // The move cannot replace an existing file, so the target is first renamed to "<name>.replaced"
  // and serves as a backup until the new file is in place.
  GString aside = to_path;
  aside.AppendUtf8(".replaced");
  // Removes a backup left by an interrupted rename, which would otherwise make the next move fail.
  DeleteFileW(aside.GetWideString());
  if (!MoveFileW(to_path.GetWideString(), aside.GetWideString())) return false;
  if (!MoveFileW(from_path.GetWideString(), to_path.GetWideString())) {
    // Puts the old target back. This also covers a file renamed onto itself: the first move takes
    // the source away, the second fails, and the file returns to its name.
    MoveFileW(aside.GetWideString(), to_path.GetWideString());
    return false;
  }
  DeleteFileW(aside.GetWideString());
  return true;
}

// ---- FileEnumerator ---------------------------------------------------------

FileEnumerator::FileEnumerator(const GString& pattern) : pattern_(pattern) {}

FileEnumerator::~FileEnumerator() {
  // finished_ is set both when the search never opened and when Next has closed it, so the handle
  // is closed once at most.
  if (started_ && !finished_) FindClose(find_handle_);
}

void FileEnumerator::TakeFindData() {
  kind_ = (find_data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kDirectory : kFile;
  name_ = GString::FromWide(find_data_.cFileName);
  // Takes the low 32 bits of the size, so a file of 4 GB or more shows just the remainder.
  size_ = find_data_.nFileSizeLow;
}

bool FileEnumerator::Next() {
  if (finished_) return false;
  if (!started_) {
    started_ = true;
    find_handle_ = FindFirstFileW(pattern_.GetWideString(), &find_data_);
    if (find_handle_ == INVALID_HANDLE_VALUE) {
      finished_ = true;
      return false;
    }
    TakeFindData();
    return true;
  }
  // The current entry has not been taken yet, so it stays and Next answers true again. A loop that
  // calls Next without Take would never advance.
  if (kind_ != kNone) return true;
  if (!FindNextFileW(find_handle_, &find_data_)) {
    finished_ = true;
    FindClose(find_handle_);
    return false;
  }
  TakeFindData();
  return true;
}

void FileEnumerator::Take(Kind* kind, GString* name, uint32_t* size) {
  *kind = kind_;
  *name = name_;
  *size = size_;
  // Clearing the kind marks the entry as consumed, which is what lets the following Next move on.
  kind_ = kNone;
  name_ = GString();
  size_ = 0;
}
