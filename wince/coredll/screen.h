// The device's screen: one 32-bit image per device in its state folder,
// mapped by every process of the device, so that what one process draws the
// others (and the tests) see.
#pragma once

#include <memory>
#include <string>

#include "wince/coredll/gdi_internal.h"

class WinceScreenImage {
 public:
  WinceScreenImage(void* mapping, size_t length, int width, int height);
  ~WinceScreenImage();
  WinceScreenImage(const WinceScreenImage&) = delete;
  WinceScreenImage& operator=(const WinceScreenImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows of width 32-bit pixels, top-down, no padding.
  WinceSurface Surface() const;

 private:
  void* mapping_;
  size_t length_;
  int width_;
  int height_;
};

// The screen of the device, sized by the profile ("screen.width",
// "screen.height"; 240 x 320); a screen file of another size is replaced.
// Null with the last error set when the file cannot be made.
std::shared_ptr<WinceScreenImage> WinceScreen();
int WinceScreenWidth();
int WinceScreenHeight();
