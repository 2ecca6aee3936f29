// Modules (built-in platform libraries and the system's own libraries), their
// resources, version information and the user's language.
#pragma once

#include "wince_types.h"

// The generic function type, so that casting a found export to its own type
// needs no warning exemption.
typedef void (*FARPROC)();
typedef DWORD LCID;
typedef WORD LANGID;

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

// A file that is no library (or whose resources are damaged).
#define ERROR_BAD_EXE_FORMAT 193L

// Reasons passed to a library's entry procedure.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1

// Resource types.
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO layout");

// A library of the system is an ELF shared object installed on the device
// under its file name ("\Program Files\Ombrix Search\x.dll"). Its entry
// procedure is its exported extern "C" DllMain(HINSTANCE, DWORD reason,
// LPVOID), when it has one: called with DLL_PROCESS_ATTACH after the load (a
// FALSE answer fails the load with ERROR_DLL_INIT_FAILED) and with
// DLL_PROCESS_DETACH before the last FreeLibrary unloads it. Its resources
// travel in the library file itself (see ombrix_add_resources).
//
// ELF has no export ordinals: a library that exports by ordinal lists them
// with WINCE_EXPORT_ORDINALS, for example
//   WINCE_EXPORT_ORDINALS({240, "InitializeCustomItem"}, {241, "Other"})
struct WinceOrdinalExport {
  int ordinal;
  const char* name;
};
#define WINCE_EXPORT_ORDINALS(...) \
  extern "C" __attribute__((visibility("default"))) const WinceOrdinalExport wince_export_ordinals[] = {__VA_ARGS__, {0, nullptr}}

extern "C" {
// name: a device path, or a bare file name looked up among the built-in
// platform modules ("wininet", letter case ignored, ".dll" optional), then in
// the program's own folder and in "\Windows" (".dll" added when the name has
// no extension). Each successful load counts; FreeLibrary counts down.
// Fails with ERROR_MOD_NOT_FOUND when nothing by that name is on the device
// (a built-in module that the profile leaves out with "module.<name> = 0"
// included), ERROR_BAD_EXE_FORMAT when the file is no library.
HMODULE LoadLibraryW(LPCWSTR name);
// flags 0 or LOAD_LIBRARY_AS_DATAFILE: the file's resources only, read from
// the file without loading or running any of its code; GetProcAddressW then
// finds nothing.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// name: an export name, or an ordinal as MAKEINTRESOURCEW(n).
FARPROC GetProcAddressW(HMODULE module, LPCWSTR name);
// module null: the program itself. Its device path is the path of the running
// executable below the device root, or the value of the environment variable
// WINCE_PROGRAM (a device path) when the executable lies outside the device,
// as a test program does. Built-in modules answer "\Windows\<name>.dll".
// Answers the number of characters copied (the text is cut to fit, with
// ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);
// name null: the program's own module. Otherwise a module already loaded
// (not as a data file) by its device path or bare name; no count is added.
HMODULE GetModuleHandleW(LPCWSTR name);

// Resources: module null means the program's own module. All resources of a
// module carry language 1033; the first one of the type and name is found.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// size > 0: copies at most size - 1 characters and a NUL, answers the number
// copied. size 0: stores a read-only pointer to the text inside the resource
// (not NUL-terminated) in *(LPCWSTR*)buffer and answers its length. A
// missing or empty string answers 0.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size);

// Version information of a library file given by its device path, read from
// the file without loading it.
DWORD GetFileVersionInfoSizeW(LPCWSTR file_name, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR file_name, DWORD handle, DWORD size, LPVOID data);
// sub_block "\" gives the VS_FIXEDFILEINFO; "\StringFileInfo\<lang>\<name>"
// a text; "\VarFileInfo\Translation" the language and code-page pairs.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR sub_block, LPVOID* value, PUINT length);

// The user's language, from the device profile: "ui.language" (default
// 0x0409) for the UI language, "user.lcid" (default: the UI language) for the
// locale.
LANGID GetUserDefaultUILanguage();
LCID GetUserDefaultLCID();
}
