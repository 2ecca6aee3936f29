// Tests of the log front end at the fixed level NONE, of KDEXPECT, and of a
// failed KDASSERT ending the process after its "Internal Error" report.
#include "common/base/public/logging.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/gstring.h"

namespace {

// Checks the log functions through a hook that collects each line as UTF-8, and the assertion path
// by letting FailAssertion end a child process. What the child reported is then read back from the
// device's journal. KDEXPECT and ShowInternalError return to their caller, so their tests run in
// the test process itself.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

void CollectLine(const GString& line, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(Utf8(line));
}

// Installs a collecting hook for the scope of a test.
struct HookScope {
  std::vector<std::string> lines;
  HookScope() { SetLogHook(CollectLine, &lines); }
  // The destructor body runs before the members are destroyed, so the hook is detached while lines
  // still exists.
  ~HookScope() { SetLogHook(nullptr, nullptr); }
};

// Counts two lines down to the KDASSERT, so nothing may be inserted between this constant and that
// statement.
constexpr int kAssertLine = __LINE__ + 2;
void FailAssertion() {
  KDASSERT(1 + 1 == 3, "arithmetic");
}

}  // namespace

TEST_CASE("Log front end at level NONE") {
  CHECK(LogLevel() == kLogLevelNone);
  HookScope hook;
  LogDebug("d %d", 1);
  LogInfoIfEnabled("i %d", 2);
  LogWarningIfEnabled("w %d", 3);
  LogAssertFailure("f.cc", 4, "t");
  LogExpectFailure("f.cc", 5);
  // All five calls above stop at their level test, so the hook is not reached.
  CHECK(hook.lines.empty());

  GString name = GString::FromUtf8("x");
  // %S takes a pointer to a GString, hence &name.
  LogError("e %d %S", 6, &name);
  LogWarning("w");
  LogInfo("i\n");
  // The last line shows that a "\n" in the format arrives as "\r\n".
  CHECK(hook.lines == std::vector<std::string>{"!!E: e 6 x", "**W: w", "* I: i\r\n"});
}

TEST_CASE("KDEXPECT reports and continues") {
  HookScope hook;
  bool reached = false;
  KDEXPECT(1 + 1 == 3);
  reached = true;
  CHECK(reached);
  CHECK(hook.lines.empty());
}

TEST_CASE("A failed KDASSERT shows its file and line and exits with code 1") {
  std::string text = ExpectFatal(FailAssertion);
  // The word "arithmetic" is missing from the expected text because KdAssertFailed passes no text
  // to the report.
  CHECK(text == std::string(__FILE__) + ":" + std::to_string(kAssertLine));
}

TEST_CASE("A failed KDASSERT writes the debug output, no box with a debugger attached") {
  struct Case {
    const char* profile;
    bool box;
  };
  // In the third case the debugger query itself fails, which must still bring up the box.
  Case cases[] = {{"", true}, {"debugger.attached = 1\n", false}, {"debugger.query_fails = 1\n", true}};
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    TestDevice device(c.profile);
    ChildResult result = RunInChild(FailAssertion);
    CHECK(result.exited);
    CHECK(result.exit_code == 1);
    std::string location = std::string(__FILE__) + ":" + std::to_string(kAssertLine);
    CHECK(WinceReadJournal("debug-output") == std::vector<std::string>{location});
    std::vector<std::string> boxes = WinceReadJournal("messagebox");
    if (c.box) {
      // A journal line holds title, text and style, separated by tabs; 10 is MB_ICONSTOP in
      // hexadecimal.
      CHECK(boxes == std::vector<std::string>{"Internal Error\t" + location + "\t10"});
    } else {
      CHECK(boxes.empty());
    }
  }
}

TEST_CASE("ShowInternalError adds the text when there is one") {
  TestDevice device;
  ShowInternalError("a/b.cc", 95, nullptr);
  ShowInternalError("a/b.cc", 7, "bad \xC3\xA9");
  CHECK(WinceReadJournal("messagebox") ==
        std::vector<std::string>{"Internal Error\ta/b.cc:95\t10", "Internal Error\ta/b.cc:7: bad \xC3\xA9\t10"});
}
