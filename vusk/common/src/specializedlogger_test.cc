// SpecializedLogger: layouts and records, the wrapped second sink, the log
// file through an in-memory File and through the data folder, the category
// levels and the process-wide settings.
#include "vusk/common/inc/specializedlogger.h"

#include <doctest/doctest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/public/gtime.h"
#include "common/base/public/logging.h"
#include "common/persistence/public/winmfile.h"
#include "testing/test_device.h"

namespace {

// Runs the logger against an in-memory file, a collecting sink and a fixed clock, so that whole
// records can be compared as exact strings. Layout parsing and formatting are checked first, on
// piece lists alone, then wrapping through the sink and appending through the file. The cases that
// use the process-wide settings end with ShutdownLogger, because the settings and the logger would
// otherwise carry over into the next case. The last case uses real files in the test device's data
// folder.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

GString G(const std::string& text) { return GString::FromUtf8(text.c_str()); }

// A file held in a string that outlives it.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string* contents) : contents_(contents) {}
  bool Read(GVector<uint8_t>* bytes, int count, bool expect_short) override {
    // Seek accepts positions past the end, so the position is clamped before the unsigned
    // subtraction: with 10 bytes and position 12 the count becomes 0 instead of wrapping round to
    // a huge number.
    size_t n = std::min(static_cast<size_t>(count), contents_->size() - std::min(position_, contents_->size()));
    bytes->Append(reinterpret_cast<const uint8_t*>(contents_->data()) + position_, static_cast<int>(n));
    position_ += n;
    return Done(n == static_cast<size_t>(count) && !expect_short, kFileErrorShortRead);
  }
  bool Write(const GVector<uint8_t>& bytes) override {
    // A gap between the end and the position is filled with zero bytes first, since replace throws
    // when its start lies past the end.
    if (contents_->size() < position_) contents_->resize(position_);
    // Overwrites what is there and grows the string where the new bytes reach beyond it, so a
    // write at the end appends.
    contents_->replace(position_, static_cast<size_t>(bytes.count()), reinterpret_cast<const char*>(bytes.data()),
                       static_cast<size_t>(bytes.count()));
    position_ += static_cast<size_t>(bytes.count());
    return Done(true, kFileErrorShortWrite);
  }
  uint64_t GetLength() override { return contents_->size(); }
  bool SetLength(uint64_t length) override {
    contents_->resize(static_cast<size_t>(length));
    // Shortening the file pulls the position back to the new end.
    position_ = std::min(position_, static_cast<size_t>(length));
    return Done(true, kFileErrorIo);
  }
  bool Seek(uint64_t position) override {
    position_ = static_cast<size_t>(position);
    return Done(true, kFileErrorIo);
  }
  bool Flush() override { return Done(true, kFileErrorIo); }
  int32_t GetLastError() override { return error_; }

 private:
  bool Done(bool ok, int32_t error) {
    // A success clears an earlier error, so GetLastError speaks of the latest call that went
    // through here.
    error_ = ok ? kFileErrorNone : error;
    return ok;
  }
  std::string* contents_;
  size_t position_ = 0;
  int32_t error_ = kFileErrorNone;
};

// Files by name in memory; names in refused cannot be opened.
class MemoryFileFactory : public FileFactory {
 public:
  // The caller owns the returned file, while its bytes stay in the map and can be read after the
  // file is deleted. Indexing the map creates an empty entry for a new name, and map entries do
  // not move when others are added, so the pointer stays valid. Refused names create no entry and
  // are not counted in opens.
  File* Open(const GString& name, bool) override {
    if (refused.count(Utf8(name)) != 0) return nullptr;
    ++opens;
    return new MemoryFile(&files[Utf8(name)]);
  }
  bool Exists(const GString& name) override { return files.count(Utf8(name)) != 0; }
  bool Delete(const GString& name) override { return files.erase(Utf8(name)) != 0; }
  GString PathOf(const GString& name) override { return name; }

