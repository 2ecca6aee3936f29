// The part of the screen the pop-up UI may use: the screen between the menu
// bars, or the visible desktop beside the soft input panel while it is up.
// Kept apart from the layout files, which the setup library compiles in
// without the widgets this needs.
#pragma once

#include "common/base/public/gvector.h"
#include "windows.h"

class WorkAreaListener {
 public:
  virtual void OnWorkAreaChanged(const RECT& rect) = 0;
  virtual ~WorkAreaListener() {}
};

class WorkAreaWatcher {
 public:
  // Empty until the first Recompute.
  WorkAreaWatcher() = default;
  virtual ~WorkAreaWatcher() {}
  WorkAreaWatcher(const WorkAreaWatcher&) = delete;
  WorkAreaWatcher& operator=(const WorkAreaWatcher&) = delete;

  // Asks the device again (the UI calls it when the input panel or the
  // screen settings change); a changed rect is stored and every listener, in
  // the order of registration, is told.
  virtual void Recompute();
  virtual bool IsInputPanelOn() const { return input_panel_on_; }
  virtual RECT GetRect() const { return rect_; }
  // Listeners are not owned.
  virtual void AddListener(WorkAreaListener* listener);
  // Removes the first entry of the listener; nothing when it is not there.
  virtual void RemoveListener(WorkAreaListener* listener);

 private:
  GVector<WorkAreaListener*> listeners_;
  bool input_panel_on_ = false;
  RECT rect_{};
};
