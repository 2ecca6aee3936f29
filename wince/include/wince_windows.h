// Window classes, windows, per-thread message queues and timers.
// Window handles are unique on the device, fit in 32 bits and are multiples
// of 4 (the low two bits stay free for the platform's flag uses).
#pragma once

#include "wince_gdi.h"
#include "wince_types.h"

WINCE_DECLARE_HANDLE(HCURSOR);
typedef WORD ATOM;

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
typedef VOID(CALLBACK* TIMERPROC)(HWND window, UINT message, UINT_PTR id, DWORD tick);

// ---- Messages ---------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SETTINGCHANGE 0x001A
#define WM_SETCURSOR 0x0020
#define WM_SETFONT 0x0030
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_NCDESTROY 0x0082
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
#define WM_VSCROLL 0x0115
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_IME_NOTIFY 0x0282
#define WM_HOTKEY 0x0312
#define WM_USER 0x0400
#define WM_APP 0x8000

// wParam of WM_ACTIVATE.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// Virtual keys that TranslateMessage turns into characters.
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28

// wParam of WM_LBUTTONDOWN.
#define MK_LBUTTON 0x0001

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

// lParam of WM_COPYDATA.
typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// ---- Classes and windows ---------------------------------------------------
typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;

// lParam of WM_CREATE.
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define CW_USEDEFAULT ((int)0x80000000)
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_TOPMOST 0x00000008L

// SetWindowPos: where the window goes in the stacking order (or a window
// handle, which the stand-in does not take), and what changes.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

// lParam of WM_WINDOWPOSCHANGED.
typedef struct tagWINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

// wParam of WM_SIZE (lParam: the client width and height).
#define SIZE_RESTORED 0
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)MAKELONG(low, high))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// Every top-level window of the device (PostMessageW and SendMessageW).
#define HWND_BROADCAST ((HWND)(uintptr_t)0xFFFF)

#define GWL_WNDPROC (-4)
#define GWL_USERDATA (-21)

// GetSystemMetrics. The screen's size comes from the device profile
// ("screen.width", "screen.height": 240 x 320), the scroll bar's width from
// "screen.vscroll_width" (13). Other indexes answer 0.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2

#define USER_TIMER_MINIMUM 0x0000000A
#define USER_TIMER_MAXIMUM 0x7FFFFFFF

extern "C" {
int GetSystemMetrics(int index);

// Classes belong to the process and are found by name (letter case
// ignored); the instance is kept but not matched. The procedure is required.
ATOM RegisterClassW(const WNDCLASSW* window_class);
// Fails with ERROR_CLASS_HAS_WINDOWS while windows of the class exist.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);

// Sends WM_CREATE (lParam: CREATESTRUCTW); an answer of -1 destroys the
// window again and the call fails. The window belongs to the calling thread.
// A window without a parent (or with the desktop window as parent) is a
// top-level window: listed device-wide, found by FindWindowW and reachable
// by messages from the other processes of the device. Child windows are
// reachable only within their process.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Only by the window's own thread. Sends WM_DESTROY, destroys the child and
// owned windows, then sends WM_NCDESTROY; its timers and queued messages go.
BOOL DestroyWindow(HWND window);
// Also true for the top-level windows of other live processes of the device
// and for the desktop window.
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);

// A top-level window of any process of the device (child windows never),
// the most recently created one first. The class is compared without letter
// case, the title exactly; null matches any. Null when there is none.
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
// The desktop: a window handle of no process, a valid parent for top-level
// windows (the dialogs that it owns), answering every message with 0.
HWND GetDesktopWindow();

// The foreground window of the device, shared by all its processes: null
// when none, the desktop when it was brought forward. When the foreground
// window goes, the window that was foreground before it is again.
HWND GetForegroundWindow();
// Makes the window's top-level window the foreground window. A handle with
// its lowest bit set stands for the foremost window of the process that owns
// the window (the one of its windows in the foreground last, else its newest
// window without WS_EX_NOACTIVATE, else the window itself). When the
// foreground changes, the previous window is sent WM_ACTIVATE with
// WA_INACTIVE and the new one WM_ACTIVATE with WA_ACTIVE (lParam: the other
// window), whatever processes they belong to.
BOOL SetForegroundWindow(HWND window);
// A top-level window (or the desktop) becomes the foreground window, as with
// SetForegroundWindow. A child window comes to the top of its siblings (as
// SetWindowPos with HWND_TOP).
BOOL BringWindowToTop(HWND window);

