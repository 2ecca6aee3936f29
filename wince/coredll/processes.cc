// Programs of the device as host processes, addresses and documents recorded
// in the launch journal, and the running program's command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
        ended_ = true;
        Release();
      }
      WinceKernelCondition().notify_all();
    }).detach();
  }

 private:
  pid_t pid_;
  bool ended_ = false;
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

void Record(const char* kind, const std::u16string& file, const std::u16string& parameters) {
  std::string line = std::string(kind) + "\t" + WinceToUtf8(file.c_str(), static_cast<int>(file.size()));
  if (!parameters.empty()) {
    line += "\t" + WinceToUtf8(parameters.c_str(), static_cast<int>(parameters.size()));
  }
  WinceJournal("launch", line);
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

bool FailShell(SHELLEXECUTEINFO* info, DWORD error) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ShellErrorOf(error)));
  SetLastError(error);
  return false;
}

bool ShellExecute(SHELLEXECUTEINFO* info) {
  if (info->lpVerb != nullptr && Lower(info->lpVerb) != u"open") return FailShell(info, ERROR_NO_ASSOCIATION);
  if (info->lpFile == nullptr || info->lpFile[0] == 0) return FailShell(info, ERROR_FILE_NOT_FOUND);
  std::u16string file = info->lpFile;
  std::u16string parameters = info->lpParameters == nullptr ? u"" : info->lpParameters;
  if (IsAddress(file)) {
    Record("address", file, parameters);
    return true;
  }
  std::u16string path = DevicePathOf(file, false);
  std::string host;
  DWORD error = 0;
  switch (Look(path, &host, &error)) {
    case Found::kNothing:
      Record("missing", file, parameters);
      return FailShell(info, error);
    case Found::kRefused:
      return FailShell(info, error);
    case Found::kDocument:
      Record("document", file, parameters);
      return true;
    case Found::kProgram:
      break;
  }
  PROCESS_INFORMATION process{};
  if (!Spawn(host, parameters, &process)) return FailShell(info, GetLastError());
  CloseHandle(process.hThread);
  if ((info->fMask & SEE_MASK_NOCLOSEPROCESS) != 0) {
    info->hProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  return true;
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
  if (DWORD e = WinceFaultHit("ShellExecuteEx")) {
    SetLastError(e);
    if (info != nullptr) info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(ShellErrorOf(e)));
    return FALSE;
  }
  if (info == nullptr || (info->cbSize != SHELLEXECUTEINFO_DEVICE_SIZE && info->cbSize != sizeof *info)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((info->fMask & ~static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI)) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  info->hProcess = nullptr;
  if (!ShellExecute(info)) return FALSE;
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
