// Runs a piece of code in a forked child, to observe paths that end the
// process (fatal assertions, exit codes).
#pragma once

#include <functional>
#include <string>

struct ChildResult {
  bool exited = false;  // ended through exit, not a signal
  int exit_code = -1;
  int signal = 0;
  std::string stderr_text;
};

// The child runs body and exits with 0 when it returns. Its stderr is
// captured; stdout goes to /dev/null.
ChildResult RunInChild(const std::function<void()>& body);