// The default procedure: WM_CLOSE destroys the window, WM_PAINT ends the
// paint, WM_ERASEBKGND fills with the class's background brush (answering 1,
// or 0 without one); every other message answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Calls a procedure given as a real pointer or as the cookie GetWindowLongW
// and SetWindowLongW answer for GWL_WNDPROC.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A procedure does not fit a LONG on a 64-bit host: for GWL_WNDPROC these
// calls answer a cookie (one per distinct procedure in the process, never 0)
// that stands for it. SetWindowLongW(GWL_WNDPROC) takes such a cookie back;
// any other LONG is refused with ERROR_INVALID_PARAMETER. GWL_USERDATA and
// the offsets of the class's extra window bytes hold plain LONGs.
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);

// ---- Message queues --------------------------------------------------------
// Each thread has its own queue. Retrieval first runs the messages other
// threads sent to this thread's windows, then answers posted messages in
// order, then WM_QUIT, then WM_TIMER of a due timer (timers follow the device
// clock). A window filter also admits its descendants; (HWND)-1 admits
// messages posted to the thread only.
BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// WM_KEYDOWN of a digit, a letter (small), space, back, tab, return or escape
// queues WM_CHAR ahead of the other messages. Shift states are not modelled.
BOOL TranslateMessage(const MSG* msg);
// WM_TIMER with a TIMERPROC calls the procedure only when it is the one of a
// live timer of this thread; a thread message (no window) answers 0.
LRESULT DispatchMessageW(const MSG* msg);
// A null window posts to the calling thread; HWND_BROADCAST to every
// top-level window of the device. WM_COPYDATA cannot be posted
// (ERROR_MESSAGE_SYNC_ONLY).
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Within the window's thread a direct call; from another thread the message
// is queued to the window's thread and the sender blocks (running messages
// sent to itself meanwhile) until that thread retrieves messages. When the
// window or its thread is gone before the message runs, the answer is 0 with
// ERROR_INVALID_WINDOW_HANDLE.
// To a window of another process of the device the same holds across the
// processes: the sender waits as long as the receiver takes, running the
// messages sent to its own windows (so nested sends between two processes
// complete); it answers 0 with ERROR_INVALID_WINDOW_HANDLE at once when the
// receiver's process ends or its window is gone. WM_COPYDATA arrives with a
// copy of its block (valid while the receiver handles it; a block of more
// than 64 MiB is refused with ERROR_INVALID_PARAMETER). Every other
// message crosses processes with its parameters as plain integers: a pointer
// in them is not followed, and the receiver must not use it as one.
// HWND_BROADCAST sends to every top-level window of the device in turn and
// answers 0.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);

// Timers fire through the queue of the window's thread, or of the calling
// thread without a window (the id is then chosen, unique in the process).
// Elapse is clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. The window
// must belong to the calling thread (for KillTimer too). With a window and id
// 0 the answer is 1.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);
}

