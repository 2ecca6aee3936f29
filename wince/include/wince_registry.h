// The device registry: keys below three predefined roots, typed values, and
// the calls that read, write, enumerate and delete them. Every call returns
// ERROR_SUCCESS or the platform's error code.
#pragma once

#include "wince_errors.h"
#include "wince_types.h"

typedef DWORD REGSAM;
struct _SECURITY_ATTRIBUTES;

// The predefined roots (the platform's handle values, sign-extended as the
// platform does on wider pointers). They need no opening and no closing.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

// Value types. Data is stored and handed back exactly as written: a REG_SZ
// holds its terminating NUL only when the writer included it.
#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Dispositions of RegCreateKeyExW.
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Key paths are separated by backslashes; empty components (doubled, leading
// or trailing backslashes) are skipped. Key and value names are compared
// without regard to letter case and kept as first written. A null or empty
// value name is the key's default value.
//
// Handles are local to the process; a key deleted meanwhile (by any process)
// makes later calls on a handle to it fail with ERROR_KEY_DELETED.
extern "C" {
// Opens the key, creating it and any missing keys above it. class_name,
// options, access and security are accepted and not used: every key persists.
LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
                     REGSAM access, struct _SECURITY_ATTRIBUTES* security, HKEY* result,
                     DWORD* disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist. A null or empty sub_key
// opens a new handle to key itself.
LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, HKEY* result);
// type (when not null) receives the value's type. With data null, *size
// receives the value's size in bytes. With a buffer smaller than the value,
// ERROR_MORE_DATA, nothing copied, and *size the size needed.
LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// Creates or replaces the value; a zero-length value is allowed.
LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);
// Deletes the key with all its subkeys and values. A predefined root cannot
// be deleted (ERROR_ACCESS_DENIED).
LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);
// Subkeys are enumerated in the order they were created. name_length: in, the
// buffer's size in characters; out, the name's length without its NUL.
// ERROR_MORE_DATA when the name and its NUL do not fit (nothing changed),
// ERROR_NO_MORE_ITEMS past the last subkey. Keys have no class (an empty one
// is returned) and no write time (zero).
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* name_length, DWORD* reserved,
                   LPWSTR class_name, DWORD* class_length, FILETIME* last_write_time);
// Counts and maximum lengths (names in characters without NUL, data in
// bytes); any output may be null. The class is empty; the security descriptor
// size and the write time are zero.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR class_name, DWORD* class_length, DWORD* reserved,
                      DWORD* subkeys, DWORD* max_subkey_length, DWORD* max_class_length,
                      DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                      DWORD* security_descriptor_size, FILETIME* last_write_time);
LONG RegCloseKey(HKEY key);
// Every call is durable when it returns; this only checks the handle.
LONG RegFlushKey(HKEY key);
}
