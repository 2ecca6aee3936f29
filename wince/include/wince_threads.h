// Threads, events, waits, critical sections and handle closing.
// Sleep and the time-outs of the waits count device time: while the device
// clock runs free that is real time; while a test holds it frozen a timed
// wait ends only when the test moves the clock past its due time.
#pragma once

#include "wince_types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Thread priorities of the device: 0 is the highest, 7 the lowest.
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// Opaque to its users; room for a recursive host mutex.
typedef struct _CRITICAL_SECTION {
  alignas(8) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

extern "C" {
// A real host thread. Creation flags are not supported (any non-zero value is
// refused with ERROR_INVALID_PARAMETER); the stack size is left to the host.
// The handle is signalled when the thread ends.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES security, DWORD stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD thread_id);
DWORD GetCurrentThreadId();
// The priority is kept with the thread and reported back; the host scheduler
// is not changed (an unprivileged host process cannot raise a thread).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Unnamed events only: a name is refused with ERROR_NOT_SUPPORTED.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Wait-any only, as on the device: wait_all TRUE fails with
// ERROR_INVALID_PARAMETER. Of several signalled objects the first in the
// array is taken.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);
void Sleep(DWORD milliseconds);

// Recursive, as on the device.
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// Closes any handle of the platform: thread and event handles here, the
// handles of other modules through their registered closers.
BOOL CloseHandle(HANDLE handle);
}