  std::map<std::string, std::string> files;
  std::map<std::string, bool> refused;
  int opens = 0;
};

class CollectingSink : public LogLineSink {
 public:
  void WriteLine(const GString& line) override { lines.push_back(Utf8(line)); }
  std::vector<std::string> lines;
};

class FixedClock : public Clock {
 public:
  GTime Now() override { return GTime::FromMillisSinceEpoch(CurrentMillisSinceEpoch()); }
  // The same instant on each call lets a test work out the expected date text with a Now() of its
  // own.
  int64_t CurrentMillisSinceEpoch() override { return 1262347200000; }
  int32_t TimeZoneOffsetMinutes() override { return 0; }
  uint64_t Ticks() override { return 0; }
};

std::vector<int32_t> Kinds(const std::vector<LogPatternPiece>& pieces) {
  std::vector<int32_t> kinds;
  for (const LogPatternPiece& p : pieces) kinds.push_back(p.kind);
  return kinds;
}

std::vector<std::string> Literals(const std::vector<LogPatternPiece>& pieces) {
  std::vector<std::string> literals;
  for (const LogPatternPiece& p : pieces) {
    if (p.kind == LogPatternPiece::kLiteral) literals.push_back(Utf8(p.literal));
  }
  return literals;
}

// A logger with only a sink, in the given sink layout.
struct SinkLogger {
  explicit SinkLogger(const std::string& layout)
      : logger(G("log.txt"), nullptr, G("%m"), G(layout), nullptr, &sink) {}
  void Log(const std::string& message) { logger.Log(G("cat"), kLogLevelInfo, G(message), "f.cc", "F", 1); }
  // Declared before logger, so it is constructed first and destroyed last; the logger keeps a
  // plain pointer to it.
  CollectingSink sink;
  SpecializedLogger logger;
};

// The same text as the file layout that SetUpBuiltInLogger sets.
constexpr const char* kFileLayout = "%p;%c;%d;%m;%U;%F(%l)";

}  // namespace

TEST_CASE("The file layout parses into 15 pieces ending in a line break") {
  std::vector<LogPatternPiece> pieces;
  SpecializedLogger::ParseLayout(G(kFileLayout), true, &pieces);
  using P = LogPatternPiece;
  // Seven conversions and seven literals, then the line break that the true argument adds, make
  // 15.
  CHECK(Kinds(pieces) == std::vector<int32_t>{P::kLevelMark, P::kLiteral, P::kCategory, P::kLiteral, P::kDateTime,
                                              P::kLiteral, P::kMessage, P::kLiteral, P::kFunction, P::kLiteral,
                                              P::kFilePath, P::kLiteral, P::kLine, P::kLiteral, P::kLineBreak});
  CHECK(Literals(pieces) == std::vector<std::string>{";", ";", ";", ";", ";", "(", ")"});
}

TEST_CASE("Unknown conversions and a final percent sign are skipped") {
  struct Case {
    const char* layout;
    std::vector<int32_t> kinds;
    std::vector<std::string> literals;
  };
  using P = LogPatternPiece;
  // In "x%%y" the second percent sign is taken as an unknown conversion letter, so both vanish and
  // two separate literals remain. A doubled percent sign is therefore no way to print one.
  Case cases[] = {
      {"a%q", {P::kLiteral}, {"a"}},
      {"a%", {P::kLiteral}, {"a"}},
      {"%q%m", {P::kMessage}, {}},
      {"x%%y", {P::kLiteral, P::kLiteral}, {"x", "y"}},
      {"%c%l%u%U%f%F%n%m%p%d tail",
       {P::kCategory, P::kLine, P::kFunctionTail, P::kFunction, P::kFileName, P::kFilePath, P::kLineBreak,
        P::kMessage, P::kLevelMark, P::kDateTime, P::kLiteral},
       {" tail"}},
      {"", {}, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.layout);
    std::vector<LogPatternPiece> pieces;
    SpecializedLogger::ParseLayout(G(c.layout), false, &pieces);
    CHECK(Kinds(pieces) == c.kinds);
    CHECK(Literals(pieces) == c.literals);
  }
}

