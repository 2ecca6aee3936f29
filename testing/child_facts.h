// Runs a test body in a forked child that notes facts, for objects whose
// end marks the process (the services container's shutdown).
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/child_process.h"

typedef std::vector<std::string> Facts;

// Runs body in a child and answers the facts it noted, in order; a child
// that does not end normally notes "child failed".
inline Facts InChild(const std::function<void(Facts*)>& body) {
  static const char kFactPrefix[] = "fact: ";
  ChildResult child = RunInChild([&body] {
    Facts facts;
    body(&facts);
    std::string text;
    for (const std::string& fact : facts) text += kFactPrefix + fact + "\n";
    std::fputs(text.c_str(), stderr);
  });
  Facts facts;
  std::istringstream lines(child.stderr_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, sizeof kFactPrefix - 1, kFactPrefix) == 0) facts.push_back(line.substr(sizeof kFactPrefix - 1));
  }
  if (!child.exited || child.exit_code != 0) facts.push_back("child failed");
  return facts;
}
