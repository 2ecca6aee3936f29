// The phone library ("phone"): placing voice calls.
#pragma once

#include "wince_types.h"

#define PMCF_DEFAULT 0x00000001
#define PMCF_PROMPTBEFORECALLING 0x00000002

typedef struct tagPHONEMAKECALLINFO {
  DWORD cbSize;
  DWORD dwFlags;
  LPCWSTR pszDestAddress;
  LPCWSTR pszAppName;
  LPCWSTR pszCalledParty;
  LPCWSTR pszComment;
} PHONEMAKECALLINFO, *PPHONEMAKECALLINFO;
// The structure's size on the device (32-bit pointers).
#define PHONEMAKECALLINFO_DEVICE_SIZE 24

extern "C" {
// The device places no real call: the number is recorded in the journal
// "phone" as the line "call<TAB><number>" (with "<TAB><called party>" when
// one is given). Answers 0, or ERROR_INVALID_PARAMETER for a wrong size or no
// number.
LONG PhoneMakeCall(PHONEMAKECALLINFO* info);
}
