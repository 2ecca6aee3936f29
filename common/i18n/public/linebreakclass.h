// The Unicode line-break classes (UAX #14) that the class table and the pair
// rules know, numbered as the table stores them. Plain C++ only: the
// build-time table generator includes it too.
#pragma once

#include <cstdint>

enum LineBreakClass : uint8_t {
  kLbCM = 0, kLbBA, kLbLF, kLbBK, kLbCR, kLbSP, kLbEX, kLbQU, kLbAL, kLbPR, kLbPO, kLbOP,
  kLbCL, kLbIS, kLbHY, kLbSY, kLbNU, kLbNL, kLbGL, kLbAI, kLbBB, kLbSA, kLbJL, kLbJV,
  kLbJT, kLbNS, kLbZW, kLbB2, kLbIN, kLbWJ, kLbID, kLbH2, kLbH3, kLbSG, kLbXX, kLbCB,
  kLineBreakClassCount
};

// The two-letter name of a class ("CM"), indexed by its number.
extern const char* const kLineBreakClassNames[kLineBreakClassCount];
