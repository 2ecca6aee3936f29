// The stand-in's own control surface (not part of the platform API): where the
// device lives, what its profile says, the fault table, and the device clock.
// Tests and the stand-in's modules use it; the system's code never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wince_types.h"

// ---- The device root -------------------------------------------------------
// A device is a folder named by the environment variable WINCE_ROOT. Every
// process of the device sees the same folder. The stand-in keeps its own state
// (registry hive, clock, window list, journals) in WinceStateDir(), a hidden
// folder below the root that no device path can name.

// The device root, absolute, without a trailing slash. Ends the process with
// a clear message when WINCE_ROOT is unset or not a folder.
const std::string& WinceDeviceRoot();
// <root>/.wince, created on first use.
const std::string& WinceStateDir();
// <root>/.wince/<name>.
std::string WinceStatePath(const std::string& name);
// Appends one line to the journal <root>/.wince/<journal>.log (created as
// needed); each line is written whole with O_APPEND, so processes interleave
// by line.
void WinceJournal(const std::string& journal, const std::string& line);
// The lines of a journal, oldest first (empty when none was written).
std::vector<std::string> WinceReadJournal(const std::string& journal);

// Forgets everything the stand-in cached about the device in this process
// (root, profile, fault table, open shared state), so that a test can point
// WINCE_ROOT at a fresh folder. Handles opened before stay as they were.
void WinceResetProcessState();

// ---- The device profile ----------------------------------------------------
// <root>/device.profile: lines "key = value"; '#' starts a comment line; keys
// are compared exactly. Missing file or key: the default, which describes a
// working touch-screen phone. Re-read when the file changes.
std::string WinceProfileString(const std::string& key, const std::string& fallback = "");
long long WinceProfileInt(const std::string& key, long long fallback);
bool WinceProfileBool(const std::string& key, bool fallback);
bool WinceProfileHas(const std::string& key);
// A comma-separated value, each item trimmed; empty items dropped.
std::vector<std::string> WinceProfileList(const std::string& key);
// Replaces the profile file (tests): text is written as the whole file.
void WinceWriteProfile(const std::string& text);

// ---- Faults on purpose -----------------------------------------------------
// Every platform call that can fail asks the fault table first. Arming a call
// makes its nth next call (1 = the very next) fail with the given error, once
// or from then on. Counting is per process. The profile arms faults with lines
// "fault.<Call> = <nth> <error> [once|always]" read when the table is first
// used in a process.
//
// Faults that are not failures: arming "WriteFile.short" with error value n
// makes that WriteFile write only n bytes (fewer than asked in any case),
// report that count and succeed. A full disk is the profile line
// "disk.free_bytes = 0" (see wince_files.h): every write that grows a file
// then fails with ERROR_DISK_FULL.
void WinceFaultArm(const char* call, int nth, DWORD error, bool persistent);
void WinceFaultClear(const char* call);
void WinceFaultClearAll();
// 0 when the call goes ahead; otherwise the error it must fail with (the call
// then sets GetLastError and fails the way the platform would).
DWORD WinceFaultHit(const char* call);
// How many times the call has asked so far in this process.
int WinceFaultCount(const char* call);

// ---- The device clock ------------------------------------------------------
// One clock per device, shared by all its processes. It runs with the host's
// clocks plus an offset, or stands frozen; tests advance it instead of
// sleeping. Profile keys, applied by the first process that uses the clock:
// "clock.frozen = 1" and "clock.utc_ms = <ms since 1970>".

// Monotonic device time in microseconds (base of GetTickCount and
// QueryPerformanceCounter).
int64_t WinceClockTickMicros();
// Wall-clock device time, UTC microseconds since 1970.
int64_t WinceClockUtcMicros();
// Moves both clocks forward by ms (negative values are refused).
void WinceClockAdvance(int64_t ms);
// Sets the wall clock; the monotonic clock is not affected.
void WinceClockSetUtc(int64_t utc_ms);
// Freezes (true) or releases (false) the clock at its current values.
void WinceClockFreeze(bool frozen);
// Raised by every change made through the three calls above, by any process.
uint64_t WinceClockGeneration();
// Called in this process after the clock was changed by this process (for
// example to wake waiting timers). Returns an id for removal.
int WinceClockAddListener(void (*callback)(void* context), void* context);
void WinceClockRemoveListener(int id);

// Sleep and the time-outs of WaitForSingleObject and WaitForMultipleObjects
// count device time. The device tick (as WinceClockTickMicros) at which the
// earliest timed wait of this process that is still ahead of the clock ends;
// -1 when there is none. A test that sees a wait here can move the clock,
// knowing the wait's due time is already fixed.
int64_t WinceClockNextWaitMicros();
// Moves the clock to that due time; false (and no move) when nothing waits.
bool WinceClockAdvanceToNextWait();

// ---- Threads ---------------------------------------------------------------
// Threads of this process started by CreateThread whose start routine has not
// returned yet (a test waits for this before its device goes away).
int WinceRunningThreads();
// ---- The screen ------------------------------------------------------------
// The device's screen is one image shared by its processes. Writes it as a
// PNG file (RGB, the screen's size) at a host path; false when the screen or
// the file cannot be had.
bool WinceWriteScreenPng(const std::string& host_path);
// A tap: WM_LBUTTONDOWN and WM_LBUTTONUP (client coordinates) posted to the
// deepest shown window at the screen point, in whichever process of the
// device it lies. False when no window is there.
bool WinceTapScreen(int x, int y);
// Typing: WM_KEYDOWN and WM_KEYUP of the virtual key, or WM_CHAR of each
// character of the text, posted in order to the window with the focus of
// the foreground window's thread (the foreground window itself when none
// has it), in whichever process of the device it lies. False when there is
// no foreground window.
bool WinceTypeKey(UINT key);
bool WinceTypeText(const char16_t* text);
