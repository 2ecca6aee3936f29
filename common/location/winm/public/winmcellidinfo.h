// The serving cell through the radio interface library: a reader thread that
// queries the radio, keeps the latest CellInfo and tells a waiting callback
// on the UI thread when the cell changes; and the cell source of the
// services over it.
#pragma once

#include <cstdint>

#include "common/concurrent/winm/public/thread.h"
#include "common/concurrent/winm/public/winmmainthreadrunner.h"
#include "common/concurrent/winm/public/winmthreadimpl.h"
#include "common/location/public/cellinfo.h"
#include "ril.h"
#include "windows.h"

class CellListener;
class Mutex;
class WinmClock;

// Hears the next change of the serving cell, on the UI thread.
class CellListenerCallback {
 public:
  virtual ~CellListenerCallback();
  virtual void OnCellChanged(CellListener* listener) = 0;
};

class CellListener {
 public:
  virtual ~CellListener();
  // Fatal when a callback is pending; it is called once, then forgotten.
  virtual void Request(CellListenerCallback* callback) = 0;
  // Fatal when none is pending.
  virtual void Cancel() = 0;
};

class WinmCellIdInfo : public Runnable, public CellListener, public MainThreadTask {
 public:
  // Fatal while another reader lives. Starts the reader thread.
  WinmCellIdInfo(WinmMainThreadRunner* runner, HMODULE ril, bool device_specific, int64_t interval_ms);
  // UI thread: stops and joins the thread; a later reader may then start.
  ~WinmCellIdInfo() override;
  WinmCellIdInfo(const WinmCellIdInfo&) = delete;
  WinmCellIdInfo& operator=(const WinmCellIdInfo&) = delete;

  void Run(int32_t argument) override;
  void Request(CellListenerCallback* callback) override;
  void Cancel() override;
  void Run() override;
  void AfterRun() override {}

  // Under the result lock.
  void CopyLatest(CellInfo* info);

 private:
  struct PendingCommand {
    HRESULT id = 0;
    int64_t issued_ms = 0;
  };

  static void OnResult(DWORD code, HRESULT command_id, const void* data, DWORD size, DWORD_PTR user_data);
  static void OnNotify(DWORD code, const void* data, DWORD size, DWORD_PTR user_data);
  static bool IsLive(DWORD_PTR user_data);

  bool BindEntries();
  void IssueQueries();
  // Under the result lock: sends when none of its kind is pending, or the
  // pending one was issued more than 60 s before now.
  template <typename Send>
  void IssueOne(PendingCommand* pending, const char* name, int64_t now_ms, Send send);
  void HandleResult(HRESULT command_id, const uint8_t* data, size_t size);

  WinmMainThreadRunner* runner_;
  WinmThreadImpl thread_;
  Mutex* result_lock_;
  WinmClock* clock_ = nullptr;  // the reader thread's, while it runs
  HMODULE ril_;
  bool device_specific_;
  int64_t interval_ms_;
  HANDLE stop_;
  HANDLE refresh_;
  HANDLE notification_;
  CellInfo latest_;
  BYTE device_specific_command_[8];
  HRIL radio_ = nullptr;
  PendingCommand ril_get_cell_tower_info_command_id_;
  PendingCommand ril_dev_specific_command_id_;
  PendingCommand ril_get_signal_quality_command_id_;
  PendingCommand ril_get_current_system_type_command_id_;
  PendingCommand ril_get_current_operator_command_id_;
  CellListenerCallback* pending_callback_ = nullptr;

  RilInitializeFunction initialize_ = nullptr;
  RilDeinitializeFunction deinitialize_ = nullptr;
  RilQueryFunction get_cell_tower_info_ = nullptr;
  RilQueryFunction get_signal_quality_ = nullptr;
  RilQueryFunction get_current_system_type_ = nullptr;
  RilGetCurrentOperatorFunction get_current_operator_ = nullptr;
  RilDevSpecificFunction dev_specific_ = nullptr;
};

// The cell source handed to the services.
class CellIdProvider {
 public:
  // Loads "ril"; without it the provider never has a reader.
  CellIdProvider(WinmMainThreadRunner* runner, bool device_specific, int64_t interval_ms);
  virtual ~CellIdProvider();
  CellIdProvider(const CellIdProvider&) = delete;
  CellIdProvider& operator=(const CellIdProvider&) = delete;

  // False deletes the reader; true keeps a running one and never starts one.
  virtual void SetActive(bool active);
  // Fatal for null; status kCellInfoUnavailable without a reader.
  virtual void GetInfo(CellInfo* info);
  // The reader's listener, else one that does nothing.
  virtual CellListener* GetListener();

  // Fatal without "ril" or runner; starts the reader unless one runs.
  void EnsureStarted();
  bool has_radio() const { return ril_ != nullptr; }

 private:
  class NullListener : public CellListener {
   public:
    void Request(CellListenerCallback*) override {}
    void Cancel() override {}
  };

  WinmMainThreadRunner* runner_;
  bool device_specific_;
  int64_t interval_ms_;
  HMODULE ril_;
  WinmCellIdInfo* reader_ = nullptr;
  NullListener null_listener_;
};
