// Fixed-width base types of the platform API. WCHAR is UTF-16 (char16_t);
// DWORD, LONG, UINT and BOOL are 32-bit; WPARAM, LPARAM and LRESULT are
// pointer-sized; handles are opaque pointers.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the platform's API names host types of the same width as on the device, so that records
// and message parameters keep their layout on a 64-bit host. Integers come from the fixed-width
// types because a Linux long may be 64-bit, while parameters that can carry pointers follow the
// host's pointer size. Static asserts stop the build when a size drifts. The macros below split,
// join and test those values.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR TCHAR;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t UINT;
typedef int32_t INT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
// On a 64-bit host a LONG converted to this is sign-extended and a DWORD zero-extended:
// (LONG)0x80000000 becomes 0xFFFFFFFF80000000, the form of the registry's predefined roots.
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef WORD* LPWORD;
typedef UINT* PUINT;

typedef LONG HRESULT;

static_assert(sizeof(WCHAR) == 2, "WCHAR is UTF-16");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4 && sizeof(BOOL) == 4,
              "32-bit integer types");
static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*),
              "pointer-sized message parameters");

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDAPI extern "C" HRESULT
#define TRUE 1
#define FALSE 0

// Each name gets its own struct, so passing an HWND where an HKEY is expected does not compile.
// HANDLE is void*, so it takes them all without a cast.
#define WINCE_DECLARE_HANDLE(name) \
  struct name##__ {                \
    int unused;                    \
  };                               \
  typedef struct name##__* name

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
WINCE_DECLARE_HANDLE(HWND);
WINCE_DECLARE_HANDLE(HINSTANCE);
WINCE_DECLARE_HANDLE(HKEY);
WINCE_DECLARE_HANDLE(HDC);
WINCE_DECLARE_HANDLE(HMENU);
WINCE_DECLARE_HANDLE(HICON);
WINCE_DECLARE_HANDLE(HRSRC);
typedef HINSTANCE HMODULE;
typedef HKEY* PHKEY;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
// Both halves are masked first, so a negative low part cannot spill into the high one: MAKELONG(5,
// -1) is 0xFFFF0005, as a LONG -65531.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
// Drops bits above 31 of a pointer-sized value. The result is unsigned: a coordinate of -1 reads
// as 65535 until cast to SHORT.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// Also true for null. Test before reading the pointer as text, since an id is no address.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

typedef union _LARGE_INTEGER {
  struct {
    // LowPart comes first to overlay the low half of QuadPart on a little-endian host: LowPart 0
    // with HighPart 1 reads as 4294967296.
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;
static_assert(sizeof(FILETIME) == 8, "FILETIME layout");

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16, "SYSTEMTIME layout");

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
  LONG cx;
  LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
static_assert(sizeof(RECT) == 16, "RECT layout");

// Accepted by the calls that create kernel objects (files, folders, threads,
// events); the stand-in has no security and ignores it.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Class, interface and network ids.
typedef struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
} GUID;
static_assert(sizeof(GUID) == 16, "GUID layout");

// HRESULT values the system tests.
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
// The cast to 32 bits makes the value negative, which FAILED tests; as a 64-bit long it would be
// positive.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
// S_FALSE passes too, so this is wider than comparing with S_OK.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
