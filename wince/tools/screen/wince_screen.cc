// wince_screen [file.png]: writes the screen of the device at WINCE_ROOT as
// a PNG file (default "screen.png" in the device root).
#include <cstdio>
#include <string>

#include "wince_device.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: wince_screen [file.png]\n");
    return 2;
  }
  std::string path = argc == 2 ? argv[1] : WinceDeviceRoot() + "/screen.png";
  if (!WinceWriteScreenPng(path)) {
    std::fprintf(stderr, "wince_screen: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
