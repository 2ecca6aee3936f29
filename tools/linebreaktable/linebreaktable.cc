// Build-time generator of the line-break class table: reads the Unicode
// line-break property file (LineBreak.txt of Debian's unicode-data) and
// writes a header with the packed table of the Basic Multilingual Plane.
//
//   ombrix_linebreaktable <LineBreak.txt> <out.h>
//
// The table knows 36 classes (linebreakpacking.h). Classes that newer Unicode
// versions split off one of those map back to the one they came from:
//   CP (closing parenthesis)     -> CL
//   HL (Hebrew letter)           -> AL
//   CJ (small kana)              -> NS
//   RI (regional indicator)      -> AL
//   ZWJ (zero width joiner)      -> CM
//   EB (emoji base)              -> ID
//   EM (emoji modifier)          -> CM
// Any other class the file names fails the generation, and so the build.
//
// Code points the file does not list take its defaults: ID in the CJK
// ideograph blocks 3400..4DBF, 4E00..9FFF and F900..FAFF and PR in the
// currency symbols 20A0..20CF (as its header states), else the class of its
// "@missing" line. The rows that the line-breaking rules were written
// against are checked; a file that does not give them fails the build.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/i18n/internal/linebreaklistedrows.h"
#include "common/i18n/internal/linebreakpacking.h"

namespace {

constexpr int kPlaneSize = 0x10000;

struct Folding {
  const char* from;
  LineBreakClass to;
};
const Folding kFoldings[] = {
    {"CP", kLbCL}, {"HL", kLbAL}, {"CJ", kLbNS}, {"RI", kLbAL}, {"ZWJ", kLbCM}, {"EB", kLbID}, {"EM", kLbCM},
};

struct BlockDefault {
  int first;
  int last;
  LineBreakClass value;
};
const BlockDefault kBlockDefaults[] = {
    {0x3400, 0x4DBF, kLbID}, {0x4E00, 0x9FFF, kLbID}, {0xF900, 0xFAFF, kLbID}, {0x20A0, 0x20CF, kLbPR}};

int Fail(const std::string& message) {
  std::fprintf(stderr, "ombrix_linebreaktable: %s\n", message.c_str());
  return 1;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The table's class of a class name of the file; false for a name it does
// not know.
bool ClassOfName(const std::string& name, LineBreakClass* value) {
  for (int c = 0; c < kLineBreakClassCount; ++c) {
    if (name == kLineBreakClassNames[c]) {
      *value = static_cast<LineBreakClass>(c);
      return true;
    }
  }
  for (const Folding& f : kFoldings) {
    if (name == f.from) {
      *value = f.to;
      return true;
    }
  }
  return false;
}

// "0041" or "0041..005A".
bool ParseRange(const std::string& text, int* first, int* last) {
  std::string trimmed = Trim(text);
  size_t dots = trimmed.find("..");
  char* end = nullptr;
  std::string a = dots == std::string::npos ? trimmed : trimmed.substr(0, dots);
  std::string b = dots == std::string::npos ? trimmed : trimmed.substr(dots + 2);
  if (a.empty() || b.empty()) return false;
  long x = std::strtol(a.c_str(), &end, 16);
  if (*end != '\0') return false;
  long y = std::strtol(b.c_str(), &end, 16);
  if (*end != '\0' || x < 0 || y < x || y > 0x10FFFF) return false;
  *first = static_cast<int>(x);
  *last = static_cast<int>(y);
  return true;
}

// Fills classes (one per BMP code point) from the file; an empty answer on
// success, else what is wrong.
std::string ReadClasses(std::istream& in, std::vector<uint8_t>* classes) {
  std::vector<bool> listed(kPlaneSize, false);
  std::string missing;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string missing_mark = "# @missing:";
    if (line.compare(0, missing_mark.size(), missing_mark) == 0) {
      size_t semicolon = line.find(';');
      if (semicolon == std::string::npos) return "line " + std::to_string(number) + ": no class";
      missing = Trim(line.substr(semicolon + 1));
      continue;
    }
    std::string data = Trim(line.substr(0, line.find('#')));
    if (data.empty()) continue;
    size_t semicolon = data.find(';');
    int first = 0;
    int last = 0;
    LineBreakClass value = kLbXX;
    if (semicolon == std::string::npos || !ParseRange(data.substr(0, semicolon), &first, &last)) {
      return "line " + std::to_string(number) + ": not a range and a class";
    }
    std::string name = Trim(data.substr(semicolon + 1));
    if (!ClassOfName(name, &value)) return "line " + std::to_string(number) + ": unknown class " + name;
    for (int c = first; c <= last && c < kPlaneSize; ++c) {
      (*classes)[static_cast<size_t>(c)] = value;
      listed[static_cast<size_t>(c)] = true;
    }
  }
  LineBreakClass fallback = kLbXX;
  if (missing.empty() || !ClassOfName(missing, &fallback)) return "no known class on an @missing line";
  for (int c = 0; c < kPlaneSize; ++c) {
    if (listed[static_cast<size_t>(c)]) continue;
    LineBreakClass value = fallback;
    for (const BlockDefault& d : kBlockDefaults) {
      if (c >= d.first && c <= d.last) value = d.value;
    }
    (*classes)[static_cast<size_t>(c)] = value;
  }
  return "";
}

// The rows up to U+005D are every range there is up to U+005D.
constexpr int kAllRowsUpTo = 0x005D;

std::string CheckLineBreakListedRows(const std::vector<uint8_t>& classes) {
  for (int c = 1; c <= kAllRowsUpTo; ++c) {
    bool listed = false;
    for (const LineBreakListedRow& row : kLineBreakListedRows) listed = listed || row.start == c;
    if (!listed && classes[static_cast<size_t>(c)] != classes[static_cast<size_t>(c) - 1]) {
      char text[64];
      std::snprintf(text, sizeof text, "U+%04X starts a range that the rules do not know", c);
      return text;
    }
  }
  for (const LineBreakListedRow& row : kLineBreakListedRows) {
    size_t at = static_cast<size_t>(row.start);
    bool starts_here = at == 0 || classes[at - 1] != classes[at];
    if (classes[at] != row.value || !starts_here) {
      char text[96];
      std::snprintf(text, sizeof text, "U+%04X: want a range of %s there, the file gives %s%s", row.start,
                    kLineBreakClassNames[row.value], kLineBreakClassNames[classes[at]],
                    starts_here ? "" : " continued from before");
      return text;
    }
  }
  return "";
}

std::string Header(const std::vector<uint8_t>& packed, int count, const std::string& source) {
  std::ostringstream out;
  out << "// Generated by ombrix_linebreaktable from " << source << "; do not edit.\n"
      << "#pragma once\n\n#include <cstdint>\n\n"
      << "constexpr int kLineBreakRangeCount = " << count << ";\n"
      << "constexpr int kPackedLineBreakTableSize = " << packed.size() << ";\n"
      << "constexpr uint8_t kPackedLineBreakTable[kPackedLineBreakTableSize] = {";
  for (size_t i = 0; i < packed.size(); ++i) {
    out << (i % 16 == 0 ? "\n   " : "") << " 0x" << "0123456789ABCDEF"[packed[i] >> 4]
        << "0123456789ABCDEF"[packed[i] & 15] << ",";
  }
  out << "\n};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: ombrix_linebreaktable <LineBreak.txt> <out.h>");
  std::ifstream in(argv[1]);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  std::vector<uint8_t> classes(kPlaneSize, kLbXX);
  std::string problem = ReadClasses(in, &classes);
  if (problem.empty()) problem = CheckLineBreakListedRows(classes);
  if (!problem.empty()) return Fail(std::string(argv[1]) + ": " + problem);

