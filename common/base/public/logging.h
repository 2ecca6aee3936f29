// Assertions (KDASSERT ends the process, KDEXPECT only reports) and the log
// front end with its five levels and fixed line prefixes.
#pragma once

#include <cstdarg>
#include <cstdint>

class GString;

// Process-wide log levels.
constexpr int32_t kLogLevelNone = 0;
constexpr int32_t kLogLevelError = 1;
constexpr int32_t kLogLevelWarn = 2;
constexpr int32_t kLogLevelInfo = 3;
constexpr int32_t kLogLevelDebug = 4;

// The process-wide level: NONE for the whole run; nothing changes it.
int32_t LogLevel();

// Receives every finished line of the front end with the context given at
// installation. The running system installs none; tests may.
typedef void (*LogHook)(const GString& line, void* context);
void SetLogHook(LogHook hook, void* context);

// Formats are the UTF-8 formats of GString::AppendFormat.
void LogError(const char* format, ...);
void LogWarning(const char* format, ...);  // callers test LogLevel() >= 2
void LogInfo(const char* format, ...);     // callers test LogLevel() >= 3
void LogWarningIfEnabled(const char* format, ...);
void LogInfoIfEnabled(const char* format, ...);
void LogDebug(const char* format, ...);
// line = prefix + the formatted text, handed to the hook when one is set.
void LogLineV(const char* prefix, const char* format, va_list args);

void LogAssertFailure(const char* file, int line, const char* text);
void LogExpectFailure(const char* file, int line);

// Writes "<file>:<line>" (and ": <text>" when text is not null) to the debug
// output and, unless a debugger is attached, shows it in an "Internal Error"
// message box.
void ShowInternalError(const char* file, int line, const char* text);

// The failure path of KDASSERT: log, show, exit with code 1.
[[noreturn]] void KdAssertFailed(const char* file, int line, const char* text);

inline const char* KdAssertText() { return nullptr; }
inline const char* KdAssertText(const char* text) { return text; }

// KDASSERT(condition) or KDASSERT(condition, "text").
#define KDASSERT(condition, ...)                                                       \
  do {                                                                                 \
    if (!(condition)) KdAssertFailed(__FILE__, __LINE__, KdAssertText(__VA_ARGS__));   \
  } while (0)

#define KDEXPECT(condition)                                 \
  do {                                                      \
    if (!(condition)) LogExpectFailure(__FILE__, __LINE__); \
  } while (0)
