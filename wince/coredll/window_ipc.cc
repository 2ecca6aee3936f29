// The transport of window messages between the processes of a device (see
// window_ipc.h). Each request travels on its own connection: the sender
// writes it and waits for the answer on the same connection; the receiver
// serves each connection on its own thread, which hands the message to the
// window's thread as any other thread of the process would.
#include "wince/coredll/window_ipc.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince/coredll/window_internal.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

typedef WinceIpcRequest Request;
typedef WinceIpcReply Reply;
constexpr uint32_t kMagic = kWinceIpcMagic;
constexpr uint32_t kSend = kWinceIpcSend;
constexpr uint32_t kPost = kWinceIpcPost;
// A copied block larger than this is refused (the receiver holds it whole).
constexpr uint32_t kMaxCopyBytes = 64u << 20;

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string SocketFolder() {
  // Only the device's own user may reach its windows.
  std::string folder = WinceStateDir() + "/ipc";
  mkdir(folder.c_str(), 0700);
  return folder;
}

// The address of a process's socket. A path too long for an address is
// reached through a descriptor of its folder.
bool SocketAddress(pid_t pid, sockaddr_un* address, int* folder_fd) {
  std::string folder = SocketFolder();
  std::string name = std::to_string(pid);
  std::string path = folder + "/" + name;
  *folder_fd = -1;
  if (path.size() >= sizeof address->sun_path) {
    *folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folder_fd < 0) return false;
    path = "/proc/self/fd/" + std::to_string(*folder_fd) + "/" + name;
  }
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

int WinceConnectToProcess(pid_t pid) {
  sockaddr_un address;
  int folder_fd;
  if (!SocketAddress(pid, &address, &folder_fd)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    fd = -1;
  }
  if (folder_fd >= 0) close(folder_fd);
  return fd;
}

namespace {

// ---- Receiving ------------------------------------------------------------

bool IsLocalTopLevel(HWND window) {
  std::lock_guard<std::mutex> lock(WinceKernelMutex());
  std::shared_ptr<WinceWindow> w = WinceFindWindowLocked(window);
  return w && w->parent == nullptr && w->queue->alive && !w->destroying;
}

void Serve(int fd) {
  Request request;
  Reply reply;
  std::vector<unsigned char> block;
  bool read = ReadAll(fd, &request, sizeof request) && request.magic == kMagic &&
              (request.kind == kSend || request.kind == kPost) && request.copy_size <= kMaxCopyBytes;
  if (read && request.has_copy != 0) {
    block.resize(request.copy_size);
    read = ReadAll(fd, block.data(), block.size());
  }
  if (!read) {
    close(fd);
    return;
  }
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.window));
  // The lParam of another process is no pointer here: WM_COPYDATA is handed
  // on only as a send with its copied block, and a block only with it.
  bool copies = request.message == WM_COPYDATA;
  if (copies != (request.has_copy != 0) || (copies && request.kind != kSend)) {
    reply.error = ERROR_INVALID_PARAMETER;
  } else if (!IsLocalTopLevel(window)) {
    reply.error = ERROR_INVALID_WINDOW_HANDLE;
  } else if (request.kind == kSend) {
    COPYDATASTRUCT copy{static_cast<ULONG_PTR>(request.copy_code), request.copy_size,
                        block.empty() ? nullptr : block.data()};
    LPARAM lparam = request.has_copy != 0 ? reinterpret_cast<LPARAM>(&copy) : static_cast<LPARAM>(request.lparam);
    SetLastError(0);
    reply.result = SendMessageW(window, request.message, static_cast<WPARAM>(request.wparam), lparam);
    // Only the send itself sets this thread's error: the handler ran on the
    // window's thread.
    reply.error = GetLastError();
    reply.ok = reply.error != ERROR_INVALID_WINDOW_HANDLE ? 1 : 0;
  } else if (PostMessageW(window, request.message, static_cast<WPARAM>(request.wparam),
                          static_cast<LPARAM>(request.lparam))) {
    reply.ok = 1;
  } else {
    reply.error = GetLastError();
  }
  WriteAll(fd, &reply, sizeof reply);
  close(fd);
}

struct Listener {
  std::string state_dir;
  pid_t pid = 0;
  int fd = -1;
  std::thread thread;
};
std::mutex g_listener_mutex;
Listener* g_listener = nullptr;

void AcceptLoop(int fd) {
  for (;;) {
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::thread(Serve, connection).detach();
  }
}

