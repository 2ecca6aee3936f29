// Tests of the command-line splitter and the switch lookup.
#include <doctest/doctest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/base/public/commandline.h"

namespace {

// Checks the command-line splitter, the growth of its switch vector and the lookup by name. Parse
// turns the result into pairs of standard strings, name first and value second, so that a whole
// command line can be compared with a literal list in one check.
typedef std::vector<std::pair<std::string, std::string>> Switches;

std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

Switches Parse(const char16_t* command_line) {
  GVector<CommandLineSwitch> parsed = ParseCommandLine(GString::FromWide(command_line));
  Switches out;
  for (const CommandLineSwitch& s : parsed) out.emplace_back(Utf8(s.name), Utf8(s.value));
  return out;
}

}  // namespace

TEST_CASE("switches and their quoted values") {
  struct Case {
    const char16_t* command_line;
    Switches expected;
  };
  // Besides plain switches the cases cover the edges of the scan: a lone dash at the end gives
  // nothing, a dash before a blank gives an empty name, a second dash belongs to the name, only
  // the first quoted text after a name becomes its value, and escaped quotes keep their
  // backslashes.
  const Case cases[] = {
      {u"", {}},
      {u"no switches here", {}},
      {u"-update", {{"update", ""}}},
      {u"-dialogparent \"123\" -showeula", {{"dialogparent", "123"}, {"showeula", ""}}},
      {u"-desktop -callback \"0x1234\" -hide", {{"desktop", ""}, {"callback", "0x1234"}, {"hide", ""}}},
      {u"-a \"say \\\"hi\\\" -b\" -c", {{"a", "say \\\"hi\\\" -b"}, {"c", ""}}},
      {u"-update -", {{"update", ""}}},
      {u"-", {}},
      {u"--x", {{"-x", ""}}},
      {u"- \"v\"", {{"", "v"}}},
      {u"-a b-c", {{"a", ""}, {"c", ""}}},
      {u"-a\tword \"one\" \"two\"", {{"a", "one"}}},
      {u"-a \"unterminated", {{"a", "unterminated"}}},
      {u"-a \"\"", {{"a", ""}}},
      {u"-a\r\n-b", {{"a", ""}, {"b", ""}}},
      {u"-name \"Zürich\"", {{"name", "Zürich"}}},
  };
  for (const Case& c : cases) {
    std::string shown = Utf8(GString::FromWide(c.command_line));
    CAPTURE(shown);
    CHECK(Parse(c.command_line) == c.expected);
  }
}

TEST_CASE("many switches survive the vector's growth") {
  std::u16string line;
  // The names run from sA to sZ and then start again, so the last one, index 39, has letter 39 %
  // 26 = 13, which is N.
  for (int i = 0; i < 40; ++i) line += u"-s" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u" \"v\" ";
  GVector<CommandLineSwitch> parsed = ParseCommandLine(GString::FromWide(line.c_str()));
  REQUIRE(parsed.count() == 40);
  CHECK(Utf8(parsed[39].name) == "sN");
  CHECK(Utf8(parsed[39].value) == "v");
  CHECK(parsed.raw().element_size() == static_cast<int>(sizeof(CommandLineSwitch)));

  // Both vectors are destroyed at the end of the test, so the move must leave each string with a
  // single owner.
  GVector<CommandLineSwitch> moved(std::move(parsed));
  CHECK(moved.count() == 40);
}

TEST_CASE("HasCommandLineSwitch matches whole names, case-sensitively") {
  GVector<CommandLineSwitch> parsed = ParseCommandLine(GString::FromUtf8("-showeula -dialogparent \"5\""));
  CHECK(HasCommandLineSwitch(parsed, GString::FromUtf8("showeula")));
  CHECK(HasCommandLineSwitch(parsed, GString::FromUtf8("dialogparent")));
  CHECK_FALSE(HasCommandLineSwitch(parsed, GString::FromUtf8("ShowEula")));
  // A prefix of a name must not match.
  CHECK_FALSE(HasCommandLineSwitch(parsed, GString::FromUtf8("show")));
  // This is the value of dialogparent, and values are not searched.
  CHECK_FALSE(HasCommandLineSwitch(parsed, GString::FromUtf8("5")));
}
