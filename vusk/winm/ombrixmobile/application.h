// Application: the program object a start mode creates, initialises, runs
// and deletes.
#pragma once

#include "common/base/public/gstring.h"

class Application {
 public:
  virtual ~Application();
  // Creates the program's objects from the command line; false when the
  // program cannot run.
  virtual bool Init(const GString& command_line) = 0;
  // The message loop; answers the exit code.
  virtual int Run() = 0;
};
