// Plumbing shared by the file calls and the storage-card module: host
// errors in the platform's terms, attributes, free space, opening and
// searching.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wince_files.h"
#include "wince_types.h"

// The platform's error for a failed host call on host_path (errno err):
// a missing entry is ERROR_FILE_NOT_FOUND when its folder exists, else
// ERROR_PATH_NOT_FOUND.
DWORD WinceErrorFromErrno(int err, const std::string& host_path);

// The attributes a device entry shows: stored bits, FILE_ATTRIBUTE_DIRECTORY
// for folders (with FILE_ATTRIBUTE_TEMPORARY for storage cards) and
// FILE_ATTRIBUTE_NORMAL for a file with none.
DWORD WinceAttributesOf(const std::string& host_path, const struct stat& st);
// The bits READONLY, HIDDEN, SYSTEM and ARCHIVE kept for an entry (in an
// extended attribute of the host file).
DWORD WinceStoredAttributes(const std::string& host_path);
bool WinceStoreAttributes(const std::string& host_path, DWORD attributes, DWORD* error);

// Free bytes of the device's store (profile "disk.free_bytes").
uint64_t WinceFreeBytes();

// Opens host_path as CreateFileW does (access, share mode, disposition, the
// attributes of a new file); the descriptor, or -1 with *error set.
// *existed tells whether the file was there before.
int WinceOpenHostFile(const std::string& host_path, DWORD access, DWORD share_mode, DWORD disposition,
                      DWORD new_attributes, bool* existed, DWORD* error);

// Takes the file open at fd whole, as an opener that shares nothing and
// needs the file open nowhere else (to delete or move it): 0, or
// ERROR_SHARING_VIOLATION while any opener of the device has it.
DWORD WinceTakeWholeFile(int fd);

// WIN32_FIND_DATAW of an entry named name at host_path; false when it is gone.
bool WinceFindDataOf(const std::string& host_path, const std::u16string& name, WIN32_FIND_DATAW* data);
// A search handle over entries found in advance, the first copied into *data;
// with none, INVALID_HANDLE_VALUE and the error none_error.
HANDLE WinceStartSearch(std::vector<WIN32_FIND_DATAW> entries, LPWIN32_FIND_DATAW data, DWORD none_error);
// The next entry of a search made by WinceStartSearch, for the call named
// (which asks the fault table first).
BOOL WinceContinueSearch(const char* call, HANDLE search, LPWIN32_FIND_DATAW data);
