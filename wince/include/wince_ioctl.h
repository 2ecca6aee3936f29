// Control codes sent to an open device (a named device such as "UIO1:").
#pragma once

#include "wince_types.h"

// Hands one control code to the device's driver: ERROR_INVALID_HANDLE for a
// handle that is no device, ERROR_NOT_SUPPORTED for a code the driver does
// not know; overlapped calls are not supported.
extern "C" BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD in_size, LPVOID out, DWORD out_size,
                                LPDWORD returned, LPVOID overlapped);

// The device power states and the power-manager calls over them.
typedef enum _CEDEVICE_POWER_STATE {
  PwrDeviceUnspecified = -1,
  D0 = 0,
  D1 = 1,
  D2 = 2,
  D3 = 3,
  D4 = 4,
  PwrDeviceMaximum = 5,
} CEDEVICE_POWER_STATE, *PCEDEVICE_POWER_STATE;

// The device is named by its name (not a GUID class); the state is forced.
#define POWER_NAME 0x00000001
#define POWER_FORCE 0x00001000

// A handle of the requirement, or null with the last error set.
extern "C" HANDLE SetPowerRequirement(PVOID device, CEDEVICE_POWER_STATE state, ULONG device_flags,
                                      PVOID system_state, ULONG state_flags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that names none.
extern "C" DWORD ReleasePowerRequirement(HANDLE requirement);
// ERROR_SUCCESS with the state: the fullest power a requirement held on the
// device asks for, else D0.
extern "C" DWORD GetDevicePower(PVOID device, ULONG device_flags, PCEDEVICE_POWER_STATE state);
extern "C" DWORD SetDevicePower(PVOID device, ULONG device_flags, CEDEVICE_POWER_STATE state);
