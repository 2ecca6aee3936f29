// SpecializedLogger: the log writer behind the front end, with a file in the
// data folder, a second line sink and layouts of '%' conversions; and the
// process-wide settings from which GetLogger builds it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/base/public/clock.h"
#include "common/base/public/gstring.h"
#include "common/base/public/hashkeys.h"
#include "common/base/public/hashmap.h"
#include "common/persistence/public/file.h"

// Receives the logger's records line by line.
class LogLineSink {
 public:
  virtual ~LogLineSink();
  virtual void WriteLine(const GString& line) = 0;
};

// The sink that drops every line; stands in for a missing second sink.
class NullLogLineSink : public LogLineSink {
 public:
  void WriteLine(const GString& line) override;
  static NullLogLineSink* Instance();
};

// One piece of a parsed layout.
struct LogPatternPiece {
  enum Kind {
    kLiteral = 0,
    kCategory = 1,
    kLine = 2,
    kFunctionTail = 3,  // from the function name's last ':' on
    kFunction = 4,
    kFileName = 5,  // the file path after its last '\'
    kFilePath = 6,
    kLineBreak = 7,
    kMessage = 8,
    kLevelMark = 9,
    kDateTime = 10,
  };
  int32_t kind;
  GString literal;
};

// The category-level table: category -> level (kLogLevelNone..kLogLevelDebug).
struct LogCategoryLevel {
  GString key;
  int32_t level;
};
typedef HashMap<LogCategoryLevel, GStringKeys<LogCategoryLevel>> LogCategoryLevels;

// What GetLogger builds the logger from. Nothing here is owned except the
// category table.
struct LogSettings {
  GString sink_layout;
  GString file_layout;
  GString file_name;
  FileFactory* file_system = nullptr;
  Clock* clock = nullptr;
  // Null: NullLogLineSink.
  LogLineSink* second_sink = nullptr;
  LogCategoryLevels* category_levels = nullptr;
};

// The process-wide settings.
LogSettings* GetLogSettings();

class SpecializedLogger {
 public:
  // Opens file_name for writing through file_system when one is given.
  SpecializedLogger(const GString& file_name, FileFactory* file_system, const GString& file_layout,
                    const GString& sink_layout, Clock* clock, LogLineSink* second_sink);
  virtual ~SpecializedLogger();
  SpecializedLogger(const SpecializedLogger&) = delete;
  SpecializedLogger& operator=(const SpecializedLogger&) = delete;

  // Opens the log file through it unless one is open already.
  virtual void SetFileSystem(FileFactory* file_system);
  virtual void SetClock(Clock* clock);
  // Null: NullLogLineSink.
  virtual void SetSecondSink(LogLineSink* sink);
  // Closes the log file; records then go to the sink only.
  virtual void Close();
  // The record in the file layout goes to the end of the file (as UTF-8); in
  // the sink layout it goes to the sink, its first line wrapped at 120
  // columns and continued in lines of eight blanks and up to 116 characters.
  virtual void Log(const GString& category, int32_t level, const GString& message, const char* file,
                   const char* function, int line);

  // Pieces of a layout text, with a final line break when asked for. An
  // unknown conversion letter, or a '%' at the end, is skipped.
  static void ParseLayout(const GString& text, bool final_line_break, std::vector<LogPatternPiece>* pieces);
  GString FormatRecord(const std::vector<LogPatternPiece>& pieces, const GString& category, int32_t level,
                       const GString& message, const char* file, const char* function, int line) const;

  File* file() const { return file_; }

 private:
  void OpenLogFile();
  void WriteToSink(const GString& record);

  GString file_name_;
  FileFactory* file_system_;
  GString file_layout_text_;
  GString sink_layout_text_;
  Clock* clock_;
  std::vector<LogPatternPiece> sink_layout_;
  std::vector<LogPatternPiece> file_layout_;
  LogLineSink* second_sink_;
  File* file_ = nullptr;
};

// The logger, built from the settings on first use (an empty layout becomes
// "%p;%c;%m").
SpecializedLogger* GetLogger();
// Deletes the logger (closing its file); the next GetLogger builds a new one.
void DeleteLogger();
// Lines "category=LEVEL" (DEBUG, INFO, WARN, ERROR; any other word is NONE);
// lines without exactly one '=' are ignored. Replaces the whole table.
void SetLogLevels(const GString& text);
// Frees the category table, empties the settings and deletes the logger.
void ShutdownLogger();

// The program's own configuration: "logfile.txt", its file and sink layouts
// and category levels, with any earlier logger replaced by a new one. The
// file opens once the data folder's file factory is handed to the logger.
void SetUpBuiltInLogger();