extern "C" {
// ---- Windows on the screen ------------------------------------------------
// A window has no frame: its client area is the whole window. A child's
// place is in its parent's client coordinates, a top-level window's on the
// screen. The stand-in draws every window clipped to its parents, its shown
// children and the windows above it (siblings created or raised later,
// top-level windows of any process of the device above it in the device's
// stacking order; topmost ones above all others).
//
// Moves, sizes, restacks (HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
// HWND_NOTOPMOST), shows or hides a window of this process; sends
// WM_WINDOWPOSCHANGED (lParam: WINDOWPOS) and, when the size changed,
// WM_SIZE. What it uncovers is painted again; activation stays with
// SetForegroundWindow. Another process's window: ERROR_ACCESS_DENIED; an
// insert-after window handle: ERROR_NOT_SUPPORTED.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
// SW_HIDE, SW_SHOW, SW_SHOWNORMAL (the latter two alike); answers whether it
// was shown. A window that shows is painted whole.
BOOL ShowWindow(HWND window, int command);
// False under a hidden parent. Also for top-level windows of other processes.
BOOL IsWindowVisible(HWND window);
// In screen coordinates; also for the desktop and other processes'
// top-level windows.
BOOL GetWindowRect(HWND window, RECT* rect);
// {0, 0, width, height}.
BOOL GetClientRect(HWND window, RECT* rect);
// The keyboard focus of the calling thread: a window of its own (null
// clears it). The old window gets WM_KILLFOCUS (wParam: the new one), the new
// one WM_SETFOCUS (wParam: the old one). Answers the old one.
HWND SetFocus(HWND window);
HWND GetFocus();
// The title of a top-level window is seen by FindWindowW in every process.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies at most size - 1 units and a NUL; answers the count copied.
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND window);
// The class name of a window of any process, as registered; copies at most
// size - 1 units and a NUL and answers the count copied.
int GetClassNameW(HWND window, LPWSTR buffer, int size);

// ---- Painting --------------------------------------------------------------
// Adds the rect (client coordinates; null: all) to the window's update area.
// Retrieval answers WM_PAINT for a shown window with an update area when no
// sent or posted message, nor WM_QUIT, waits.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Takes the update area (so that what is invalidated meanwhile is painted
// again), sends WM_ERASEBKGND (wParam: the DC) when erasing was asked, and
// answers a DC clipped to the area and to what shows of the window then
// (found once, for the whole paint); rcPaint bounds it. DefWindowProcW's
// WM_ERASEBKGND fills with the class's background brush.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL CopyRect(RECT* target, const RECT* source);
BOOL EqualRect(const RECT* a, const RECT* b);
}

// ---- Native controls -------------------------------------------------------
// The classes "EDIT", "BUTTON", "STATIC" and "COMBOBOX" exist in every
// process. They paint plainly in the font WM_SETFONT gives them (the system
// font until then) and tell their parent by WM_COMMAND, wParam
// MAKEWPARAM(control id, code), lParam the control.
#define WM_GETFONT 0x0031
#define WS_TABSTOP 0x00010000L
#define WS_VSCROLL 0x00200000L
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)MAKELONG(low, high))

// EDIT: one line; a tap focuses it; typed characters replace the selection
// at the caret, back deletes, the arrows move the caret. EN_CHANGE after a
// change by typing, EN_SETFOCUS, EN_KILLFOCUS.
#define ES_AUTOHSCROLL 0x0080L
#define EM_GETSEL 0x00B0
// wParam start, lParam end (-1: the text's end); start -1 only clears the
// selection.
#define EM_SETSEL 0x00B1
// The most characters typing may make (0: no limit); SetWindowTextW is not
// limited.
#define EM_LIMITTEXT 0x00C5
// wParam the mask, lParam the style; answers the previous style.
#define EM_SETEXTENDEDSTYLE 0x00E0
#define ES_EX_FOCUSBORDERDISABLED 0x00000002
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300

// BUTTON: push buttons and automatic check boxes; a tap (down and up on it)
// or the space key clicks: BN_CLICKED, and a check box turns over.
#define BS_PUSHBUTTON 0x00000000L
#define BS_AUTOCHECKBOX 0x00000003L
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BN_CLICKED 0

// COMBOBOX: a drop-down list; the window's height at creation holds the
// list, which a tap opens below the box and a tap on an item closes again
// (CBN_SELCHANGE). The up and down keys step the selection.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
// wParam the index to search after (-1: from the first); lParam a prefix,
// letter case ignored. Selects and answers the item, or CB_ERR.
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CBN_SELCHANGE 1

// The real pointer form of subclassing (the LONG form cannot carry it on a
// 64-bit host); answers the cookie of the previous procedure.
LONG SetWindowLongW(HWND window, int index, WNDPROC procedure);