void StopListenerLocked() {
  if (g_listener == nullptr) return;
  shutdown(g_listener->fd, SHUT_RDWR);
  if (g_listener->thread.joinable()) g_listener->thread.join();
  close(g_listener->fd);
  delete g_listener;
  g_listener = nullptr;
}

void StopListener() {
  std::lock_guard<std::mutex> lock(g_listener_mutex);
  StopListenerLocked();
}

// A forked child has the parent's listener but not its thread, which can be
// neither joined nor detached there: the child only lets go of it.
Listener* g_forgotten_listener = nullptr;
void ForgetListenerInChild() {
  if (g_listener == nullptr) return;
  close(g_listener->fd);
  g_forgotten_listener = g_listener;
  g_listener = nullptr;
}

struct RegisterHooks {
  RegisterHooks() {
    WinceAddResetHook(&StopListener);
    pthread_atfork(nullptr, nullptr, &ForgetListenerInChild);
  }
} g_register_hooks;

}  // namespace

void WinceStartWindowListener() {
  std::lock_guard<std::mutex> lock(g_listener_mutex);
  const std::string& state_dir = WinceStateDir();
  if (g_listener != nullptr && g_listener->state_dir == state_dir && g_listener->pid == getpid()) return;
  StopListenerLocked();
  sockaddr_un address;
  int folder_fd;
  if (!SocketAddress(getpid(), &address, &folder_fd)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  unlink(address.sun_path);
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 64) == 0;
  if (folder_fd >= 0) close(folder_fd);
  if (!ok) {
    if (fd >= 0) close(fd);
    return;
  }
  g_listener = new Listener();
  g_listener->state_dir = state_dir;
  g_listener->pid = getpid();
  g_listener->fd = fd;
  g_listener->thread = std::thread(AcceptLoop, fd);
}

// ---- Sending --------------------------------------------------------------

namespace {

// Connects and writes the request; -1 (last error set) when the receiver
// cannot be reached.
int Deliver(const WinceListedWindow& target, const Request& request, const void* block) {
  int fd = WinceConnectToProcess(target.process.pid);
  if (fd < 0 || !WriteAll(fd, &request, sizeof request) ||
      (request.has_copy != 0 && request.copy_size > 0 && !WriteAll(fd, block, request.copy_size))) {
    if (fd >= 0) close(fd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  return fd;
}

Request MakeRequest(uint32_t kind, const WinceListedWindow& target, UINT message, WPARAM wparam, LPARAM lparam) {
  Request request;
  request.kind = kind;
  request.window = reinterpret_cast<uintptr_t>(target.handle);
  request.message = message;
  request.wparam = wparam;
  request.lparam = lparam;
  return request;
}

}  // namespace

LRESULT WinceRemoteSend(const WinceListedWindow& target, UINT message, WPARAM wparam, LPARAM lparam) {
  Request request = MakeRequest(kSend, target, message, wparam, lparam);
  const void* block = nullptr;
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy == nullptr || (copy->cbData > 0 && copy->lpData == nullptr) || copy->cbData > kMaxCopyBytes) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    request.has_copy = 1;
    request.lparam = 0;
    request.copy_code = copy->dwData;
    request.copy_size = copy->cbData;
    block = copy->lpData;
  }
  int fd = Deliver(target, request, block);
  if (fd < 0) return 0;
  // The answer is awaited on a helper thread so that this thread can run the
  // messages sent to its own windows meanwhile (the receiver's handler may
  // send back to us).
  Reply reply;
  bool answered = false;
  bool done = false;
  std::thread reader([&] {
    Reply r;
    bool got = ReadAll(fd, &r, sizeof r);
    std::lock_guard<std::mutex> lock(WinceKernelMutex());
    reply = r;
    answered = got;
    done = true;
    WinceKernelCondition().notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(WinceKernelMutex());
    WinceRunSentUntilLocked(lock, &done);
  }
  reader.join();
  close(fd);
  if (!answered || reply.ok == 0) {
    SetLastError(answered && reply.error != 0 ? reply.error : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<LRESULT>(reply.result);
}

bool WinceRemotePost(const WinceListedWindow& target, UINT message, WPARAM wparam, LPARAM lparam) {
  int fd = Deliver(target, MakeRequest(kPost, target, message, wparam, lparam), nullptr);
  if (fd < 0) return false;
  Reply reply;
  bool answered = ReadAll(fd, &reply, sizeof reply);
  close(fd);
  if (!answered || reply.ok == 0) {
    SetLastError(answered && reply.error != 0 ? reply.error : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}
