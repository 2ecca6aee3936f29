// The device's screen: its size from the profile, drawing on it through the
// screen's DC, one image for all processes, and the PNG written of it.
#include <doctest/doctest.h>
#include <png.h>

#include <cstdlib>

#include "testing/test_device.h"
#include "wince/coredll/peer_test_support.h"
#include "wince/coredll/screen_test_support.h"
#include "wince_device.h"
#include "windows.h"

TEST_CASE("the screen's size comes from the profile, 240 x 320 by default") {
  TestDevice device;
  CHECK(GetSystemMetrics(SM_CXSCREEN) == 240);
  CHECK(GetSystemMetrics(SM_CYSCREEN) == 320);
  CHECK(GetSystemMetrics(SM_CXVSCROLL) == 13);
  // 999 is an index that GetSystemMetrics has no case for.
  CHECK(GetSystemMetrics(999) == 0);
  RECT desktop;
  // The desktop window must report the same size as the metrics, as both describe the one screen.
  CHECK(GetWindowRect(GetDesktopWindow(), &desktop));
  CHECK(desktop.right == 240);
  CHECK(desktop.bottom == 320);
  // The profile is rewritten while the device is in use, so the checks below fail if a size is
  // cached past the change.
  device.WriteProfile("screen.width = 480\nscreen.height = 640\n");
  CHECK(GetSystemMetrics(SM_CXSCREEN) == 480);
  CHECK(GetSystemMetrics(SM_CYSCREEN) == 640);
  // The metrics only read the profile; this also makes the image itself, in the new size.
  std::shared_ptr<WinceScreenImage> screen = WinceScreen();
  REQUIRE(screen.get() != nullptr);
  CHECK(screen->width() == 480);
  CHECK(screen->height() == 640);
  // A size the screen cannot have is the default.
  device.WriteProfile("screen.width = 0\nscreen.height = -5\n");
  CHECK(GetSystemMetrics(SM_CXSCREEN) == 240);
  CHECK(GetSystemMetrics(SM_CYSCREEN) == 320);
}

TEST_CASE("the screen's DC draws on the screen, clipped to it") {
  TestDevice device;
  HDC dc = GetDC(nullptr);
  REQUIRE(dc != nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  // The rect runs from (236, 316) far past the 240 x 320 screen, so only columns 236 to 239 and
  // rows 316 to 319 can be painted.
  RECT corner{236, 316, 1000, 1000};
  CHECK(FillRect(dc, &corner, brush) == 1);
  // The area read starts one pixel further up and left than the fill, so its first row and column
  // must still be black. RGB(10, 20, 30) reads back as 0x0A141E, with red in the high byte, unlike
  // in a COLORREF.
  CHECK(ScreenPixels(RECT{235, 315, 240, 320}) == Picture({".....",
                                                          ".####",
                                                          ".####",
                                                          ".####",
                                                          ".####"},
                                                         {{'.', 0}, {'#', 0x0A141E}}));
  CHECK(DeleteObject(brush));
  CHECK(ReleaseDC(nullptr, dc) == 1);
}

namespace {

// The pixels of a PNG file as 0x00RRGGBB, with its size.
std::vector<uint32_t> ReadPng(const std::string& path, png_uint_32* width, png_uint_32* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // On failure the sizes are left as the caller set them and the result is empty, so the callers
  // start them at 0.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  *width = image.width;
  *height = image.height;
  // The format is set between the two read calls, because the first fills it in from the file.
  // libpng then converts to three bytes per pixel whatever the file holds.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  std::vector<uint32_t> read;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // The bytes 10, 20, 30 become 0x0A141E, the form in which ScreenPixels and Picture give their
    // colours.
    read.push_back(uint32_t{rgb[i]} << 16 | uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return read;
}

}  // namespace

TEST_CASE("the written PNG holds the screen's pixels") {
  // A small screen lets the whole image be written out below as a picture.
  TestDevice device("screen.width = 16\nscreen.height = 8\n");
  HDC dc = GetDC(GetDesktopWindow());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  // Red fills the left half and blue only the lower right quarter. Rows written bottom-up,
  // mirrored columns or swapped red and blue would each give another picture.
  RECT left{0, 0, 8, 8}, right{8, 4, 16, 8};
  FillRect(dc, &left, red);
  FillRect(dc, &right, blue);
  ReleaseDC(GetDesktopWindow(), dc);
  DeleteObject(red);
  DeleteObject(blue);
  std::string path = device.HostPath("screen.png");
  REQUIRE(WinceWriteScreenPng(path));

  png_uint_32 width = 0, height = 0;
  std::vector<uint32_t> read = ReadPng(path, &width, &height);
  CHECK(width == 16);
  CHECK(height == 8);
  // Compares the file with the live screen first, then with the drawn picture, so a drawing error
  // can be told from a writing error.
  CHECK(read == ScreenPixels(RECT{0, 0, 16, 8}));
  CHECK(read == Picture({"RRRRRRRR........", "RRRRRRRR........", "RRRRRRRR........", "RRRRRRRR........",
                         "RRRRRRRRBBBBBBBB", "RRRRRRRRBBBBBBBB", "RRRRRRRRBBBBBBBB", "RRRRRRRRBBBBBBBB"},
                        {{'.', 0}, {'R', 0xFF0000}, {'B', 0x0000FF}}));
  // The folder does not exist, so the writer must report the failure through its result.
  CHECK_FALSE(WinceWriteScreenPng(device.HostPath("no/such/folder/screen.png")));
}

TEST_CASE("the screen command writes what another process drew as screen.png in the device root") {
  TestDevice device("screen.width = 12\nscreen.height = 10\n");
  InstallPeer(device);
  Peer peer;
  REQUIRE(peer.ok());
  // The two longs carry the position (2, 3) and the size 4 x 5, which the picture below shows as
  // columns 2 to 5 of rows 3 to 7.
  PostMessageW(peer.window(), kPeerShowPainted, MAKELONG(2, 3), MAKELONG(4, 5));
  // PostMessageW returns before the peer has painted, so the test waits for the peer's journal
  // entry before it runs the tool.
  REQUIRE(WaitUntilInHostTime([] { return PeerJournalHas("painted 1"); }));
  REQUIRE(std::system(WINCE_SCREEN_TOOL) == 0);
  png_uint_32 width = 0, height = 0;
  std::vector<uint32_t> read = ReadPng(device.HostPath("screen.png"), &width, &height);
  CHECK(width == 12);
  CHECK(height == 10);
  CHECK(read == Picture({"............", "............", "............", "..GGGG......", "..GGGG......",
                         "..GGGG......", "..GGGG......", "..GGGG......", "............", "............"},
                        {{'.', 0}, {'G', 0x00C800}}));
  // With two arguments the tool must exit with an error; its output is discarded to keep the test
  // log readable.
  CHECK(std::system(WINCE_SCREEN_TOOL " a b >/dev/null 2>&1") != 0);
}
