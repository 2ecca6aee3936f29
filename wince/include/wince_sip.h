// The soft input panel: the input methods the device offers.
#pragma once

#include "wince_com.h"
#include "wince_files.h"

typedef struct tagIMENUMINFO {
  WCHAR szName[MAX_PATH];
  CLSID clsid;
} IMENUMINFO, *PIMENUMINFO;

// Answers non-zero to go on with the next input method.
typedef int (*IMENUMPROC)(IMENUMINFO* info);

extern "C" {
// Calls the procedure once for each input method of the device. The profile
// key "sip.input_methods" lists their names (comma-separated); without it a
// Pocket PC ("platform.type" other than "SmartPhone") has the one method
// "Keyboard" and a Smartphone none. Their class ids are all zero.
BOOL SipEnumIM(IMENUMPROC procedure);
}
