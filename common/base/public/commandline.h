// The command-line splitter of every start mode: switches "-name", each with
// an optional value given in double quotes.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

struct CommandLineSwitch {
  GString name;
  GString value;
};

// The parsed command line, in command-line order. The vector holds its
// switches and releases both strings of each when it goes.
template <>
class GVector<CommandLineSwitch> {
 public:
  GVector();
  GVector(GVector&& other) noexcept;
  GVector(const GVector&) = delete;
  GVector& operator=(const GVector&) = delete;
  ~GVector();

  void Append(const GString& name, const GString& value);
  int count() const { return raw_.count(); }
  bool IsEmpty() const { return raw_.count() == 0; }
  CommandLineSwitch& operator[](int index) const;
  CommandLineSwitch* begin() const { return static_cast<CommandLineSwitch*>(raw_.data()); }
  CommandLineSwitch* end() const { return static_cast<CommandLineSwitch*>(raw_.End()); }
  const GVector<void>& raw() const { return raw_; }

 private:
  GVector<void> raw_;
};

// Splits UTF-8 command-line text:
// - a '-' starts a switch (unless it is the last byte); its name runs up to
//   the next blank, tab, CR or LF and may be empty ("--x" names "-x");
// - after a switch, the next double-quote character opens its value, which
//   runs to the next double quote not preceded by a backslash (or to the end);
//   the text between them, backslashes included, is the value;
// - unquoted words are skipped, and a '-' anywhere outside quotes starts a
//   switch ("-a b-c" gives a and c).
// Malformed input yields fewer or empty switches, never a failure.
GVector<CommandLineSwitch> ParseCommandLineText(const GVector<uint8_t>& bytes);
// ParseCommandLineText over the UTF-8 form.
GVector<CommandLineSwitch> ParseCommandLine(const GString& command_line);
// True when a switch of exactly this name (case-sensitive) is present.
bool HasCommandLineSwitch(const GVector<CommandLineSwitch>& switches, const GString& name);
