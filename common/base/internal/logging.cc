// The log front end, the "Internal Error" report and the end of a failed
// assertion.
#include "common/base/public/logging.h"

#include <string>

#include "common/base/public/gstring.h"
#include "windows.h"

namespace {

// Fixed for the whole run.
const int32_t g_log_level = kLogLevelNone;

// Null until SetLogHook is called; lines logged before that are dropped.
LogHook g_log_hook = nullptr;
void* g_log_hook_context = nullptr;

}  // namespace

int32_t LogLevel() { return g_log_level; }

void SetLogHook(LogHook hook, void* context) {
  g_log_hook = hook;
  g_log_hook_context = context;
}

// Builds the whole line first and hands it over in one call. The hook gets a reference to a local,
// so it must copy text it wants to keep.
void LogLineV(const char* prefix, const char* format, va_list args) {
  GString line = GString::FromUtf8(prefix);
  line.AppendFormatV(format, args);
  if (g_log_hook != nullptr) g_log_hook(line, g_log_hook_context);
}

// A macro, because va_start has to run in the variadic function itself and name its last
// parameter, here format.
#define KD_LOG_BODY(prefix)         \
  va_list args;                     \
  va_start(args, format);           \
  LogLineV(prefix, format, args);   \
  va_end(args)

// These three log at whatever level is set; the level tests sit in the functions below.
void LogError(const char* format, ...) { KD_LOG_BODY("!!E: "); }
void LogWarning(const char* format, ...) { KD_LOG_BODY("**W: "); }
void LogInfo(const char* format, ...) { KD_LOG_BODY("* I: "); }

void LogWarningIfEnabled(const char* format, ...) {
  if (LogLevel() < kLogLevelWarn) return;
  KD_LOG_BODY("**W: ");
}

void LogInfoIfEnabled(const char* format, ...) {
  if (LogLevel() < kLogLevelInfo) return;
  KD_LOG_BODY("* I: ");
}

void LogDebug(const char* format, ...) {
  if (LogLevel() < kLogLevelDebug) return;
  KD_LOG_BODY("  D: ");
}

#undef KD_LOG_BODY

void LogAssertFailure(const char* file, int line, const char* text) {
  if (LogLevel() < kLogLevelError) return;
  LogError("%s:%d: KDASSERT failed. %s", file, line, text == nullptr ? "" : text);
}

void LogExpectFailure(const char* file, int line) {
  if (LogLevel() < kLogLevelError) return;
  LogError("%s:%d: KDEXPECT failed. %s", file, line, "");
}

// Built without GString, so that an assertion inside the string code cannot
// recurse into it.
void ShowInternalError(const char* file, int line, const char* text) {
  std::string message = std::string(file == nullptr ? "" : file) + ":" + std::to_string(line);
  if (text != nullptr) message += std::string(": ") + text;
  // This first call only measures. The size is passed, so no terminator is counted; the u16string
  // supplies its own. A failed conversion leaves an empty message, which is still reported.
  int units = MultiByteToWideChar(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(units > 0 ? units : 0), u'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), wide.data(), units);
  OutputDebugStringW(wide.c_str());
  BOOL present = FALSE;
  // With a debugger attached the debug output is enough. A query that fails counts as no debugger,
  // so the box appears.
  if (CheckRemoteDebuggerPresent(GetCurrentProcess(), &present) && present) return;
  MessageBoxW(nullptr, wide.c_str(), u"Internal Error", MB_ICONSTOP);
}

void KdAssertFailed(const char* file, int line, const char* text) {
  LogAssertFailure(file, line, text);
  // The text goes to the log alone; null here keeps the report to file and line. ExitProcess comes
  // last because it does not return.
  ShowInternalError(file, line, nullptr);
  ExitProcess(1);
}
