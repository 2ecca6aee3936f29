// wince_run [--quit CLASS MESSAGE] PROGRAM [PARAMETERS]: starts PROGRAM (a
// device path) on the device at WINCE_ROOT and waits until it ends. On
// SIGINT or SIGTERM, with --quit, it sends MESSAGE (decimal or 0x hex) to the
// window of class CLASS and goes on waiting; it prints "ready" once that
// window exists. Exits with the program's exit
// code, which it also prints.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "wince_strings.h"
#include "windows.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: wince_run [--quit CLASS MESSAGE] PROGRAM [PARAMETERS]\n");
  return 2;
}

std::u16string Wide(const char* text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units);
  wide.resize(static_cast<size_t>(units - 1));
  return wide;
}

}  // namespace

int main(int argc, char** argv) {
  int next = 1;
  std::u16string quit_class;
  UINT quit_message = 0;
  if (next < argc && std::string(argv[next]) == "--quit") {
    if (next + 2 >= argc) return Usage();
    quit_class = Wide(argv[next + 1]);
    char* end = nullptr;
    quit_message = static_cast<UINT>(std::strtoul(argv[next + 2], &end, 0));
    if (end == argv[next + 2] || *end != '\0') return Usage();
    next += 3;
  }
  if (next >= argc || argc - next > 2) return Usage();
  std::u16string program = Wide(argv[next]);
  std::u16string parameters = next + 1 < argc ? Wide(argv[next + 1]) : std::u16string();

  // A program started in the background of a script has interrupts
  // ignored; they are waited for here.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), parameters.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                      &info)) {
    std::fprintf(stderr, "wince_run: cannot start %s (error %u)\n", argv[next],
                 static_cast<unsigned>(GetLastError()));
    return 1;
  }
  bool ready = false;
  while (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
    if (!ready && !quit_class.empty() && FindWindowW(quit_class.c_str(), nullptr) != nullptr) {
      ready = true;
      std::printf("ready\n");
      std::fflush(stdout);
    }
    // Host time: the program may hold the device clock frozen.
    timespec step{0, 100 * 1000 * 1000};
    siginfo_t received;
    if (sigtimedwait(&signals, &received, &step) < 0) continue;
    if (quit_class.empty()) continue;
    HWND window = FindWindowW(quit_class.c_str(), nullptr);
    if (window == nullptr) {
      std::fprintf(stderr, "wince_run: no window to ask to quit\n");
      continue;
    }
    SendMessageW(window, quit_message, 0, 0);
  }
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  std::printf("exit code %u\n", static_cast<unsigned>(code));
  return static_cast<int>(code);
}
