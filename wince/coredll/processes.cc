// Programs of the device as host processes, addresses and documents recorded
// in the launch journal, and the running program's command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/kernel_object.h"
#include "wince/coredll/paths.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_modules.h"
#include "wince_processes.h"
#include "wince_strings.h"
#include "wince_threads.h"

extern char** environ;

namespace {

// Signalled when its host process has ended (reaped by its own thread).
class ProcessObject : public WinceKernelObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  bool SignaledLocked() const override { return ended_; }
  // STILL_ACTIVE until the process was reaped.
  DWORD ExitCodeLocked() const { return ended_ ? exit_code_ : STILL_ACTIVE; }

  // Takes its own reference; lets go of it when the process is reaped.
  void Watch() {
    AddRef();
    std::thread([this] {
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      {
        // Let go under the lock: a waiter that sees the end may close the
        // last handle and end the process at once.
        std::lock_guard<std::mutex> lock(WinceKernelMutex());
        // A process ended by a signal reports the signal's number.
        exit_code_ = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                       : static_cast<DWORD>(WIFSIGNALED(status) ? WTERMSIG(status) : 1);
        ended_ = true;
        Release();
      }
      WinceKernelCondition().notify_all();
    }).detach();
  }

 private:
  pid_t pid_;
  bool ended_ = false;
  DWORD exit_code_ = 0;
};

// The handle of a process's thread: a handle value is its object's address,
// so the thread's handle is an object of its own that follows the process.
class ProcessThreadObject : public WinceKernelObject {
 public:
  explicit ProcessThreadObject(ProcessObject* process) : process_(process) { process_->AddRef(); }
  ~ProcessThreadObject() override { process_->Release(); }
  bool SignaledLocked() const override { return process_->SignaledLocked(); }

 private:
  ProcessObject* process_;
};

}  // namespace

extern "C" BOOL GetExitCodeProcess(HANDLE process, DWORD* exit_code) {
  WinceKernelObject* object = WinceRefKernelObject(process);
  ProcessObject* found = dynamic_cast<ProcessObject*>(object);
  if (found == nullptr || exit_code == nullptr) {
    if (object != nullptr) object->Release();
    SetLastError(found == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    *exit_code = found->ExitCodeLocked();
  }
  found->Release();
  return TRUE;
}

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = WinceToLower(c);
  return text;
}

std::u16string LastComponent(const std::u16string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return path.substr(i);
}

// "scheme:..." with a scheme of at least two characters.
bool IsAddress(const std::u16string& file) {
  size_t colon = file.find(u':');
  if (colon == std::u16string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = file[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

// The device path a program or document name stands for.
std::u16string DevicePathOf(const std::u16string& name, bool program) {
  std::u16string path = name;
  if (std::none_of(path.begin(), path.end(), IsSeparator)) path = u"\\Windows\\" + path;
  if (program && LastComponent(path).find(u'.') == std::u16string::npos) path += u".exe";
  return path;
}

bool IsProgramName(const std::u16string& path) {
  std::u16string last = Lower(LastComponent(path));
  return last.size() > 4 && last.compare(last.size() - 4, 4, u".exe") == 0;
}

enum class Found { kNothing, kProgram, kDocument, kRefused };

// What the device path names; *host receives its host path. *error is set
// for kNothing and kRefused.
Found Look(const std::u16string& device_path, std::string* host, DWORD* error) {
  if (!WinceHostPath(device_path.c_str(), host, error)) {
    return *error == ERROR_PATH_NOT_FOUND ? Found::kNothing : Found::kRefused;
  }
  struct stat st;
  if (stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !WinceHostPathInside(*host)) {
    *error = ERROR_FILE_NOT_FOUND;
    return Found::kNothing;
  }
  if (!IsProgramName(device_path)) return Found::kDocument;
  if (access(host->c_str(), X_OK) != 0) {
    *error = ERROR_BAD_EXE_FORMAT;
    return Found::kRefused;
  }
  return Found::kProgram;
}

// The environment of a started program: this one's, with the device root
// made explicit and without the name of a program outside the device.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "WINCE_ROOT=", 11) == 0 || std::strncmp(*e, "WINCE_PROGRAM=", 14) == 0) continue;
    out.push_back(*e);
  }
  out.push_back("WINCE_ROOT=" + WinceDeviceRoot());
  return out;
}

// Starts the host executable with the parameters as its one argument.
bool Spawn(const std::string& host, const std::u16string& parameters, PROCESS_INFORMATION* info) {
  std::string text = WinceToUtf8(parameters.c_str(), static_cast<int>(parameters.size()));
  std::vector<std::string> environment = ChildEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = host;
  char* argv[] = {program.data(), text.data(), nullptr};
  // Started through a descriptor opened below the root: a link swapped in
  // after the path's check cannot start a program from elsewhere.
  int fd = WinceOpenBelowRoot(host, O_RDONLY);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  std::string opened = "/proc/self/fd/" + std::to_string(fd);
  pid_t pid = 0;
  int result = posix_spawn(&pid, opened.c_str(), nullptr, nullptr, argv, envp.data());
  close(fd);
  if (result != 0) {
    SetLastError(result == ENOEXEC ? ERROR_BAD_EXE_FORMAT : result == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                                                              : ERROR_ACCESS_DENIED);
    return false;
  }
  auto* process = new ProcessObject(pid);
  process->Watch();
  if (info == nullptr) {
    process->Release();
    return true;
  }
  info->hThread = WinceNewKernelHandle(new ProcessThreadObject(process));
  info->hProcess = WinceNewKernelHandle(process);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return true;
}

int ShellErrorOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
      return SE_ERR_PNF;
    case ERROR_NO_ASSOCIATION:
      return SE_ERR_NOASSOC;
    default:
      return SE_ERR_ACCESSDENIED;
  }
}

