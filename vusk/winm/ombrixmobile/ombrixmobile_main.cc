// The program's entry on the device stand-in: the command line as the
// device passes it, handed to WinMain.
#include "vusk/winm/ombrixmobile/ombrixmobile.h"

int main() { return WinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOW); }
