// Debug output, message boxes, the remote-debugger query, process exit and
// interlocked counters.
#pragma once

#include "wince_types.h"

// MessageBoxW styles and answers.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_ICONHAND 0x00000010L
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x00000040L
#define MB_TYPEMASK 0x0000000FL
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_APPLMODAL 0x00000000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

extern "C" {
// Appends the text to the journal "debug-output" of the device.
void OutputDebugStringW(LPCWSTR text);
// Never blocks: writes "caption: text" to stderr and to the journal
// "messagebox" ("<caption>\t<text>\t<style hex>" per box), then answers with
// one of the buttons its style has, as the device profile says:
//
//   messagebox.answer.text.<text> = <button>   a box with exactly this text
//   messagebox.answer.<buttons> = <button>     any box of these buttons
//   messagebox.answer = <button>               any box
//
// The first of these lines that the profile has decides; without one the
// box answers its default button (the first, or the one MB_DEFBUTTON2 or
// MB_DEFBUTTON3 names). <buttons> is the style's button set: OK, OKCANCEL,
// ABORTRETRYIGNORE, YESNOCANCEL, YESNO, RETRYCANCEL. <button> is OK,
// CANCEL, ABORT, RETRY, IGNORE, YES or NO. <text> is the box's text with each
// line break written as \n and tabs as spaces (as in the journal); a text
// holding '=' cannot be named. An answer naming a button the box lacks (IDOK
// for MB_YESNO), or no button at all, is an error of the profile: the
// stand-in says so on stderr and ends the process with exit code 2. An
// unknown button set fails with ERROR_INVALID_PARAMETER and answers 0.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
// Answers from the profile: "debugger.attached" (default 0); the query itself
// fails when "debugger.query_fails" is 1.
BOOL CheckRemoteDebuggerPresent(HANDLE process, PBOOL present);
// Ends the calling process at once with the code (buffers of stdio flushed).
[[noreturn]] void ExitProcess(UINT exit_code);

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
}