// A text as one field of a journal line: tabs and line breaks would split
// the record.
std::string JournalText(LPCWSTR text) {
  std::string out;
  if (text == nullptr) return out;
  for (char c : WinceToUtf8(text)) {
    if (c == '\t') {
      out.push_back(' ');
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out.push_back(c);
    }
  }
  return out;
}

// One line per request: what the shell made of it, the file, the
// parameters, the mask, the verb and the outcome ("ok" or "error <code>").
void Record(const char* kind, const SHELLEXECUTEINFO* info, bool fields_readable, DWORD error) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%lx", static_cast<unsigned long>(info->fMask));
  std::string line = kind;
  line += "\t" + (fields_readable ? JournalText(info->lpFile) : std::string());
  line += "\t" + (fields_readable ? JournalText(info->lpParameters) : std::string());
  line += std::string("\t") + mask;
  line += "\t" + (fields_readable ? JournalText(info->lpVerb) : std::string());
  line += error == 0 ? std::string("\tok") : "\terror " + std::to_string(error);
  WinceJournal("launch", line);
}

// Carries out a request whose structure is valid; *kind receives what the
// file turned out to be. Answers 0 or the error of the failure.
DWORD ShellExecute(SHELLEXECUTEINFO* info, const char** kind) {
  *kind = "refused";
  if (info->lpVerb != nullptr && Lower(info->lpVerb) != u"open") return ERROR_NO_ASSOCIATION;
  if (info->lpFile == nullptr || info->lpFile[0] == 0) {
    *kind = "missing";
    return ERROR_FILE_NOT_FOUND;
  }
  std::u16string file = info->lpFile;
  std::u16string parameters = info->lpParameters == nullptr ? u"" : info->lpParameters;
  if (IsAddress(file)) {
    *kind = "address";
    return 0;
  }
  std::u16string path = DevicePathOf(file, false);
  std::string host;
  DWORD error = 0;
  switch (Look(path, &host, &error)) {
    case Found::kNothing:
      *kind = "missing";
      return error;
    case Found::kRefused:
      return error;
    case Found::kDocument:
      *kind = "document";
      return 0;
    case Found::kProgram:
      break;
  }
  *kind = "program";
  PROCESS_INFORMATION process{};
  if (!Spawn(host, parameters, &process)) return GetLastError();
  CloseHandle(process.hThread);
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  return 0;
}

}  // namespace

extern "C" BOOL CreateProcessW(LPCWSTR application, LPWSTR command_line, LPSECURITY_ATTRIBUTES,
                               LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment,
                               LPCWSTR current_folder, LPSTARTUPINFOW, LPPROCESS_INFORMATION process_info) {
  if (DWORD e = WinceFaultHit("CreateProcessW")) {
    SetLastError(e);
    return FALSE;
  }
  if (application == nullptr || application[0] == 0 || flags != 0 || environment != nullptr ||
      current_folder != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string path = DevicePathOf(application, true);
  std::string host;
  DWORD error = 0;
  Found found = Look(path, &host, &error);
  if (found == Found::kDocument) error = ERROR_BAD_EXE_FORMAT;
  if (found != Found::kProgram) {
    SetLastError(error);
    return FALSE;
  }
  return Spawn(host, command_line == nullptr ? u"" : command_line, process_info) ? TRUE : FALSE;
}

extern "C" BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
  DWORD error = WinceFaultHit("ShellExecuteEx");
  if (info == nullptr) {
    SetLastError(error != 0 ? error : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const char* kind = "fault";
  bool fields_readable = info->cbSize == SHELLEXECUTEINFO_DEVICE_SIZE || info->cbSize == sizeof *info;
  if (error == 0) {
    kind = "invalid";
    if (!fields_readable) {
      error = ERROR_INVALID_PARAMETER;
    } else if ((info->fMask & ~static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI)) != 0) {
      error = ERROR_NOT_SUPPORTED;
    } else {
      info->hProcess = nullptr;
      error = ShellExecute(info, &kind);
    }
  }
  Record(kind, info, fields_readable, error);
  if (error != 0) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ShellErrorOf(error)));
    SetLastError(error);
    return FALSE;
  }
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(33));
  return TRUE;
}

extern "C" LPWSTR GetCommandLineW() {
  static std::u16string* line = [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string joined;
    size_t start = all.find('\0');
    while (start != std::string::npos && start + 1 < all.size()) {
      size_t end = all.find('\0', start + 1);
      if (end == std::string::npos) end = all.size();
      if (!joined.empty()) joined += ' ';
      joined += all.substr(start + 1, end - start - 1);
      start = end;
    }
    return new std::u16string(WinceToUtf16(joined));
  }();
  return line->data();
}
