// GDI objects: their handles, the bitmap structures of resources and device
// bitmaps, and the calls that load, describe and delete them.
#pragma once

#include <cstddef>

#include "wince_types.h"

// Every kind of GDI object has a handle type of its own that converts to
// HGDIOBJ without a cast, as the platform's code passes them to DeleteObject;
// the way back (a SelectObject answer) takes a cast.
WINCE_DECLARE_HANDLE(HGDIOBJ);
#define WINCE_DECLARE_GDI_HANDLE(name) \
  struct name##__ : HGDIOBJ__ {};      \
  typedef struct name##__* name
WINCE_DECLARE_GDI_HANDLE(HBITMAP);

// biCompression values.
#define BI_RGB 0L
#define BI_BITFIELDS 3L

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;
static_assert(offsetof(BITMAP, bmPlanes) == 16 && offsetof(BITMAP, bmBitsPixel) == 18 &&
                  offsetof(BITMAP, bmBits) == (sizeof(void*) == 8 ? 24 : 20),
              "BITMAP layout");

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: the rows run top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *PBITMAPINFOHEADER, *LPBITMAPINFOHEADER;
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER layout");

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD layout");

extern "C" {
// The RT_BITMAP resource name (an id as MAKEINTRESOURCEW, or a text) of the
// module (null: the program), loaded normally or as a data file, decoded into
// a new device bitmap that keeps its resource's depth. A resource holds a
// BITMAPINFOHEADER (or a larger header), the colour table or the three
// BI_BITFIELDS masks, and the rows: 1, 4 and 8 bits with a colour table;
// 16 bits as 5-5-5 or with BI_BITFIELDS masks (5-6-5 and the like); 24 and
// 32 bits; bottom-up, or top-down with a negative height. Fails with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module holds no bitmap at all,
// ERROR_RESOURCE_NAME_NOT_FOUND when it holds none by that name,
// ERROR_INVALID_DATA for a malformed resource (sizes that do not fit its
// length included), ERROR_NOT_SUPPORTED for compressed (RLE, JPEG, PNG)
// bitmaps, ERROR_INVALID_HANDLE for a handle that names no module.
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
// For a bitmap: fills a BITMAP (bmType 0, one plane, the depth of its source,
// bmWidthBytes the even row length at that depth, bmBits null: the rows are
// not the caller's to touch) and answers its size; buffer null answers the
// size needed. 0 on failure: ERROR_INVALID_HANDLE for no GDI object,
// ERROR_INVALID_PARAMETER for a buffer smaller than a BITMAP.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// Frees the object; FALSE with ERROR_INVALID_HANDLE when the handle names no
// GDI object (CloseHandle never frees one).
BOOL DeleteObject(HGDIOBJ object);
}
