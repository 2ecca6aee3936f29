// The window classes a component registers, unregistered when it goes.
#pragma once

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "windows.h"

class WindowClassSet {
 public:
  // module: the resource module the classes are registered with.
  explicit WindowClassSet(HINSTANCE module);
  WindowClassSet(const WindowClassSet&) = delete;
  WindowClassSet& operator=(const WindowClassSet&) = delete;
  // Unregisters every class it registered.
  virtual ~WindowClassSet();

  // Registers name afresh (a class of that name is unregistered first) with
  // the default procedure; answers the atom, 0 on failure.
  ATOM Register(const GString& name);

 private:
  HINSTANCE module_;
  GVector<GString> names_;
};
