// Device paths ("\Program Files\Ombrix\x.dll") and the host paths below the
// device root that hold them. Shared by every module that opens files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "wince_types.h"

// Maps a device path to its host path below the root. Backslashes and
// slashes both separate; doubled and trailing separators collapse; letter
// case is ignored when looking components up and kept for components that do
// not exist yet. Fails, with the platform's error in *error
// (ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME or ERROR_ACCESS_DENIED), for a
// relative path, a ".." component, a host path, or a path into the stand-in's
// own state folder; nothing ever resolves outside the root, also not through
// a symbolic link below it (links are followed only while they stay inside;
// a dangling one is refused). The profile's storage cards are made present
// first (WinceStorageCards).
bool WinceHostPath(const WCHAR* device_path, std::string* host_path, DWORD* error);

// Whether the real location of an existing host path (links followed) lies
// below the root and outside the state folder.
bool WinceHostPathInside(const std::string& host_path);

// open(2) of a host path that WinceHostPath gave, safe against a link
// swapped in after that check: the path is resolved to its real location
// below the root (links inside followed, as the lookup follows them), and
// that location is opened one component at a time from the root's
// descriptor, following no link, so that whatever changed meanwhile can only
// make the open fail. flags as for open(2) (O_CLOEXEC always added); -1 with
// errno set (EACCES for a location outside the root or in the state folder,
// ELOOP for a link met on the way).
int WinceOpenBelowRoot(const std::string& host_path, int flags, mode_t mode = 0);
// The folder that holds a host path's entry, opened (O_PATH) as
// WinceOpenBelowRoot opens, and the entry's own name in it (a link there is
// the link itself): for the calls that name an entry (unlinkat, mkdirat,
// renameat2). -1 with errno set.
int WinceOpenFolderBelowRoot(const std::string& host_path, std::string* name);

// The storage cards the profile lists ("storage_cards"), each a folder right
// below the root, created when missing; their folder names as on the host.
std::vector<std::string> WinceStorageCards();