TEST_CASE("A record puts each conversion's text in place") {
  FixedClock clock;
  CollectingSink sink;
  // The logger's own layouts play no part here, as FormatRecord is given its pieces directly.
  SpecializedLogger logger(G("log.txt"), nullptr, G("%m"), G("%m"), &clock, &sink);
  std::vector<LogPatternPiece> pieces;
  SpecializedLogger::ParseLayout(G("[%c|%l|%u|%U|%f|%F|%m|%p]%n"), false, &pieces);
  GString record = logger.FormatRecord(pieces, G("omx.loc"), kLogLevelWarn, G("hello"), "common\\persistence\\x.cc",
                                       "RecordStore::SetRecord", 42);
  CHECK(Utf8(record) ==
        "[omx.loc|42|:SetRecord|RecordStore::SetRecord|x.cc|common\\persistence\\x.cc|hello|**W]\r\n");

  // With no colon in the function and no backslash in the path, the short forms equal the full
  // ones.
  record = logger.FormatRecord(pieces, G("c"), kLogLevelWarn, G("m"), "plain.cc", "Plain", 1);
  CHECK(Utf8(record) == "[c|1|Plain|Plain|plain.cc|plain.cc|m|**W]\r\n");

  // The last entry is for level 5, one above debug, which must give an empty mark like level 0.
  const char* marks[] = {"", "!!E", "**W", " *I", "  D", ""};
  SpecializedLogger::ParseLayout(G("<%p>"), false, &pieces);
  for (int level = 0; level <= 5; ++level) {
    CAPTURE(level);
    CHECK(Utf8(logger.FormatRecord(pieces, G("c"), level, G("m"), "f", "u", 1)) == std::string("<") + marks[level] + ">");
  }

  SpecializedLogger::ParseLayout(G("<%d>"), false, &pieces);
  std::string expected = "<" + Utf8(FormatDateTimeText(clock.Now())) + ">";
  // Makes sure the date text is not empty; otherwise this comparison could not be told from the
  // one without a clock below.
  CHECK(expected.size() > 2);
  CHECK(Utf8(logger.FormatRecord(pieces, G("c"), 1, G("m"), "f", "u", 1)) == expected);
  logger.SetClock(nullptr);
  CHECK(Utf8(logger.FormatRecord(pieces, G("c"), 1, G("m"), "f", "u", 1)) == "<>");
}

TEST_CASE("A long sink line goes out as 120, then eight blanks and up to 116") {
  SinkLogger logger("%m");
  // 250 characters split into 120, 116 and 14.
  logger.Log(std::string(250, 'x'));
  CHECK(logger.sink.lines ==
        std::vector<std::string>{std::string(120, 'x'), "        " + std::string(116, 'x'),
                                 "        " + std::string(14, 'x')});
}

TEST_CASE("A sink line cut near a blank breaks before the blank") {
  struct Case {
    std::string message;
    std::vector<std::string> lines;
  };
  // With the blank between them these make 141 characters, enough to need a second line: the blank
  // and the 30 of b move there together.
  std::string a(110, 'a'), b(30, 'b');
  // In the second row 151 characters are cut at 120, which takes the 90, the blank and 29 of b,
  // and leaves 31 for the next line.
  Case cases[] = {
      // The last blank of the first 120 lies 10 before the cut: the piece
      // ends there and the blank starts the next one.
      {a + " " + b, {a, "        " + (" " + b)}},
      // 30 before the cut: cut at the limit.
      {std::string(90, 'a') + " " + std::string(60, 'b'),
       {std::string(90, 'a') + " " + std::string(29, 'b'), "        " + std::string(31, 'b')}},
      // Exactly 120 is not cut.
      {std::string(119, 'a') + " ", {std::string(119, 'a') + " "}},
      // Later lines of a record go out unchanged, however long.
      {"one\n" + std::string(200, 'z') + "\nthree", {"one", std::string(200, 'z'), "three"}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.message);
    // A new logger for each row starts with an empty list of lines.
    SinkLogger logger("%m");
    logger.Log(c.message);
    CHECK(logger.sink.lines == c.lines);
  }
}

