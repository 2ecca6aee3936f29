// Last-error slot, debug output, message boxes, the debugger query, process
// exit and interlocked counters.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wince/coredll/device_internal.h"
#include "wince_debug.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {
thread_local DWORD t_last_error = 0;

// Tabs and line breaks inside a journal field would split the record.
std::string JournalField(LPCWSTR text) {
  std::string s = WinceToUtf8(text);
  for (char& c : s) {
    if (c == '\t') c = ' ';
  }
  std::string out;
  for (char c : s) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}
}  // namespace

extern "C" DWORD GetLastError() { return t_last_error; }
extern "C" void SetLastError(DWORD error) { t_last_error = error; }

extern "C" void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  WinceJournal("debug-output", JournalField(text));
}

extern "C" int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  std::string t = JournalField(text);
  std::string c = JournalField(caption);
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  std::fflush(stderr);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", style);
  WinceJournal("messagebox", c + "\t" + t + "\t" + hex);
  std::string answer = WinceProfileString("messagebox.answer", "OK");
  if (answer == "CANCEL") return IDCANCEL;
  if (answer == "YES") return IDYES;
  if (answer == "NO") return IDNO;
  if (answer == "ABORT") return IDABORT;
  if (answer == "RETRY") return IDRETRY;
  if (answer == "IGNORE") return IDIGNORE;
  return IDOK;
}

extern "C" HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
extern "C" DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

extern "C" BOOL CheckRemoteDebuggerPresent(HANDLE, PBOOL present) {
  if (present == nullptr || WinceProfileBool("debugger.query_fails", false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *present = WinceProfileBool("debugger.attached", false) ? TRUE : FALSE;
  return TRUE;
}

extern "C" void ExitProcess(UINT exit_code) {
  std::fflush(nullptr);
  _exit(static_cast<int>(exit_code));
}

extern "C" LONG InterlockedIncrement(LONG volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
