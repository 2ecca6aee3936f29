// The messages of the location service "g:loc/ql": a request describes the
// client and carries one query (radio observations to turn into a position,
// or a position to look up for place names); the reply carries positions
// with their place features. Fields the client neither sets nor reads are
// declared all the same, so that replies carrying them parse. Every fixed32
// here is signed.
#pragma once

#include "common/keft/public/protomessage.h"

// Degrees times 10^7.
#define LOC_LAT_LNG_PROTO_FIELDS(F) \
  F(SFIXED32, 1, latitude_e7)       \
  F(SFIXED32, 2, longitude_e7)

class LocLatLngProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocLatLngProto, LOC_LAT_LNG_PROTO_FIELDS)
};

#define LOC_LAT_LNG_RECT_PROTO_FIELDS(F)    \
  F(MESSAGE, 1, south_west, LocLatLngProto) \
  F(MESSAGE, 2, north_east, LocLatLngProto)

class LocLatLngRectProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocLatLngRectProto, LOC_LAT_LNG_RECT_PROTO_FIELDS)
};

// A cell identity in the order of the tower's first four fields.
#define LOC_CELL_ID_PROTO_FIELDS(F) \
  F(INT32, 1, location_area_code)   \
  F(INT32, 2, cell_id)              \
  F(INT32, 3, network_code)         \
  F(INT32, 4, country_code)

class LocCellIdProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocCellIdProto, LOC_CELL_ID_PROTO_FIELDS)
};

#define LOC_CELL_TOWER_PROTO_FIELDS(F) \
  F(INT32, 1, location_area_code)      \
  F(INT32, 2, cell_id)                 \
  F(INT32, 3, network_code, -1)        \
  F(INT32, 4, country_code, -1)        \
  F(INT32, 5, field5, -9999)           \
  F(INT32, 6, field6)                  \
  F(INT32, 7, field7, -1)              \
  F(INT32, 8, field8)

class LocCellTowerProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocCellTowerProto, LOC_CELL_TOWER_PROTO_FIELDS)
};

// The serving network: its radio type value and operator.
#define LOC_NETWORK_PROTO_FIELDS(F) \
  F(INT32, 1, radio_type, 3)        \
  F(STRING, 2, operator_name)       \
  F(STRING, 3, field3)              \
  F(INT32, 4, field4)               \
  F(INT32, 5, field5)

class LocNetworkProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocNetworkProto, LOC_NETWORK_PROTO_FIELDS)
};

#define LOC_CLIENT_DETAIL_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                    \
  F(STRING, 2, field2)                    \
  F(INT32, 3, field3, 1)

class LocClientDetailProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocClientDetailProto, LOC_CLIENT_DETAIL_PROTO_FIELDS)
};

#define LOC_STRING_PAIR_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                  \
  F(STRING, 2, field2)

class LocStringPairProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocStringPairProto, LOC_STRING_PAIR_PROTO_FIELDS)
};

#define LOC_SERVER_INFO_PROTO_FIELDS(F) \
  F(STRING, 1, field1)                  \
  F(STRING, 2, field2)                  \
  F(INT32, 3, field3)                   \
  F(INT32, 4, field4)                   \
  F(STRING, 5, field5)                  \
  F(INT32, 6, field6)

class LocServerInfoProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocServerInfoProto, LOC_SERVER_INFO_PROTO_FIELDS)
};

// Field 3 returns the state text of the last reply; 5 goes with position
// look-ups only; 6 when cell data is available.
#define LOC_CLIENT_INFO_PROTO_FIELDS(F)         \
  F(STRING, 1, version)                         \
  F(STRING, 2, platform)                        \
  F(STRING, 3, location_state)                  \
  F(STRING, 4, distribution_channel)            \
  F(STRING, 5, ui_language)                     \
  F(MESSAGE, 6, network, LocNetworkProto)       \
  F(MESSAGE, 7, detail, LocClientDetailProto)   \
  F(STRING, 8, field8)                          \
  F(STRING, 9, field9)

class LocClientInfoProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocClientInfoProto, LOC_CLIENT_INFO_PROTO_FIELDS)
};

// Field 1 is the hardware address as "00-1a-2b-3c-4d-5e".
#define LOC_WIFI_ACCESS_POINT_PROTO_FIELDS(F) \
  F(STRING, 1, mac_address)                   \
  F(STRING, 2, ssid)                          \
  F(INT32, 3, field3)                         \
  F(INT32, 4, signal_strength)                \
  F(INT32, 5, field5)

class LocWifiAccessPointProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocWifiAccessPointProto, LOC_WIFI_ACCESS_POINT_PROTO_FIELDS)
};

#define LOC_WIFI_SCAN_PROTO_FIELDS(F)                                \
  F(INT64, 1, time_ms)                                               \
  F(REPEATED_MESSAGE, 2, access_points, LocWifiAccessPointProto)     \
  F(INT32, 3, field3)

class LocWifiScanProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocWifiScanProto, LOC_WIFI_SCAN_PROTO_FIELDS)

 public:
  // A new access point at the end.
  LocWifiAccessPointProto* AddAccessPoint() { return access_points.Add(); }
};

#define LOC_CELL_SCAN_PROTO_FIELDS(F)                  \
  F(MESSAGE, 1, serving_tower, LocCellTowerProto)      \
  F(INT64, 2, time_ms)                                 \
  F(REPEATED_MESSAGE, 3, field3, LocCellTowerProto)    \
  F(REPEATED_MESSAGE, 4, field4, LocCellTowerProto)    \
  F(INT32, 5, field5)

class LocCellScanProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocCellScanProto, LOC_CELL_SCAN_PROTO_FIELDS)
};

#define LOC_TYPE_FILTER_PROTO_FIELDS(F)    \
  F(REPEATED_INT32, 1, feature_types)      \
  F(REPEATED_INT32, 2, field2)

class LocTypeFilterProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocTypeFilterProto, LOC_TYPE_FILTER_PROTO_FIELDS)
};

#define LOC_LOOKUP_OPTIONS_PROTO_FIELDS(F)             \
  F(SFIXED32, 1, field1, 1)                            \
  F(BOOL, 2, field2)                                   \
  F(MESSAGE, 3, field3, LocLatLngRectProto)            \
  F(INT32, 4, field4)                                  \
  F(MESSAGE, 5, type_filter, LocTypeFilterProto)

class LocLookupOptionsProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocLookupOptionsProto, LOC_LOOKUP_OPTIONS_PROTO_FIELDS)
};

#define LOC_LABEL_PROTO_FIELDS(F) \
  F(STRING, 1, text)              \
  F(INT32, 2, kind)               \
  F(STRING, 3, field3)

class LocLabelProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocLabelProto, LOC_LABEL_PROTO_FIELDS)
};

#define LOC_LABEL_LIST_PROTO_FIELDS(F)                 \
  F(REPEATED_STRING, 1, field1)                        \
  F(REPEATED_MESSAGE, 2, labels, LocLabelProto)

class LocLabelListProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocLabelListProto, LOC_LABEL_LIST_PROTO_FIELDS)
};

// A place around a position: its name, its kind (the values the type filter
// asks for), further names and its extent.
#define LOC_FEATURE_PROTO_FIELDS(F)                    \
  F(STRING, 1, name)                                   \
  F(INT32, 2, kind)                                    \
  F(MESSAGE, 3, label_list, LocLabelListProto)         \
  F(MESSAGE, 4, extent, LocLatLngRectProto)            \
  F(MESSAGE, 5, field5, LocLatLngProto)                \
  F(STRING, 6, field6)

class LocFeatureProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocFeatureProto, LOC_FEATURE_PROTO_FIELDS)
};

