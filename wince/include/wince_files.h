// Files, folders, searches and special folders of the device's file system.
// Device paths begin with a backslash ("\Application Data\x.dat"); '/' also
// separates; letter case is ignored and kept as on the device.
//
// Device profile keys read by these calls:
//   storage_cards = <name>[, <name>...]  the storage cards present; each is a
//                    folder below the root ("\Storage Card"), created when
//                    missing, and is listed by FindFirstFlashCard (note_prj.h)
//   disk.free_bytes = <n>   free space of the device's store (default 256 MiB);
//                    it does not shrink as files grow, and a write or a
//                    SetEndOfFile that would add more than n bytes to a file
//                    fails with ERROR_DISK_FULL, so 0 makes the disk "full"
//   disk.total_bytes = <n>  its total size (default 512 MiB, at least the free)
#pragma once

#include <cstdio>

#include "wince_types.h"

#define MAX_PATH 260

#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

// Special folders of SHGetSpecialFolderPath.
#define CSIDL_PROGRAMS 2          // "\Windows\Start Menu\Programs"
#define CSIDL_STARTMENU 11        // "\Windows\Start Menu"
#define CSIDL_APPDATA 26          // "\Application Data"
#define CSIDL_PROGRAM_FILES 38    // "\Program Files"

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 560, "WIN32_FIND_DATAW layout");
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// Files of the device do not take overlapped I/O: the argument must be null.
struct _OVERLAPPED;
typedef struct _OVERLAPPED* LPOVERLAPPED;

extern "C" {
// Share mode 0 keeps every other opener out (ERROR_SHARING_VIOLATION), in
// this process and in the device's others; openers that allow sharing
// coexist with each other (the stand-in does not tell read from write
// sharing). OPEN_ALWAYS and CREATE_ALWAYS set ERROR_ALREADY_EXISTS when the
// file existed, else 0. The attributes in flags apply to a new file. A name
// ending in ':' ("UIO1:") opens a device of that name through its driver.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD size_high);
BOOL FlushFileBuffers(HANDLE file);
// Closes any handle of the device's kernel objects (files, searches, ...).
BOOL CloseHandle(HANDLE handle);

// Fails on a folder, a read-only file and a file that is open.
BOOL DeleteFileW(LPCWSTR path);
// Fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
// With fail_if_exists an existing target gives ERROR_FILE_EXISTS.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// Fails with ERROR_DIR_NOT_EMPTY while anything is left in the folder.
BOOL RemoveDirectoryW(LPCWSTR path);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);

// The pattern's last component may hold the wildcards * and ?, matched
// without regard to letter case ("*.*" matches every name). The entries "."
// and ".." are never listed.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE search);

BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER free_to_caller, PULARGE_INTEGER total,
                         PULARGE_INTEGER total_free);

// path must hold MAX_PATH characters; create makes the folder when missing.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create);
}

// The C runtime's fopen over a device path. Modes "r", "w", "a", each with an
// optional "+" and "b" or "t". It shares reading and writing with other
// openers, so a file held with share mode 0 does not open.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
