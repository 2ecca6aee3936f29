// The Connection Manager library "cellcore": opens the device's data
// connection, reports its status, its proxy and the connections in use.
// Bound at run time (LoadLibraryW + GetProcAddressW); not included by
// windows.h.
//
// What the device's network does comes from the device profile:
//   connmgr.connected = 1        a connection can be made (0: none; default 1)
//   connmgr.fail_first = N       the first N set-ups of the process fail
//                                (default 0)
//   connmgr.delay_ms = N         each set-up takes N ms of device-clock time
//                                (default 0)
//   connmgr.kinds = cellular     the connections in use once connected, in
//                                order: any of cellular, wifi, desktop
//                                (default cellular)
//   connmgr.proxy = host:port    the HTTP proxy of the connection (default
//                                none: the proxy query fails)
//   phone.roaming = 1            the phone is roaming (default 0)
//
// On its first use in a process the module writes the device's state values
// into HKEY_LOCAL_MACHINE from the same lines: "System\State\Phone" "Status"
// (bit 0x1000 while connected with a cellular kind, bit 0x200 when roaming),
// and "Count" under "System\State\Connections\Desktop" and
// "System\State\Connections\Network" (the desktop and wifi kinds in use while
// connected).
#pragma once

#include "wince_types.h"

// Connection statuses.
#define CONNMGR_STATUS_UNKNOWN 0x00
#define CONNMGR_STATUS_CONNECTED 0x10
#define CONNMGR_STATUS_DISCONNECTED 0x20
#define CONNMGR_STATUS_CONNECTIONFAILED 0x21
#define CONNMGR_STATUS_NOPATHTODESTINATION 0x24
#define CONNMGR_STATUS_WAITINGCONNECTION 0x40

// CONNMGR_CONNECTIONINFO fields.
#define CONNMGR_PARAM_GUIDDESTNET 0x1
#define CONNMGR_FLAG_PROXY_HTTP 0x1
#define CONNMGR_PRIORITY_USERINTERACTIVE 0x08000

// Connection types and subtypes of the detailed status.
#define CM_CONNTYPE_CELLULAR 1
#define CM_CONNTYPE_NIC 2
#define CM_CONNTYPE_PC 7
#define CM_CONNSUBTYPE_NIC_WIFI 2
#define CM_CONNSUBTYPE_PC_DESKTOPPASSTHROUGH 1

// Results besides S_OK and E_FAIL.
#define CONNMGR_E_TIMEOUT ((HRESULT)0x800705B4L)
#define CONNMGR_E_INSUFFICIENT_BUFFER ((HRESULT)0x8007007AL)

// 64 bytes on the 32-bit device; cbSize must be sizeof(CONNMGR_CONNECTIONINFO).
// With hWnd set, status changes of the set-up are posted to it as uMsg with
// the status as wParam and lParam as given.
typedef struct _CONNMGR_CONNECTIONINFO {
  DWORD cbSize;
  DWORD dwParams;
  DWORD dwFlags;
  DWORD dwPriority;
  BOOL bExclusive;
  BOOL bDisabled;
  GUID guidDestNet;
  HWND hWnd;
  UINT uMsg;
  LPARAM lParam;
  ULONG ulMaxCost;
  ULONG ulMinRcvBw;
  ULONG ulMaxConnLatency;
} CONNMGR_CONNECTIONINFO;
static_assert(sizeof(void*) != 4 || sizeof(CONNMGR_CONNECTIONINFO) == 64, "CONNMGR_CONNECTIONINFO layout");

// The proxy extension's configuration (1288 bytes); szProxyServer is
// "host:port".
#define PROXY_CONFIG_MAX_SERVER 256
typedef struct _PROXY_CONFIG {
  DWORD dwType;
  BOOL dwEnable;
  WCHAR szProxyServer[PROXY_CONFIG_MAX_SERVER];
  WCHAR szUsername[128];
  WCHAR szPassword[128];
  WCHAR szProxyOverride[64];
  WCHAR szExtraInfo[64];
} PROXY_CONFIG;
static_assert(sizeof(PROXY_CONFIG) == 1288, "PROXY_CONFIG layout");

// One entry of the detailed status list; entries are chained by pNext inside
// the caller's buffer.
typedef struct _CONNMGR_CONNECTION_DETAILED_STATUS {
  struct _CONNMGR_CONNECTION_DETAILED_STATUS* pNext;
  DWORD dwVer;
  DWORD dwParams;
  DWORD dwType;
  DWORD dwSubtype;
  DWORD dwFlags;
  DWORD dwSecure;
  GUID guidDestNet;
  GUID guidSourceNet;
  LPWSTR szDescription;
  LPWSTR szAdapterName;
  DWORD dwConnectionStatus;
  SYSTEMTIME LastConnectTime;
  DWORD dwSignalQuality;
  void* pIPAddr;
} CONNMGR_CONNECTION_DETAILED_STATUS;

extern "C" {
// Opens a connection to info->guidDestNet and waits up to timeout ms of
// device time. S_OK with *status CONNMGR_STATUS_CONNECTED and a connection
// handle; otherwise E_FAIL with the failing status (no handle is returned), or
// CONNMGR_E_TIMEOUT with CONNMGR_STATUS_WAITINGCONNECTION.
HRESULT ConnMgrEstablishConnectionSync(CONNMGR_CONNECTIONINFO* info, HANDLE* connection, DWORD timeout,
                                       DWORD* status);
// The status of an open connection: connected while the profile allows one.
HRESULT ConnMgrConnectionStatus(HANDLE connection, DWORD* status);
// Closes the connection handle; cache is accepted and not used.
HRESULT ConnMgrReleaseConnection(HANDLE connection, LONG cache);
// Only the proxy query of IID_ConnPrv_IProxyExtension is answered: params is
// a PROXY_CONFIG of params_size bytes. E_FAIL when the connection has no proxy.
HRESULT ConnMgrProviderMessage(HANDLE connection, const GUID* provider, DWORD* index, DWORD message1,
                               DWORD message2, BYTE* params, ULONG params_size);
// The connections in use. With a buffer too small (or null),
// CONNMGR_E_INSUFFICIENT_BUFFER and *size the bytes needed.
HRESULT ConnMgrQueryDetailedStatus(CONNMGR_CONNECTION_DETAILED_STATUS* status, DWORD* size);
}

// {436EF144-B4FB-4863-A041-8F905A62C572}
constexpr GUID IID_DestNetInternet = {0x436EF144, 0xB4FB, 0x4863, {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72}};
// {AF96B0BD-A481-482C-A094-A8448767A0C0}
constexpr GUID IID_ConnPrv_IProxyExtension = {0xAF96B0BD, 0xA481, 0x482C, {0xA0, 0x94, 0xA8, 0x44, 0x87, 0x67, 0xA0, 0xC0}};