TEST_CASE("Records are appended to the log file in the file layout") {
  MemoryFileFactory files;
  // Text from before the logger exists shows that it seeks to the end on opening.
  files.files["log.txt"] = "earlier run\r\n";
  CollectingSink sink;
  SpecializedLogger logger(G("log.txt"), &files, G("%p;%c;%m;%U;%f(%l)"), G("%c:%m"), nullptr, &sink);
  REQUIRE(logger.file() != nullptr);
  logger.Log(G("omx"), kLogLevelError, G("first"), "a\\b.cc", "Fn", 7);
  // The string is split after the accented letter because the c that follows is a hex digit and
  // would be read as part of the escape.
  logger.Log(G("cor"), kLogLevelDebug, G("s\xc3\xa9" "cond"), "b.cc", "Gn", 8);
  // The file's records end in a line break that its layout text does not ask for; the sink's lines
  // below have none.
  CHECK(files.files["log.txt"] == "earlier run\r\n!!E;omx;first;Fn;b.cc(7)\r\n  D;cor;s\xc3\xa9" "cond;Gn;b.cc(8)\r\n");
  CHECK(sink.lines == std::vector<std::string>{"omx:first", "cor:s\xc3\xa9" "cond"});

  // A file system handed over later opens nothing while a file is open.
  MemoryFileFactory other;
  logger.SetFileSystem(&other);
  CHECK(other.opens == 0);
  logger.Close();
  CHECK(logger.file() == nullptr);
  logger.Log(G("omx"), kLogLevelInfo, G("sink only"), "f", "u", 1);
  // With the file closed, logging goes on through the sink.
  CHECK(sink.lines.back() == "omx:sink only");
  logger.SetFileSystem(&other);
  // The same call that opened nothing before now opens a file, because Close cleared the old one.
  CHECK(other.opens == 1);
  CHECK(other.files.count("log.txt") == 1);
}

TEST_CASE("A log file that cannot be opened leaves records to the sink") {
  MemoryFileFactory files;
  files.refused["log.txt"] = true;
  CollectingSink sink;
  SpecializedLogger logger(G("log.txt"), &files, G("%m"), G("%m"), nullptr, &sink);
  CHECK(logger.file() == nullptr);
  logger.Log(G("c"), kLogLevelError, G("kept"), "f", "u", 1);
  CHECK(sink.lines == std::vector<std::string>{"kept"});
  // The refused open left no empty entry behind either.
  CHECK(files.files.empty());
}

TEST_CASE("GetLogger builds from the settings with default layouts and the null sink") {
  MemoryFileFactory files;
  LogSettings* settings = GetLogSettings();
  // The settings are filled in before the first GetLogger call, which is when they are read.
  settings->file_name = G("l.txt");
  settings->file_system = &files;
  SpecializedLogger* logger = GetLogger();
  CHECK(GetLogger() == logger);
  logger->Log(G("cat"), kLogLevelWarn, G("msg"), "f", "u", 1);
  // Neither layout was set, so the default "%p;%c;%m" applies, with the file's line break added.
  CHECK(files.files["l.txt"] == "**W;cat;msg\r\n");

  // A sink handed over later receives the sink layout; null restores the
  // null sink.
  CollectingSink sink;
  logger->SetSecondSink(&sink);
  logger->Log(G("cat"), kLogLevelInfo, G("two"), "f", "u", 1);
  CHECK(sink.lines == std::vector<std::string>{" *I;cat;two"});
  logger->SetSecondSink(nullptr);
  logger->Log(G("cat"), kLogLevelInfo, G("three"), "f", "u", 1);
  // The count stays at one: the third message went to the null sink.
  CHECK(sink.lines.size() == 1);

  // Has to run before files goes out of scope, since the process-wide logger and settings still
  // point to it. The settings object is reset in place, so the pointer taken above can still be
  // read.
  ShutdownLogger();
  CHECK(settings->file_name.IsEmpty());
  CHECK(settings->file_system == nullptr);
  CHECK(settings->category_levels == nullptr);
}