// In a request only field 1 (the position to look up) is set.
#define LOC_POSITION_PROTO_FIELDS(F)                   \
  F(MESSAGE, 1, lat_lng, LocLatLngProto)               \
  F(STRING, 2, field2)                                 \
  F(INT32, 3, field3)                                  \
  F(INT32, 4, field4)                                  \
  F(REPEATED_MESSAGE, 5, features, LocFeatureProto)    \
  F(INT64, 6, field6)                                  \
  F(BOOL, 7, field7)                                   \
  F(INT32, 8, field8)                                  \
  F(STRING, 9, field9)                                 \
  F(INT32, 10, field10)                                \
  F(INT32, 11, field11)                                \
  F(INT32, 12, field12)                                \
  F(INT32, 13, field13)                                \
  F(MESSAGE, 14, cell_id, LocCellIdProto)              \
  F(STRING, 15, field15)

class LocPositionProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocPositionProto, LOC_POSITION_PROTO_FIELDS)
};

#define LOC_OBSERVATION_PROTO_FIELDS(F)                    \
  F(MESSAGE, 1, position, LocPositionProto)                \
  F(MESSAGE, 2, tower, LocCellTowerProto)                  \
  F(MESSAGE, 3, access_point, LocWifiAccessPointProto)

class LocObservationProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocObservationProto, LOC_OBSERVATION_PROTO_FIELDS)
};

#define LOC_OBSERVATION_LIST_PROTO_FIELDS(F)                   \
  F(INT32, 1, field1)                                          \
  F(BOOL, 2, field2, true)                                     \
  F(REPEATED_MESSAGE, 3, observations, LocObservationProto)    \
  F(BOOL, 4, field4)

class LocObservationListProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocObservationListProto, LOC_OBSERVATION_LIST_PROTO_FIELDS)
};

#define LOC_QUERY_PROTO_FIELDS(F)                          \
  F(MESSAGE, 1, cell_scan, LocCellScanProto)               \
  F(MESSAGE, 2, wifi_scan, LocWifiScanProto)               \
  F(MESSAGE, 3, position, LocPositionProto)                \
  F(MESSAGE, 4, lookup_options, LocLookupOptionsProto)     \
  F(MESSAGE, 99, observations, LocObservationListProto)

class LocQueryProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocQueryProto, LOC_QUERY_PROTO_FIELDS)
};

#define LOC_REQUEST_PROTO_FIELDS(F)                            \
  F(MESSAGE, 1, client_info, LocClientInfoProto)               \
  F(REPEATED_MESSAGE, 2, server_infos, LocServerInfoProto)     \
  F(MESSAGE, 3, string_pair, LocStringPairProto)               \
  F(REPEATED_MESSAGE, 4, queries, LocQueryProto)

class LocRequestProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocRequestProto, LOC_REQUEST_PROTO_FIELDS)

 public:
  // A new query at the end (one per request).
  LocQueryProto* AddQuery() { return queries.Add(); }
};

#define LOC_REPLY_ITEM_PROTO_FIELDS(F)                             \
  F(INT32, 1, field1)                                              \
  F(MESSAGE, 2, position, LocPositionProto)                        \
  F(REPEATED_MESSAGE, 3, observations, LocObservationProto)

class LocReplyItemProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocReplyItemProto, LOC_REPLY_ITEM_PROTO_FIELDS)
};

// Field 3 is the location state text, kept by the client and returned in
// its next requests.
#define LOC_QUERY_REPLY_PROTO_FIELDS(F)                    \
  F(INT32, 1, field1)                                      \
  F(REPEATED_MESSAGE, 2, items, LocReplyItemProto)         \
  F(STRING, 3, location_state)

class LocQueryReplyProto : public ProtoMessage {
  PROTO_MESSAGE_BODY(LocQueryReplyProto, LOC_QUERY_REPLY_PROTO_FIELDS)
};

// Degrees as a fixed32 field holds them: times 10^7, cut to an integer.
int32_t LocDegreesToE7(double degrees);
double LocE7ToDegrees(int32_t value);
// A hardware address (first byte most significant in the low 48 bits) as six
// two-digit lower-case hexadecimal bytes joined by "-".
GString LocMacAddressText(uint64_t bssid);
