// Searches of a folder with the wildcards * and ?: FindFirstFileW,
// FindNextFileW and FindClose, and the search handles they share with the
// storage-card search.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/files_internal.h"
#include "wince/coredll/handles.h"
#include "wince/coredll/paths.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"
#include "wince_strings.h"

namespace {

// A search is a list fixed when it starts, plus a position in it. Entries added to or removed from
// the folder later do not change what it returns.
class SearchObject : public WinceHandleObject {
 public:
  explicit SearchObject(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}
  // The next entry into *data; false when none is left.
  bool Next(WIN32_FIND_DATAW* data) {
    // At the end *data stays as it was, and further calls go on returning false.
    if (next_ >= entries_.size()) return false;
    *data = entries_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t next_ = 0;
};

// Counts whole seconds first and drops what is left below 100 ns. The start of 1970 gives
// 11644473600 * 10000000 = 116444736000000000 units.
FILETIME FileTimeOf(const struct timespec& t) {
  // 100 ns units since 1601; 1601 to 1970 is 11644473600 seconds.
  uint64_t units = (static_cast<uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                   static_cast<uint64_t>(t.tv_nsec) / 100;
  // FILETIME holds the low half first; the cast keeps the lower 32 bits.
  return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// Wildcard match without regard to letter case: '*' any run, '?' one unit.
bool Matches(const char16_t* pattern, const char16_t* name) {
  // star is the last '*' met and resume the place in the name where its run ends for now. A run
  // starts empty and grows by one unit at each mismatch. With "a*b" and "abcb" the first b matches
  // too early, so the run grows to "bc" and the last b fits.
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != 0) {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == u'?' || (*pattern != 0 && WinceToLower(*pattern) == WinceToLower(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  // Pattern left over after the trailing stars means no match: "a?" does not match "a", as '?'
  // needs a unit.
  return *pattern == 0;
}

// Lets the wildcards through. Slashes need no check, since the caller passes only what follows the
// last one.
bool IsValidPattern(const std::u16string& pattern) {
  for (char16_t c : pattern) {
    if (c < 0x20 || c == u':' || c == u'"' || c == u'<' || c == u'>' || c == u'|') return false;
  }
  return !pattern.empty();
}

}  // namespace

bool WinceFindDataOf(const std::string& host_path, const std::u16string& name, WIN32_FIND_DATAW* data) {
  struct stat st;
  // The name must leave room for the closing zero, so at most MAX_PATH - 1 units pass. On failure
  // *data is not touched.
  if (name.size() >= MAX_PATH || stat(host_path.c_str(), &st) != 0) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = WinceAttributesOf(host_path, st);
  data->ftCreationTime = FileTimeOf(st.st_mtim);
  data->ftLastAccessTime = FileTimeOf(st.st_atim);
  data->ftLastWriteTime = FileTimeOf(st.st_mtim);
  // Folders keep the size 0 from the cleared structure.
  if (!S_ISDIR(st.st_mode)) {
    uint64_t size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  // Copies no terminator; the cleared structure supplies it.
  std::copy(name.begin(), name.end(), data->cFileName);
  return true;
}

HANDLE WinceStartSearch(std::vector<WIN32_FIND_DATAW> entries, LPWIN32_FIND_DATAW data, DWORD none_error) {
  if (entries.empty()) {
    SetLastError(none_error);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<SearchObject>(std::move(entries));
  // The first entry goes out here, so the first WinceContinueSearch returns the second. data must
  // not be null.
  search->Next(data);
  return WinceAddHandle(search);
}

BOOL WinceContinueSearch(const char* call, HANDLE handle, LPWIN32_FIND_DATAW data) {
  DWORD e = WinceFaultHit(call);
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  auto search = WinceFindHandleOf<SearchObject>(handle);
  if (search == nullptr || data == nullptr) {
    // When both arguments are bad, the handle's error wins.
    SetLastError(search == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!search->Next(data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

extern "C" HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  DWORD e = WinceFaultHit("FindFirstFileW");
  if (e) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string whole(pattern);
  // A pattern without any slash is refused; there is no current folder to search instead.
  size_t last = whole.find_last_of(u"\\/");
  if (last == std::u16string::npos) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The slash stays with the folder, so that "\*.txt" searches "\" and not an empty path.
  std::u16string folder = whole.substr(0, last + 1);
  std::u16string name_pattern = whole.substr(last + 1);
  if (!IsValidPattern(name_pattern)) {
    SetLastError(name_pattern.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // Taken literally, "*.*" would miss names without a dot.
  if (name_pattern == u"*.*") name_pattern = u"*";
  std::string host;
  DWORD error = 0;
  struct stat st;
  if (!WinceHostPath(folder.c_str(), &host, &error)) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // Listed through a descriptor opened below the root, so that a link
  // swapped in after the check lists nothing outside.
  int listed =
      stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? WinceOpenBelowRoot(host, O_RDONLY | O_DIRECTORY) : -1;
  DIR* dir = listed < 0 ? nullptr : fdopendir(listed);
  // fdopendir takes over the descriptor only when it succeeds; after that closedir closes it. On
  // failure it has to be closed here.
  if (dir == nullptr && listed >= 0) close(listed);
  if (dir == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The state folder is hidden only directly under the root; a folder of that name deeper down is
  // listed.
  const bool at_root = host == WinceDeviceRoot();
  std::vector<std::pair<std::string, WIN32_FIND_DATAW>> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || (at_root && name == kWinceStateFolder)) continue;
    std::u16string wide = WinceToUtf16(name);
    if (!Matches(name_pattern.c_str(), wide.c_str())) continue;
    std::string entry_host = host + "/" + name;
    WIN32_FIND_DATAW entry_data;
    // A link that leads off the device is not part of it.
    if (!WinceHostPathInside(entry_host) || !WinceFindDataOf(entry_host, wide, &entry_data)) continue;
    found.emplace_back(name, entry_data);
  }
  closedir(dir);
  // readdir promises no order, so sorting makes results repeatable. The host names are compared by
  // bytes, which puts "B.txt" before "a.txt".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WIN32_FIND_DATAW> entries;
  for (auto& f : found) entries.push_back(f.second);
  // An existing folder without a match reports a missing file, while a missing folder gave the
  // path error above.
  return WinceStartSearch(std::move(entries), data, ERROR_FILE_NOT_FOUND);
}

extern "C" BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) {
  return WinceContinueSearch("FindNextFileW", search, data);
}

extern "C" BOOL FindClose(HANDLE search) {
  // An armed fault returns before the handle is removed, so the search stays open and can be
  // closed again.
  DWORD e = WinceFaultHit("FindClose");
  if (e) {
    SetLastError(e);
    return FALSE;
  }
  // Removes the handle only if it is a search; other kinds are reported as invalid.
  if (!WinceRemoveHandleOf<SearchObject>(search)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
