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
// Each thread has its own slot, which starts at 0.
thread_local DWORD t_last_error = 0;

// Tabs and line breaks inside a journal field would split the record.
std::string JournalField(LPCWSTR text) {
  std::string s = WinceToUtf8(text);
  for (char& c : s) {
    // MessageBoxW joins its journal fields with tabs, so a tab inside a field becomes a space.
    if (c == '\t') c = ' ';
  }
  std::string out;
  for (char c : s) {
    // Dropping the carriage return makes a CR LF pair a single break, written below as a backslash
    // and an "n".
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

struct Button {
  const char* name;
  int id;
};
constexpr Button kButtons[] = {{"OK", IDOK},       {"CANCEL", IDCANCEL}, {"ABORT", IDABORT}, {"RETRY", IDRETRY},
                               {"IGNORE", IDIGNORE}, {"YES", IDYES},       {"NO", IDNO}};

// The button sets of the styles, in their order on the box.
struct ButtonSet {
  const char* name;
  int buttons[3];
  int count;
};
// Indexed directly by the type bits of the style, so the order must follow the MB_ constants, from
// MB_OK at 0 to MB_RETRYCANCEL at 5.
constexpr ButtonSet kButtonSets[] = {
    {"OK", {IDOK}, 1},
    {"OKCANCEL", {IDOK, IDCANCEL}, 2},
    {"ABORTRETRYIGNORE", {IDABORT, IDRETRY, IDIGNORE}, 3},
    {"YESNOCANCEL", {IDYES, IDNO, IDCANCEL}, 3},
    {"YESNO", {IDYES, IDNO}, 2},
    {"RETRYCANCEL", {IDRETRY, IDCANCEL}, 2},
};

[[noreturn]] void ProfileError(const std::string& what) {
  std::fprintf(stderr, "wince: device profile: %s\n", what.c_str());
  // _exit flushes no stdio buffers, so the message is pushed out first.
  std::fflush(stderr);
  _exit(2);
}

// The answer the profile gives a box of the set with this (journal) text.
int ProfileAnswer(const ButtonSet& set, const std::string& text, UINT style) {
  // Ordered from most to least specific. The first key present decides alone: if its answer
  // doesn't fit the box, the process ends and no later key is tried.
  const std::string keys[] = {"messagebox.answer.text." + text, std::string("messagebox.answer.") + set.name,
                              "messagebox.answer"};
  for (const std::string& key : keys) {
    if (!WinceProfileHas(key)) continue;
    std::string name = WinceProfileString(key);
    // Stays 0 for a name not in kButtons. No button in a set has the id 0, so such a name ends in
    // ProfileError.
    int id = 0;
    for (const Button& b : kButtons) {
      if (name == b.name) id = b.id;
    }
    for (int i = 0; i < set.count; ++i) {
      if (set.buttons[i] == id) return id;
    }
    ProfileError("\"" + key + " = " + name + "\" names no button of a " + set.name + " box (\"" + text + "\")");
  }
  // The default button is held in bits 8 to 11: MB_DEFBUTTON2 is 0x100 and gives index 1. An index
  // beyond the set falls back to the first button.
  UINT default_index = (style & MB_DEFMASK) >> 8;
  return set.buttons[default_index < static_cast<UINT>(set.count) ? default_index : 0];
}
}  // namespace

extern "C" DWORD GetLastError() { return t_last_error; }
extern "C" void SetLastError(DWORD error) { t_last_error = error; }

extern "C" void OutputDebugStringW(LPCWSTR text) {
  if (text == nullptr) return;
  WinceJournal("debug-output", JournalField(text));
}

extern "C" int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  UINT set = style & MB_TYPEMASK;
  // Checked before anything is written, so a refused call leaves no journal record.
  if (set >= sizeof kButtonSets / sizeof kButtonSets[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The cleaned text is also what ProfileAnswer looks up, so a profile key must spell a line break
  // as \n.
  std::string t = JournalField(text);
  std::string c = JournalField(caption);
  std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
  std::fflush(stderr);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", style);
  // Written before the answer is sought, because ProfileAnswer may end the process.
  WinceJournal("messagebox", c + "\t" + t + "\t" + hex);
  return ProfileAnswer(kButtonSets[set], t, style);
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
  // Flushes all open output streams, since _exit skips that along with exit handlers and static
  // destructors.
  std::fflush(nullptr);
  _exit(static_cast<int>(exit_code));
}

extern "C" LONG InterlockedIncrement(LONG volatile* value) {
  // Returns the new value, while InterlockedExchange returns the old one.
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedDecrement(LONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
extern "C" LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  // On a mismatch the builtin stores the current value in comparand; on a match comparand already
  // equals it. Either way the old value is returned.
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
