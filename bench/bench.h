// A small benchmark harness: runs a body for a while and prints its cost per
// iteration. Benchmarks are programs under bench/, run by scripts/bench.sh.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace bench {

// Runs body(iteration) repeatedly, doubling the batch until it takes at least
// min_seconds, and prints "<name>: <ns> ns/op (<ops> ops)".
inline double Run(const std::string& name, const std::function<void(long)>& body,
                  double min_seconds = 0.5) {
  using Clock = std::chrono::steady_clock;
  long batch = 1;
  for (;;) {
    auto start = Clock::now();
    for (long i = 0; i < batch; ++i) body(i);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds >= min_seconds || batch >= (1L << 40)) {
      double ns = seconds * 1e9 / static_cast<double>(batch);
      std::printf("%s: %.1f ns/op (%ld ops)\n", name.c_str(), ns, batch);
      return ns;
    }
    batch *= 2;
  }
}

}  // namespace bench
