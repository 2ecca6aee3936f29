// GDI object handles: GetObjectW's description of a bitmap, DeleteObject, and
// their table kept apart from the other handles.
#include <doctest/doctest.h>

#include <cstring>
#include <memory>

#include "testing/test_device.h"
#include "wince/coredll/gdi_internal.h"
#include "wince_device.h"
#include "windows.h"

namespace {

// Checks the GDI handle calls on bitmaps registered straight through WinceAddGdiObject, with no
// device context involved. A case starts by setting up its own TestDevice, then makes a bitmap and
// follows it through GetObjectW and DeleteObject. Results are read from the return value, the last
// error and the filled buffer, and object lifetime through shared or weak pointers taken from the
// handle table.
HBITMAP AddBitmap(int width, int height, int bits) {
  return static_cast<HBITMAP>(WinceAddGdiObject(std::make_shared<WinceDeviceBitmap>(width, height, bits)));
}

}  // namespace

TEST_CASE("GetObjectW describes a bitmap at the depth of its source") {
  TestDevice device;
  struct Case {
    int bits;
    LONG width_bytes;  // 3 pixels, in whole 16-bit words
  };
  // Describe rounds a row up to 16-bit words: 3 pixels of 24 bits are 72 bits, (72 + 15) / 16 = 5
  // words, so 10 bytes; 3 pixels of 1 bit still take one word, 2 bytes.
  for (const Case& c : {Case{1, 2}, Case{4, 2}, Case{8, 4}, Case{16, 6}, Case{24, 10}, Case{32, 12}}) {
    CAPTURE(c.bits);
    HBITMAP bitmap = AddBitmap(3, 5, c.bits);
    REQUIRE(bitmap != nullptr);
    BITMAP b;
    // Filled with a non-zero pattern, so the zero bmType and null bmBits below must have been
    // written by the call.
    std::memset(&b, 0xAB, sizeof b);
    CHECK(GetObjectW(bitmap, sizeof b, &b) == static_cast<int>(sizeof(BITMAP)));
    CHECK(b.bmType == 0);
    CHECK(b.bmWidth == 3);
    CHECK(b.bmHeight == 5);
    CHECK(b.bmWidthBytes == c.width_bytes);
    CHECK(b.bmPlanes == 1);
    CHECK(b.bmBitsPixel == c.bits);
    CHECK(b.bmBits == nullptr);
    CHECK(DeleteObject(bitmap));
  }
}

TEST_CASE("GetObjectW answers the size needed, and refuses a short buffer or a dead handle") {
  TestDevice device;
  HBITMAP bitmap = AddBitmap(2, 2, 24);
  CHECK(GetObjectW(bitmap, 0, nullptr) == static_cast<int>(sizeof(BITMAP)));

  unsigned char buffer[sizeof(BITMAP) + 8];
  std::memset(buffer, 0x5A, sizeof buffer);
  // One byte short is refused before anything is written, so the pattern survives.
  CHECK(GetObjectW(bitmap, sizeof(BITMAP) - 1, buffer) == 0);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  CHECK(buffer[0] == 0x5A);
  // A larger buffer gets a BITMAP, and nothing beyond it is touched.
  CHECK(GetObjectW(bitmap, sizeof buffer, buffer) == static_cast<int>(sizeof(BITMAP)));
  CHECK(buffer[sizeof(BITMAP)] == 0x5A);

  CHECK(DeleteObject(bitmap));
  // Cleared so that the error checked next can't be left over from an earlier call.
  SetLastError(0);
  CHECK(GetObjectW(bitmap, sizeof buffer, buffer) == 0);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(GetObjectW(nullptr, sizeof buffer, buffer) == 0);
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("DeleteObject frees a GDI object once, and CloseHandle never does") {
  TestDevice device;
  HBITMAP bitmap = AddBitmap(1, 1, 24);
  // A weak pointer watches the object without holding it; a shared one would keep it alive past
  // DeleteObject.
  std::weak_ptr<WinceDeviceBitmap> held = WinceFindGdiObjectOf<WinceDeviceBitmap>(bitmap);
  CHECK_FALSE(CloseHandle(bitmap));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK_FALSE(held.expired());

  CHECK(DeleteObject(bitmap));
  CHECK(held.expired());
  SetLastError(0);
  CHECK_FALSE(DeleteObject(bitmap));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK_FALSE(DeleteObject(nullptr));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);

  // A kernel handle is no GDI object.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  REQUIRE(event != nullptr);
  // The failed delete must leave the event open, which the CloseHandle below confirms.
  CHECK_FALSE(DeleteObject(static_cast<HGDIOBJ>(event)));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(CloseHandle(event));
}

TEST_CASE("a holder keeps a deleted bitmap's pixels alive") {
  TestDevice device;
  HBITMAP bitmap = AddBitmap(2, 1, 32);
  std::shared_ptr<WinceDeviceBitmap> held = WinceFindGdiObjectOf<WinceDeviceBitmap>(bitmap);
  REQUIRE(held.get() != nullptr);
  held->Row(0)[1] = WincePixel(1, 2, 3);
  CHECK(DeleteObject(bitmap));
  // The handle dies at once, though the object lives on through held.
  CHECK(WinceFindGdiObject(bitmap).get() == nullptr);
  CHECK(held->Row(0)[0] == 0);
  CHECK(held->Row(0)[1] == 0x010203);
}

TEST_CASE("GetObjectW and DeleteObject fail as the fault table says") {
  TestDevice device;
  HBITMAP bitmap = AddBitmap(1, 1, 24);
  BITMAP b;
  WinceFaultArm("GetObjectW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(GetObjectW(bitmap, sizeof b, &b) == 0);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  CHECK(GetObjectW(bitmap, sizeof b, &b) == static_cast<int>(sizeof b));

  WinceFaultArm("DeleteObject", 1, ERROR_BUSY, false);
  // The injected error returns before the handle is removed, so the bitmap can still be described
  // and then deleted.
  CHECK_FALSE(DeleteObject(bitmap));
  CHECK(GetLastError() == ERROR_BUSY);
  CHECK(GetObjectW(bitmap, sizeof b, &b) == static_cast<int>(sizeof b));
  CHECK(DeleteObject(bitmap));
}
