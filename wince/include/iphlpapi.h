// The IP helper library ("iphlpapi", bound at run time): the device's network
// adapters as the device profile lists them.
#pragma once

#include "wince_types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

#define MIB_IF_TYPE_ETHERNET 6
#define IF_TYPE_IEEE80211 71

// One adapter; the list is chained through Next inside the caller's buffer.
typedef struct _IP_ADAPTER_INFO {
  struct _IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
} IP_ADAPTER_INFO, *PIP_ADAPTER_INFO;

// ERROR_SUCCESS with the list; ERROR_BUFFER_OVERFLOW with *size set when the
// buffer is null or too small; ERROR_NO_DATA when the device has no adapter;
// ERROR_INVALID_PARAMETER without size.
extern "C" DWORD GetAdaptersInfo(PIP_ADAPTER_INFO adapters, ULONG* size);
typedef DWORD (*GetAdaptersInfoFunction)(PIP_ADAPTER_INFO adapters, ULONG* size);
