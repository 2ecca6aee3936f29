// The command-line splitter and the vector of parsed switches.
#include "common/base/public/commandline.h"

#include <new>

namespace {

// Splits a command line into switches, each a name after a dash with an optional quoted value. The
// text is scanned as UTF-8 bytes, which works because the dash, quote, backslash and blanks are
// single bytes that never occur inside a longer sequence. The switches live in a vector built over
// an untyped one, so this code constructs and destroys them itself.
bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

GString TextOf(const uint8_t* bytes, int start, int end) {
  return GString::FromUtf8Bytes(GVector<uint8_t>::Borrow(bytes + start, end - start));
}

}  // namespace

GVector<CommandLineSwitch>::GVector() : raw_(static_cast<int>(sizeof(CommandLineSwitch))) {}

GVector<CommandLineSwitch>::GVector(GVector&& other) noexcept : raw_(static_cast<GVector<void>&&>(other.raw_)) {}

GVector<CommandLineSwitch>::~GVector() {
  // The raw vector knows only the element size, so the string handles must be released here.
  for (CommandLineSwitch& s : *this) s.~CommandLineSwitch();
}

// A switch is two single-pointer string handles, so the raw vector may move
// it when it grows.
void GVector<CommandLineSwitch>::Append(const GString& name, const GString& value) {
  raw_.Resize(raw_.count() + 1);
  // The new slot holds no live object yet, so the switch is constructed in place and not assigned.
  new (raw_.At(raw_.count() - 1)) CommandLineSwitch{name, value};
}

CommandLineSwitch& GVector<CommandLineSwitch>::operator[](int index) const {
  return *static_cast<CommandLineSwitch*>(raw_.At(index));
}

GVector<CommandLineSwitch> ParseCommandLineText(const GVector<uint8_t>& bytes) {
  GVector<CommandLineSwitch> switches;
  const uint8_t* p = bytes.data();
  int n = bytes.count();
  int i = 0;
  for (;;) {
    while (i < n && p[i] != '-') ++i;
    // Also ends on a dash that is the last byte, which makes no switch.
    if (i + 1 >= n) break;
    int name_start = i + 1;
    int name_end = name_start;
    while (name_end < n && !IsBlank(p[name_end])) ++name_end;
    // Added with an empty value at once, as the switch may have none.
    switches.Append(TextOf(p, name_start, name_end), GString());

    i = name_end;
    while (i < n && p[i] != '"' && p[i] != '-') ++i;
    if (i >= n) break;
    // The next switch came before any quote. A dash counts even inside a word, so "-a b-c" gives
    // the switches a and c.
    if (p[i] == '-') continue;
    int value_start = i + 1;
    int value_end = value_start;
    while (value_end < n && !(p[value_end] == '"' && p[value_end - 1] != '\\')) ++value_end;
    // A quote after a backslash does not end the value, and the backslash is kept. Without a
    // closing quote the value runs to the end of the text.
    switches[switches.count() - 1].value = TextOf(p, value_start, value_end);
    i = value_end + 1;
  }
  return switches;
}

GVector<CommandLineSwitch> ParseCommandLine(const GString& command_line) {
  GVector<uint8_t> bytes;
  command_line.ToUtf8(&bytes);
  return ParseCommandLineText(bytes);
}

bool HasCommandLineSwitch(const GVector<CommandLineSwitch>& switches, const GString& name) {
  for (const CommandLineSwitch& s : switches) {
    if (s.name.Equals(name)) return true;
  }
  return false;
}
