// The NDIS protocol driver "UIO1:" as the system talks to it: the object
// queries and sets of DeviceIoControl, the 802.11 objects it asks for, and the
// BSSID list it reads back.
#pragma once

#include <cstddef>

#include "wince_ioctl.h"
#include "wince_types.h"

#define NDISUIO_DEVICE_NAME u"UIO1:"

#define IOCTL_NDISUIO_QUERY_OID_VALUE 0x120804
#define IOCTL_NDISUIO_SET_OID_VALUE 0x120814

typedef ULONG NDIS_OID;
// The adapter's own address (six bytes).
#define OID_802_3_PERMANENT_ADDRESS 0x01010101
#define OID_802_11_BSSID_LIST_SCAN 0x0D01011A
#define OID_802_11_POWER_MODE 0x0D010216
#define OID_802_11_BSSID_LIST 0x0D010217

// The input and output of IOCTL_NDISUIO_QUERY_OID_VALUE: the answer's data
// starts at Data and runs to the end of the bytes returned.
typedef struct _NDISUIO_QUERY_OID {
  NDIS_OID Oid;
  const WCHAR* ptcDeviceName;
  BYTE Data[sizeof(ULONG)];
} NDISUIO_QUERY_OID, *PNDISUIO_QUERY_OID;

typedef struct _NDISUIO_SET_OID {
  NDIS_OID Oid;
  const WCHAR* ptcDeviceName;
  BYTE Data[sizeof(ULONG)];
} NDISUIO_SET_OID, *PNDISUIO_SET_OID;

#define NDIS_802_11_LENGTH_SSID 32

typedef struct _NDIS_802_11_SSID {
  ULONG SsidLength;
  BYTE Ssid[NDIS_802_11_LENGTH_SSID];
} NDIS_802_11_SSID;

typedef struct _NDIS_802_11_CONFIGURATION {
  ULONG Length;
  ULONG BeaconPeriod;
  ULONG ATIMWindow;
  ULONG DSConfig;
  ULONG FHConfig[4];
} NDIS_802_11_CONFIGURATION;

// One access point of the list; Length counts the whole item, so the next
// item starts Length bytes further on.
typedef struct _NDIS_WLAN_BSSID {
  ULONG Length;
  BYTE MacAddress[6];
  BYTE Reserved[2];
  NDIS_802_11_SSID Ssid;
  ULONG Privacy;
  LONG Rssi;
  ULONG NetworkTypeInUse;
  NDIS_802_11_CONFIGURATION Configuration;
  ULONG InfrastructureMode;
  BYTE SupportedRates[8];
} NDIS_WLAN_BSSID;

typedef struct _NDIS_802_11_BSSID_LIST {
  ULONG NumberOfItems;
  NDIS_WLAN_BSSID Bssid[1];
} NDIS_802_11_BSSID_LIST;

// The byte layout the driver and the system share.
static_assert(offsetof(NDIS_WLAN_BSSID, MacAddress) == 4, "MAC at 4");
static_assert(offsetof(NDIS_WLAN_BSSID, Ssid) + offsetof(NDIS_802_11_SSID, Ssid) == 16, "SSID bytes at 16");
static_assert(offsetof(NDIS_WLAN_BSSID, Rssi) == 52, "RSSI at 52");
static_assert(sizeof(NDIS_WLAN_BSSID) == 104, "an item is at least 104 bytes");
static_assert(offsetof(NDIS_802_11_BSSID_LIST, Bssid) == 4, "items follow the count");

// The power mode an 802.11 adapter answers with (a wired one has none).
typedef enum _NDIS_802_11_POWER_MODE {
  Ndis802_11PowerModeCAM = 0,
  Ndis802_11PowerModeMAX_PSP = 1,
  Ndis802_11PowerModeFast_PSP = 2,
} NDIS_802_11_POWER_MODE;
