// Instructions per operation, counted by callgrind: the benchmark program runs
// itself under valgrind twice, once doing the measured body N times and once
// 2N times, and the difference of the two totals divided by N is the cost of
// one operation in steady state (start-up and set-up cancel out).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace bench {

// Set in the environment of the measuring runs: "<name>\t<operations>".
constexpr const char* kMeasureVariable = "OMBRIX_BENCH_MEASURE";

inline bool HaveValgrind() { return std::system("valgrind --version >/dev/null 2>&1") == 0; }

// In a measuring run: performs body the given number of times when name is
// the one measured, then ends the program; any other name does nothing.
// Outside a measuring run: false.
inline bool MeasuringRun(const std::string& name, const std::function<void(long)>& body) {
  const char* measure = std::getenv(kMeasureVariable);
  if (measure == nullptr) return false;
  std::string spec(measure);
  size_t tab = spec.find('\t');
  if (spec.substr(0, tab) != name) return true;
  long operations = std::atol(spec.c_str() + tab + 1);
  for (long i = 0; i < operations; ++i) body(i);
  std::fflush(stdout);
  std::_Exit(0);
}

// The instruction total of one run of this program under callgrind doing
// name's body operations times; -1 when the run fails.
inline long long CallgrindTotal(const std::string& name, long operations) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return -1;
  self[length] = '\0';
  char out[] = "/tmp/ombrix_callgrind_XXXXXX";
  int fd = mkstemp(out);
  if (fd < 0) return -1;
  close(fd);
  std::string measure = name + "\t" + std::to_string(operations);
  setenv(kMeasureVariable, measure.c_str(), 1);
  std::string command = std::string("valgrind --tool=callgrind --callgrind-out-file=") + out + " '" + self +
                        "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  unsetenv(kMeasureVariable);
  long long total = -1;
  std::ifstream file(out);
  std::string line;
  while (status == 0 && std::getline(file, line)) {
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) {
      std::istringstream(line.substr(line.find(':') + 1)) >> total;
    }
  }
  std::remove(out);
  return total;
}

// Instructions of one operation of body (see the top of this file), or -1
// when valgrind is missing or a run failed.
inline double InstructionsPerOp(const std::string& name, long operations = 200) {
  if (!HaveValgrind()) return -1;
  long long once = CallgrindTotal(name, operations);
  long long twice = CallgrindTotal(name, 2 * operations);
  if (once < 0 || twice < 0) return -1;
  return static_cast<double>(twice - once) / static_cast<double>(operations);
}

// Prints the instructions of one operation of body, or that they could not
// be counted.
inline void ReportInstructions(const std::string& name, long operations = 200) {
  double instructions = InstructionsPerOp(name, operations);
  if (instructions > 0) {
    std::printf("%s: %.0f instructions/op\n", name.c_str(), instructions);
  } else {
    std::printf("%s: instructions not counted (valgrind missing)\n", name.c_str());
  }
}

}  // namespace bench
