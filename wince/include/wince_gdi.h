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
WINCE_DECLARE_GDI_HANDLE(HBRUSH);
WINCE_DECLARE_GDI_HANDLE(HPEN);
WINCE_DECLARE_GDI_HANDLE(HFONT);

// 0x00BBGGRR.
typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// biCompression values.
#define BI_RGB 0L
#define BI_BITFIELDS 3L
// 32 bits with the three colour masks and an alpha mask after the header.
#define BI_ALPHABITFIELDS 6L

#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020
// SetBkMode.
#define TRANSPARENT 1
#define OPAQUE 2
// SetStretchBltMode: every mode copies the nearest source pixel.
#define BLACKONWHITE 1
#define COLORONCOLOR 3
#define BILINEAR 5
#define PS_SOLID 0
// GetStockObject: the objects a new device context starts with.
#define WHITE_BRUSH 0
#define BLACK_PEN 7
#define SYSTEM_FONT 13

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

#define LF_FACESIZE 32
#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define CLEARTYPE_QUALITY 5

typedef struct tagLOGFONTW {
  LONG lfHeight;  // negative: the em size in pixels
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW layout");

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;

#define TRUETYPE_FONTTYPE 0x004
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM lparam);

// DrawTextW.
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_SINGLELINE 0x0020
#define DT_NOPREFIX 0x0800

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *PBITMAPINFO, *LPBITMAPINFO;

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
// not the caller's to touch; for a DIB section its memory and row length)
// and answers its size; for a font a LOGFONTW. Buffer null answers the size
// needed. 0 on failure: ERROR_INVALID_HANDLE for no GDI object,
// ERROR_INVALID_PARAMETER for a buffer smaller than the answer,
// ERROR_NOT_SUPPORTED for brushes and pens.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
// Frees the object (one selected into a DC lives on until the DC lets it
// go); a stock object stays. FALSE with ERROR_INVALID_HANDLE when the handle
// names no GDI object (CloseHandle never frees one).
BOOL DeleteObject(HGDIOBJ object);

// ---- Device contexts -------------------------------------------------------
// A memory device context (of any DC or of none: they are all alike) starts
// with a 1 x 1 bitmap, the white brush, the black pen and the system font.
// Only its own thread should draw on it, as on the platform.
HDC CreateCompatibleDC(HDC dc);
// A memory DC; the objects selected into it are let go. FALSE with
// ERROR_INVALID_HANDLE for anything else (a window's DC goes to ReleaseDC).
BOOL DeleteDC(HDC dc);
// Selects a bitmap (memory DCs only), brush, pen or font and answers the
// one it replaces; null with ERROR_INVALID_HANDLE for a handle that is no
// such object, or a bitmap selected into another DC already.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// WHITE_BRUSH, BLACK_PEN, SYSTEM_FONT: objects that DeleteObject leaves
// alone. Null for any other index.
HGDIOBJ GetStockObject(int index);

// A bitmap whose pixels are the memory answered in *bits, in the format of
// the header: 32 bits BI_RGB (bytes blue, green, red, 0), 32 bits
// BI_BITFIELDS or BI_ALPHABITFIELDS with the masks 0xFF0000, 0xFF00, 0xFF,
// 16 bits BI_BITFIELDS with 0xF800, 0x07E0, 0x001F; top-down with a negative
// height, rows padded to 4 bytes. Drawing on it writes that memory. Null with
// ERROR_INVALID_PARAMETER for any other format (bottom-up included), a side
// of 0, below 0 or beyond 16384, or more than 2^24 pixels; the DC is not
// used.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// ---- Fonts -----------------------------------------------------------------
// A font of the description (its face cut to 31 characters); GetObjectW
// answers the description as a LOGFONTW.
HFONT CreateFontIndirectW(const LOGFONTW* description);

// Text is rendered by FreeType from the DejaVu faces; wince/README.md gives
// the rules of faces, sizes and metrics. The width of the text in the DC's
// font (whole-pixel advances, no kerning) and the font's line height; with
// fit, how many units fit in max_extent and, with extents too, the width
// after each unit.
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int max_extent, int* fit, int* extents, SIZE* size);
// One line (count -1: up to the NUL) in the text colour, left-aligned (or
// DT_CENTER, DT_RIGHT), at the rect's top or with DT_SINGLELINE | DT_VCENTER
// centred in it, clipped to the rect; OPAQUE mode fills the text's box white
// first. Answers the text's height (with DT_VCENTER: its bottom's offset from
// the rect's top); 0 for other flags (ERROR_INVALID_PARAMETER).
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
// The device's font families ("fonts.families" in the profile, default the
// three DejaVu families), or the one named, each once at size 12; stops
// when the procedure answers 0 and answers what it answered last.
int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW procedure, LPARAM lparam);

// ---- Drawing ---------------------------------------------------------------
// All drawing is clipped to the DC's bitmap or, for a window's DC, to the
// part of the window that shows on the screen.
HBRUSH CreateSolidBrush(COLORREF colour);
// PS_SOLID only; a width of 0 draws as 1.
HPEN CreatePen(int style, int width, COLORREF colour);
// Fills the rect without its right column and bottom row.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Lines of one pixel in the selected pen from point to point; the last point
// is not drawn.
BOOL Polyline(HDC dc, const POINT* points, int count);
// SRCCOPY only. Pixels outside the source are left as they are.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
// SRCCOPY only; each target pixel takes the nearest source pixel.
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int source_x, int source_y,
                int source_width, int source_height, DWORD rop);
// Answers the previous mode; 0 for a mode outside 1..5.
int SetStretchBltMode(HDC dc, int mode);
// Answer the previous value; CLR_INVALID / 0 for no DC.
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

// The DC of the screen (window null or the desktop) or of a window's client
// area: drawing lands on the screen where the window shows, clipped to it,
// its parents and the windows above it. ReleaseDC ends it (answers 1; 0 with
// ERROR_INVALID_HANDLE for a memory DC or no DC).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
}

#define CLR_INVALID 0xFFFFFFFF