  std::vector<uint16_t> starts;
  std::vector<uint8_t> range_classes;
  for (int c = 0; c < kPlaneSize; ++c) {
    if (c == 0 || classes[static_cast<size_t>(c)] != classes[static_cast<size_t>(c) - 1]) {
      starts.push_back(static_cast<uint16_t>(c));
      range_classes.push_back(classes[static_cast<size_t>(c)]);
    }
  }
  int count = static_cast<int>(starts.size());
  std::vector<uint8_t> packed(static_cast<size_t>(count) * 4);
  int size = PackLineBreakRanges(starts.data(), range_classes.data(), count, packed.data(),
                                 static_cast<int>(packed.size()));
  if (size < 0) return Fail("the ranges do not pack");
  packed.resize(static_cast<size_t>(size));

  // What the program will unpack must be what was read.
  std::vector<uint16_t> check_starts(static_cast<size_t>(count));
  std::vector<uint8_t> check_classes(static_cast<size_t>(count));
  if (UnpackLineBreakRanges(packed.data(), size, check_starts.data(), check_classes.data(), count) != count ||
      check_starts != starts || check_classes != range_classes) {
    return Fail("the packed table does not unpack to the ranges");
  }

  std::string source = argv[1];
  std::string header = Header(packed, count, source.substr(source.find_last_of('/') + 1));
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << header;
  out.close();
  if (!out) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
