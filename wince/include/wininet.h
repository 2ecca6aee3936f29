// The internet library "wininet": blocking HTTP and HTTPS requests over
// internet handles. Bound at run time (LoadLibraryW + GetProcAddress); not
// included by windows.h.
//
// Host names resolve only through the device profile, one line per name (in
// lower case):
//   host.<name> = 127.0.0.1:8123     (a loopback IPv4 address and a port)
//   host.<name> = 127.0.0.1          (the address only: the URL's port stands)
// A literal loopback address in a URL needs no line. Any other name fails
// with ERROR_INTERNET_NAME_NOT_RESOLVED, and a target outside the loopback
// network with ERROR_INTERNET_CANNOT_CONNECT: nothing else is ever contacted.
// The same table resolves a proxy's name ("name:port" or "http://name:port").
#pragma once

#include "wince_types.h"

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;

// InternetOpenW access types.
#define INTERNET_OPEN_TYPE_DIRECT 1
#define INTERNET_OPEN_TYPE_PROXY 3

#define INTERNET_SERVICE_HTTP 3
#define INTERNET_INVALID_PORT_NUMBER 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443

// Request flags.
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000
#define INTERNET_FLAG_KEEP_CONNECTION 0x00400000
#define INTERNET_FLAG_SECURE 0x00800000
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000

// InternetSetOptionW options (a DWORD of milliseconds). Set on a handle, they
// apply to it and to the handles opened below it; set without a handle, to
// the whole process.
#define INTERNET_OPTION_DATA_SEND_TIMEOUT 7
#define INTERNET_OPTION_DATA_RECEIVE_TIMEOUT 8

// HttpQueryInfoW queries.
#define HTTP_QUERY_CONTENT_TYPE 1
#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_RAW_HEADERS_CRLF 22
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_FLAG_NUMBER 0x20000000

// URL_COMPONENTSW schemes.
typedef enum {
  INTERNET_SCHEME_UNKNOWN = -1,
  INTERNET_SCHEME_HTTP = 3,
  INTERNET_SCHEME_HTTPS = 4,
} INTERNET_SCHEME;

// Errors kept in GetLastError.
#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INVALID_OPTION 12009L
#define ERROR_INTERNET_BAD_OPTION_LENGTH 12010L
#define ERROR_INTERNET_OPERATION_CANCELLED 12017L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_INCORRECT_HANDLE_STATE 12019L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR 12040L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_HTTP_INVALID_HEADER 12153L
#define ERROR_HTTP_INVALID_QUERY_REQUEST 12154L
#define ERROR_HTTP_REDIRECT_FAILED 12156L
#define ERROR_INTERNET_SECURITY_CHANNEL_ERROR 12157L
#ifndef ERROR_INTERNAL_ERROR
#define ERROR_INTERNAL_ERROR 1359L
#endif

// On the 32-bit device this structure is 60 bytes; dwStructSize must be
// sizeof(URL_COMPONENTSW). A component is returned when its length is not 0:
// as a pointer into the URL when its pointer is null, else copied into the
// caller's buffer (length in characters, room for the NUL included). Without
// the extra-info component the path keeps the query and fragment.
typedef struct {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
} URL_COMPONENTSW, *LPURL_COMPONENTSW;

extern "C" {
// A session handle; no network yet. proxy names the proxy for
// INTERNET_OPEN_TYPE_PROXY.
HINTERNET InternetOpenW(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags);
// A handle for one server below a session (nothing is contacted yet).
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
// A request below a server handle; verb null means "GET".
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR object, LPCWSTR version, LPCWSTR referrer,
                           LPCWSTR* accept_types, DWORD flags, DWORD_PTR context);
// Sends the request and blocks until the response headers arrived (any
// status). headers_length (-1 for a NUL-terminated text) counts characters.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                      DWORD optional_length);
// A GET of an http or https address, blocking until its headers arrived.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headers_length, DWORD flags,
                           DWORD_PTR context);
// Blocks until `to_read` bytes of the body are there or the body ended; TRUE
// with 0 bytes read at its end. Bytes that arrived before a failure are
// returned first; the failure comes with the next call.
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD to_read, LPDWORD read);
// Texts are UTF-16: a too small buffer fails with ERROR_INSUFFICIENT_BUFFER
// and *length set to the bytes needed (NUL included); on success *length is
// the bytes written (NUL excluded). With HTTP_QUERY_FLAG_NUMBER the buffer
// receives a DWORD; a value that is not decimal digits fails with
// ERROR_HTTP_INVALID_HEADER, one beyond 32 bits with
// ERROR_HTTP_INVALID_QUERY_REQUEST (never cut short).
BOOL HttpQueryInfoW(HINTERNET request, DWORD info_level, LPVOID buffer, LPDWORD length, LPDWORD index);
BOOL InternetCrackUrlW(LPCWSTR url, DWORD url_length, DWORD flags, LPURL_COMPONENTSW components);
BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
// Closes a handle; a blocking call on it or on any handle below it, on any
// thread, returns at once with ERROR_INTERNET_OPERATION_CANCELLED. The
// handles below stay valid for their own close, but no new handle is made
// below a closed one: that fails with ERROR_INTERNET_OPERATION_CANCELLED.
BOOL InternetCloseHandle(HINTERNET handle);
}