TEST_CASE("SetLogLevels keeps the words it knows and ignores malformed lines") {
  // TRACE is unknown, yet x is kept with no level; y has no equals sign and is left out, which
  // makes two entries.
  SetLogLevels(G("x=TRACE\ny\nz=INFO"));
  LogCategoryLevels* levels = GetLogSettings()->category_levels;
  REQUIRE(levels != nullptr);
  CHECK(levels->count() == 2);
  REQUIRE(levels->Find(G("x")) != nullptr);
  CHECK(levels->Find(G("x"))->level == kLogLevelNone);
  CHECK(levels->Find(G("y")) == nullptr);
  REQUIRE(levels->Find(G("z")) != nullptr);
  CHECK(levels->Find(G("z"))->level == kLogLevelInfo);

  // A second call replaces the table; a repeated category is updated.
  SetLogLevels(G("a=DEBUG\nb=WARN\nc=ERROR\nd=NONE\ne=a=b\na=ERROR"));
  // The table object itself is reused, so the pointer taken above shows the new entries.
  CHECK(GetLogSettings()->category_levels == levels);
  // Six lines leave four entries: "e=a=b" is ignored, and the second line for a updates the first
  // from DEBUG to ERROR.
  CHECK(levels->count() == 4);
  CHECK(levels->Find(G("z")) == nullptr);
  CHECK(levels->Find(G("a"))->level == kLogLevelError);
  CHECK(levels->Find(G("b"))->level == kLogLevelWarn);
  CHECK(levels->Find(G("c"))->level == kLogLevelError);
  CHECK(levels->Find(G("d"))->level == kLogLevelNone);
  ShutdownLogger();
}

TEST_CASE("The built-in logger opens logfile.txt in the data folder without truncating it") {
  TestDevice device;
  std::string host = device.HostPath("Application Data/Ombrix Mobile/logfile.txt");
  // Binary mode keeps the carriage returns for the comparison, and "<missing>" tells an absent
  // file from an empty one.
  auto contents = [&host] {
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::string("<missing>");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  {
    // Declared ahead of the logger's use and shut down inside the block, so the file is closed
    // before the factory goes away.
    WinmFileFactory factory(G("Ombrix Mobile"));
    SetUpBuiltInLogger();
    // Setting up the logger creates no file, for the settings hold no file system yet;
    // SetFileSystem does it on the next line.
    CHECK(contents() == "<missing>");
    GetLogger()->SetFileSystem(&factory);
    CHECK(contents().empty());
    ShutdownLogger();
  }
  CHECK(contents().empty());
  {
    // The inner block closes the stream, so its text is on disk before the logger opens the file.
    std::ofstream out(host, std::ios::binary);
    out << "kept\r\n";
  }
  WinmFileFactory factory(G("Ombrix Mobile"));
  FixedClock clock;
  SetUpBuiltInLogger();
  GetLogger()->SetFileSystem(&factory);
  GetLogger()->SetClock(&clock);
  // Opening alone leaves the existing text as it was.
  CHECK(contents() == "kept\r\n");
  GetLogger()->Log(G("omx"), kLogLevelDebug, G("m"), "f.cc", "Fn", 3);
  // Deletes the logger and with it the open file before the contents are read back.
  ShutdownLogger();
  CHECK(contents() == "kept\r\n  D;omx;" + Utf8(FormatDateTimeText(clock.Now())) + ";m;Fn;f.cc(3)\r\n");
}
