// The radio interface library ("ril", bound at run time): asynchronous
// queries of the serving cell whose answers arrive on the library's own
// thread, and notifications when the radio's state changes.
#pragma once

#include <cstddef>

#include "wince_types.h"

typedef HANDLE HRIL;

// The result codes of a result callback.
#define RIL_RESULT_OK 0x00000001
#define RIL_RESULT_ERROR 0x00000003

// Notification classes (the radio's registration, network and supplementary
// state) and a code of the network class.
#define RIL_NCLASS_NETWORK 0x00040000
#define RIL_NCLASS_SUPSERVICE 0x00400000
#define RIL_NCLASS_RADIOSTATE 0x00800000
#define RIL_NOTIFY_REGSTATUSCHANGED (RIL_NCLASS_NETWORK | 0x00000002)

// The answer of RIL_GetCellTowerInfo; dwParams says which fields are valid.
#define RIL_PARAM_CTI_MOBILECOUNTRYCODE 0x00000001
#define RIL_PARAM_CTI_MOBILENETWORKCODE 0x00000002
#define RIL_PARAM_CTI_LOCATIONAREACODE 0x00000004
#define RIL_PARAM_CTI_CELLID 0x00000008
typedef struct RILCELLTOWERINFO {
  DWORD cbSize;
  DWORD dwParams;
  DWORD dwMobileCountryCode;
  DWORD dwMobileNetworkCode;
  DWORD dwLocationAreaCode;
  DWORD dwCellID;
  DWORD dwBaseStationID;
  DWORD dwBroadcastControlChannel;
  DWORD dwRxLevel;
  DWORD dwRxLevelFull;
  DWORD dwRxLevelSub;
  DWORD dwRxQuality;
  DWORD dwRxQualityFull;
  DWORD dwRxQualitySub;
} RILCELLTOWERINFO;

typedef struct RILSIGNALQUALITY {
  DWORD cbSize;
  DWORD dwParams;
  int nSignalStrength;
  int nMinSignalStrength;
  int nMaxSignalStrength;
  DWORD dwBitErrorRate;
  int nLowSignalStrength;
  int nHighSignalStrength;
} RILSIGNALQUALITY;

// The answer of RIL_GetCurrentSystemType is one DWORD of these bits.
#define RIL_SYSTEMTYPE_NONE 0x00000000
#define RIL_SYSTEMTYPE_IS95A 0x00000001
#define RIL_SYSTEMTYPE_IS95B 0x00000002
#define RIL_SYSTEMTYPE_1XRTTPACKET 0x00000004
#define RIL_SYSTEMTYPE_GSM 0x00000008
#define RIL_SYSTEMTYPE_GPRS 0x00000010
#define RIL_SYSTEMTYPE_EDGE 0x00000020
#define RIL_SYSTEMTYPE_1XEVDOPACKET 0x00000040
#define RIL_SYSTEMTYPE_1XEVDVPACKET 0x00000080
#define RIL_SYSTEMTYPE_UMTS 0x00000100
#define RIL_SYSTEMTYPE_HSDPA 0x00000200

#define RIL_OPFORMAT_LONG 0x00000001
#define MAXLENGTH_OPERATOR_LONG 32
typedef struct RILOPERATORNAMES {
  DWORD cbSize;
  DWORD dwParams;
  char szLongName[MAXLENGTH_OPERATOR_LONG];
  char szShortName[16];
  char szNumName[16];
  char szCountryCode[8];
} RILOPERATORNAMES;

static_assert(offsetof(RILCELLTOWERINFO, dwParams) == 4 && offsetof(RILCELLTOWERINFO, dwMobileCountryCode) == 8 &&
                  offsetof(RILCELLTOWERINFO, dwMobileNetworkCode) == 12 &&
                  offsetof(RILCELLTOWERINFO, dwLocationAreaCode) == 16 && offsetof(RILCELLTOWERINFO, dwCellID) == 20,
              "tower fields at 4, 8, 12, 16, 20");
static_assert(offsetof(RILSIGNALQUALITY, nSignalStrength) == 8, "signal at 8");
static_assert(offsetof(RILOPERATORNAMES, szLongName) == 8, "long name at 8");

// Called on the library's thread with the command id a query returned and
// the user data given to RIL_Initialize.
typedef void (*RILRESULTCALLBACK)(DWORD code, HRESULT command_id, const void* data, DWORD size,
                                  DWORD_PTR user_data);
typedef void (*RILNOTIFYCALLBACK)(DWORD code, const void* data, DWORD size, DWORD_PTR user_data);

// Each query answers a positive command id, or a negative error.
extern "C" HRESULT RIL_Initialize(DWORD port, RILRESULTCALLBACK result, RILNOTIFYCALLBACK notify, DWORD classes,
                                  DWORD_PTR user_data, HRIL* ril);
// No callback of the handle runs once this returns.
extern "C" HRESULT RIL_Deinitialize(HRIL ril);
extern "C" HRESULT RIL_GetCellTowerInfo(HRIL ril);
extern "C" HRESULT RIL_GetSignalQuality(HRIL ril);
extern "C" HRESULT RIL_GetCurrentSystemType(HRIL ril);
extern "C" HRESULT RIL_GetCurrentOperator(HRIL ril, DWORD format);
extern "C" HRESULT RIL_DevSpecific(HRIL ril, const BYTE* params, DWORD size);

typedef decltype(&RIL_Initialize) RilInitializeFunction;
typedef decltype(&RIL_Deinitialize) RilDeinitializeFunction;
typedef decltype(&RIL_GetCellTowerInfo) RilQueryFunction;
typedef decltype(&RIL_GetCurrentOperator) RilGetCurrentOperatorFunction;
typedef decltype(&RIL_DevSpecific) RilDevSpecificFunction;
