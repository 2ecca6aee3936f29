// The device's screen image (see screen.h), GetSystemMetrics and writing the
// screen as a PNG file.
#include "wince/coredll/screen.h"

#include <fcntl.h>
#include <png.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_windows.h"

namespace {

// The file: this header, then the pixels.
struct ScreenHeader {
  char magic[4];
  uint32_t width;
  uint32_t height;
  // Brings the header to 16 bytes, so the pixels start at offset 16, a multiple of their own size
  // of 4 bytes. ReplaceFile leaves this field zero, and HasSize does not look at it.
  uint32_t reserved;
};
constexpr char kMagic[4] = {'W', 'S', 'C', 'R'};
// At this limit an image takes 8192 * 8192 * 4 = 268435456 bytes after the header.
constexpr int kMaxSide = 8192;

// Guards g_screen, including the check and reopening in WinceScreen, so two threads cannot both
// map a new image.
std::mutex g_screen_mutex;
// The pointer object is never deleted, so no static destructor drops the image while other code
// still runs at process exit.
std::shared_ptr<WinceScreenImage>* g_screen = new std::shared_ptr<WinceScreenImage>();

// For 240 x 320 this gives 16 + 240 * 320 * 4 = 307216 bytes. The sides are widened before they
// are multiplied, so the product is not computed in int.
size_t FileLength(int width, int height) {
  return sizeof(ScreenHeader) + static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// The length alone is not enough: 240 x 320 and 320 x 240 give files of equal length, and only the
// header tells them apart. A failed or short read counts as a mismatch, which makes OpenScreen
// replace the file.
bool HasSize(int fd, int width, int height) {
  struct stat st {};
  ScreenHeader header{};
  return fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == FileLength(width, height) &&
         pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
         std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.width == static_cast<uint32_t>(width) &&
         header.height == static_cast<uint32_t>(height);
}

// A new black screen file put in place whole: a process that has the old one
// mapped keeps its own copy rather than losing the pages under it.
bool ReplaceFile(const std::string& path, int width, int height) {
  // The process id keeps the names of two processes apart. The file lies in the same folder as the
  // final one, because rename cannot move a file across file systems.
  std::string temporary = path + ".new." + std::to_string(getpid());
  int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ScreenHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.width = static_cast<uint32_t>(width);
  header.height = static_cast<uint32_t>(height);
  // Extending the empty file fills it with zero bytes, so every pixel is black without being
  // written; only the header needs a write.
  bool ok = ftruncate(fd, static_cast<off_t>(FileLength(width, height))) == 0 &&
            pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  close(fd);
  // The rename comes last, so whoever opens the path finds either the old image or a finished new
  // one.
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

std::shared_ptr<WinceScreenImage> OpenScreen(int width, int height) {
  std::string path = WinceStatePath("screen");
  // The lock file keeps two processes from both replacing the image.
  int lock = open(WinceStatePath("screen.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) return nullptr;
  // The size check and the replacement happen under one lock. A process that waited here then
  // finds a file of the right size and opens it instead of replacing it again.
  flock(lock, LOCK_EX);
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || !HasSize(fd, width, height)) {
    if (fd >= 0) close(fd);
    // ReplaceFile closes its own descriptor, so the new file is opened again under its final name.
    fd = ReplaceFile(path, width, height) ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (fd < 0) return nullptr;
  size_t length = FileLength(width, height);
  // MAP_SHARED carries the writes through to the file and to the other processes that map it; a
  // private mapping would keep them here.
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (mapping == MAP_FAILED) return nullptr;
  return std::make_shared<WinceScreenImage>(mapping, length, width, height);
}

// A value out of range is replaced by the fallback, not clamped: for a width, 0 and 9000 both give
// 240. The test is made on the long long, before the cast could cut off high bits.
int ProfileSide(const char* key, int fallback) {
  long long value = WinceProfileInt(key, fallback);
  return value >= 1 && value <= kMaxSide ? static_cast<int>(value) : fallback;
}

// Drops only the cached reference. Callers that still hold the image keep its mapping until they
// release it, and the next WinceScreen call opens the file anew.
void ForgetScreen() {
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  g_screen->reset();
}

}  // namespace

// Takes over the mapping. The length must be the one given to mmap, since the destructor unmaps
// exactly that many bytes.
WinceScreenImage::WinceScreenImage(void* mapping, size_t length, int width, int height)
    : mapping_(mapping), length_(length), width_(width), height_(height) {}

WinceScreenImage::~WinceScreenImage() { munmap(mapping_, length_); }

// The bits point straight into the mapping, so the caller must hold the image for as long as it
// uses the surface.
WinceSurface WinceScreenImage::Surface() const {
  WinceSurface surface;
  surface.bits = static_cast<uint8_t*>(mapping_) + sizeof(ScreenHeader);
  surface.width = width_;
  surface.height = height_;
  surface.stride = static_cast<size_t>(width_) * 4;
  surface.depth = 32;
  return surface;
}

int WinceScreenWidth() { return ProfileSide("screen.width", 240); }
int WinceScreenHeight() { return ProfileSide("screen.height", 320); }

std::shared_ptr<WinceScreenImage> WinceScreen() {
  // The static initializer runs once per process, so the reset hook is added a single time however
  // often the screen is asked for.
  static bool hooked = [] {
    WinceAddResetHook(&ForgetScreen);
    return true;
  }();
  (void)hooked;
  int width = WinceScreenWidth();
  int height = WinceScreenHeight();
  std::lock_guard<std::mutex> lock(g_screen_mutex);
  std::shared_ptr<WinceScreenImage>& screen = *g_screen;
  // The profile's size is compared on each call, so a changed profile takes effect at the next
  // call. After a failed open the cache is null and the next call tries again.
  if (screen == nullptr || screen->width() != width || screen->height() != height) {
    screen = OpenScreen(width, height);
    if (screen == nullptr) SetLastError(ERROR_ACCESS_DENIED);
  }
  return screen;
}

bool WinceWriteScreenPng(const std::string& host_path) {
  std::shared_ptr<WinceScreenImage> screen = WinceScreen();
  if (screen == nullptr) return false;
  WinceSurface surface = screen->Surface();
  std::vector<uint8_t> rgb(static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height) * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      // A pixel is 0x00RRGGBB, so 0x0A141E goes out as the bytes 10, 20, 30. The top byte is
      // dropped.
      uint32_t pixel = surface.Get(x, y);
      *out++ = static_cast<uint8_t>(pixel >> 16);
      *out++ = static_cast<uint8_t>(pixel >> 8);
      *out++ = static_cast<uint8_t>(pixel);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width);
  image.height = static_cast<png_uint_32>(surface.height);
  image.format = PNG_FORMAT_RGB;
  // The first 0 keeps libpng from converting to 8 bits, which the data already has; the second, a
  // row stride of 0, means rows without padding.
  bool ok = png_image_write_to_file(&image, host_path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

extern "C" int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return WinceScreenWidth();
    case SM_CYSCREEN:
      return WinceScreenHeight();
    case SM_CXVSCROLL:
      return ProfileSide("screen.vscroll_width", 13);
    default:
      // An index not handled above gives 0 and leaves the last error alone.
      return 0;
  }
}
