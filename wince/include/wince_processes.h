// Starting programs installed on the device, opening addresses and documents,
// and the command line of the running program.
#pragma once

#include "wince_types.h"

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Accepted and not read: the device has no start-up options.
typedef struct _STARTUPINFOW {
  DWORD cb;
} STARTUPINFOW, *LPSTARTUPINFOW;

#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_NO_UI 0x00000400

// hInstApp of a failed ShellExecuteEx.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

#define SW_SHOWNORMAL 1

typedef struct _SHELLEXECUTEINFO {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  LPVOID lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFO, *LPSHELLEXECUTEINFO;
// The structure's size on the device (32-bit pointers), which its callers
// put in cbSize; the size of this host's structure is accepted as well.
#define SHELLEXECUTEINFO_DEVICE_SIZE 60

extern "C" {
// application: the device path of an installed program ("\Program
// Files\Maps\maps.exe"; ".exe" added when the name has no extension; a bare
// name is looked for in "\Windows"). Its host file below the device root is
// a Linux executable, run as a new process of the same device (the same
// WINCE_ROOT) with command_line, the parameters, as its one argument: no
// shell sees or splits it (see GetCommandLineW). The creation flags must be
// 0; environment and current folder must be null (the device has neither).
// A program the device does not have fails with ERROR_FILE_NOT_FOUND; a
// file that is no program with ERROR_BAD_EXE_FORMAT. The handles of
// process_info (process and thread) are signalled when the process ends and
// are closed with CloseHandle.
BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES process_security,
                    LPSECURITY_ATTRIBUTES thread_security, BOOL inherit_handles, DWORD flags, LPVOID environment,
                    LPCWSTR current_folder, LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_info);
#define STILL_ACTIVE 259u
// The exit code of a process started by CreateProcessW (its process handle),
// STILL_ACTIVE while it runs; a process ended by a signal gives the signal's
// number.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code);

// The verb must be null or "open" (any letter case). lpFile is
// - an address ("http://...", any "scheme:"): recorded instead of being
//   opened;
// - a program (as for CreateProcessW): started with lpParameters;
// - another existing file of the device (a document): recorded;
// - nothing the device has: the call fails with ERROR_FILE_NOT_FOUND
//   (hInstApp SE_ERR_FNF).
// Every request, whatever becomes of it, is one line of the journal
// "launch": kind, file, parameters, mask, verb and outcome, separated by
// tabs ("address\thttp://x\t\t0x400\topen\tok"). Kinds: "address",
// "program", "document", "missing", "refused" (a verb other than "open", a
// file that is no program or lies outside the device), "invalid" (a wrong
// cbSize, whose fields are then left empty, or another mask bit) and "fault"
// (failed by the fault table). Absent texts are empty fields; the outcome is
// "ok" or "error <code>" with the code GetLastError gives.
// With SEE_MASK_NOCLOSEPROCESS hProcess receives the started program's
// process handle (null for addresses and documents). The device shows no
// error boxes, with or without SEE_MASK_FLAG_NO_UI.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);

// The running program's parameters, without the program's name: its
// arguments joined by single blanks, so that a program the stand-in started
// (which gets the whole text as one argument) sees exactly the text it was
// given. Valid for the life of the process.
LPWSTR GetCommandLineW();
}
