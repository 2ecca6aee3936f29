// SpecializedLogger: layouts, record formatting, the file and the wrapped
// second sink, and the process-wide settings and category levels.
#include "vusk/common/inc/specializedlogger.h"

#include "common/base/public/gtime.h"
#include "common/base/public/logging.h"

namespace {

// Formats log records and sends them to two outputs, an optional file and a line sink. The
// constructor parses both layout texts into lists of pieces; for each record Log has FormatRecord
// walk a list, writes the file's version as UTF-8 and gives the sink's version to WriteToSink for
// wrapping. The process-wide logger is built from the shared settings on the first GetLogger call,
// so names and layouts must be set before it, or the logger deleted for them to take effect.
// SetLogLevels fills a category table in those settings, which Log does not consult.
constexpr const char* kDefaultLayout = "%p;%c;%m";
constexpr int kFirstSinkPieceLength = 120;
// The indent is not counted, so a continuation line can reach 8 + 116 = 124 characters. The two
// limits must differ, because WriteToSink recognises the first piece by the limit in force.
constexpr int kLaterSinkPieceLength = 116;
// A piece cut at its limit ends at its last blank when that lies closer to
// the end than this.
constexpr int kWrapAtBlankWithin = 20;
constexpr const char* kContinuationIndent = "        ";
constexpr int kCategoryTableCapacity = 12;

// Owned here: GetLogger creates it and DeleteLogger frees it. Null means that the next GetLogger
// call builds a new one.
SpecializedLogger* g_logger = nullptr;

GString LayoutOrDefault(const GString& layout) {
  return layout.IsEmpty() ? GString::FromUtf8(kDefaultLayout) : layout;
}

int32_t LevelOfWord(const GString& word) {
  if (word.EqualsUtf8("DEBUG")) return kLogLevelDebug;
  if (word.EqualsUtf8("INFO")) return kLogLevelInfo;
  if (word.EqualsUtf8("WARN")) return kLogLevelWarn;
  if (word.EqualsUtf8("ERROR")) return kLogLevelError;
  // An unknown word such as TRACE does not reject its line; the category is stored with this
  // level.
  return kLogLevelNone;
}

const char* LevelMark(int32_t level) {
  // Indexed by the level itself, so the order has to follow the numeric values of the level
  // constants, with debug at 4. Levels outside the range give an empty mark.
  static const char* const kMarks[] = {"", "!!E", "**W", " *I", "  D"};
  return level >= kLogLevelError && level <= kLogLevelDebug ? kMarks[level] : "";
}

// The piece kind of a conversion letter, -1 for an unknown one.
int32_t KindOfConversion(WCHAR letter) {
  // Letter i stands for kind i + 1.
  static const char16_t kLetters[] = u"cluUfFnmpd";
  // The order of the letters must match the kind values of LogPatternPiece: 'm' at index 7 gives
  // kind 8.
  for (int i = 0; kLetters[i] != 0; ++i) {
    if (kLetters[i] == letter) return i + 1;
  }
  return -1;
}

// text from the last occurrence of unit on (with it) or after it (without);
// the whole text when unit does not occur.
GString TailFrom(const GString& text, WCHAR unit, bool include_unit) {
  int at = text.LastIndexOf(unit);
  if (at < 0) return text;
  return text.Substring(include_unit ? at : at + 1);
}

}  // namespace

LogLineSink::~LogLineSink() = default;

void NullLogLineSink::WriteLine(const GString&) {}

NullLogLineSink* NullLogLineSink::Instance() {
  static NullLogLineSink instance;
  return &instance;
}

LogSettings* GetLogSettings() {
  static LogSettings settings;
  return &settings;
}

SpecializedLogger::SpecializedLogger(const GString& file_name, FileFactory* file_system, const GString& file_layout,
                                     const GString& sink_layout, Clock* clock, LogLineSink* second_sink)
    : file_name_(file_name),
      file_system_(file_system),
      file_layout_text_(file_layout),
      sink_layout_text_(sink_layout),
      clock_(clock),
      second_sink_(second_sink != nullptr ? second_sink : NullLogLineSink::Instance()) {
  if (file_system_ != nullptr) OpenLogFile();
  // Both layouts are parsed even when no file is open, because SetFileSystem may attach one later.
  ParseLayout(sink_layout_text_, false, &sink_layout_);
  ParseLayout(file_layout_text_, true, &file_layout_);
}

SpecializedLogger::~SpecializedLogger() { Close(); }

void SpecializedLogger::OpenLogFile() {
  file_ = file_system_->Open(file_name_, true);
  // Records follow what earlier runs wrote instead of overwriting it.
  if (file_ != nullptr) file_->Seek(file_->GetLength());
}

void SpecializedLogger::SetFileSystem(FileFactory* file_system) {
  file_system_ = file_system;
  // A file that is already open is kept; the new file system is used only when there is none, for
  // instance after Close.
  if (file_ == nullptr && file_system_ != nullptr) OpenLogFile();
}

void SpecializedLogger::SetClock(Clock* clock) { clock_ = clock; }

void SpecializedLogger::SetSecondSink(LogLineSink* sink) {
  second_sink_ = sink != nullptr ? sink : NullLogLineSink::Instance();
}

void SpecializedLogger::Close() {
  // Deleting null does nothing, so Close may be called again, as the destructor does. Clearing the
  // pointer makes Log skip the file and lets SetFileSystem open one.
  delete file_;
  file_ = nullptr;
}

void SpecializedLogger::ParseLayout(const GString& text, bool final_line_break, std::vector<LogPatternPiece>* pieces) {
  pieces->clear();
  int length = text.Length();
  int literal_start = 0;
  // literal_start is the first character not yet turned into a piece. With "a%q" the literal "a"
  // is stored, the unknown q adds nothing, and literal_start becomes 3, the length, so no trailing
  // literal follows.
  for (int at = text.IndexOf(u'%'); at >= 0; at = text.IndexOf(u'%', literal_start)) {
    if (at > literal_start) pieces->push_back({LogPatternPiece::kLiteral, text.Substring(literal_start, at)});
    if (at + 1 >= length) {
      KDEXPECT(false);
      // Moving to the end keeps a final lone percent sign out of the trailing literal.
      literal_start = length;
      break;
    }
    int32_t kind = KindOfConversion(text.CharAt(at + 1));
    KDEXPECT(kind >= 0);
    if (kind >= 0) pieces->push_back({kind, GString()});
    literal_start = at + 2;
  }
  if (literal_start < length) pieces->push_back({LogPatternPiece::kLiteral, text.Substring(literal_start)});
  if (final_line_break) pieces->push_back({LogPatternPiece::kLineBreak, GString()});
}

GString SpecializedLogger::FormatRecord(const std::vector<LogPatternPiece>& pieces, const GString& category,
                                        int32_t level, const GString& message, const char* file,
                                        const char* function, int line) const {
  GString record;
  GString function_name = GString::FromUtf8(function);
  GString file_path = GString::FromUtf8(file);
  for (const LogPatternPiece& piece : pieces) {
    switch (piece.kind) {
      case LogPatternPiece::kLiteral:
        record.Append(piece.literal);
        break;
      case LogPatternPiece::kCategory:
        record.Append(category);
        break;
      case LogPatternPiece::kLine:
        record.AppendInt(line);
        break;
      case LogPatternPiece::kFunctionTail:
        // The colon is kept here: "RecordStore::SetRecord" gives ":SetRecord". For the file name
        // below, the backslash is dropped.
        record.Append(TailFrom(function_name, u':', true));
        break;
      case LogPatternPiece::kFunction:
        record.Append(function_name);
        break;
      case LogPatternPiece::kFileName:
        record.Append(TailFrom(file_path, u'\\', false));
        break;
      case LogPatternPiece::kFilePath:
        record.Append(file_path);
        break;
      case LogPatternPiece::kLineBreak:
        record.MakeUnique()->AppendCrlf();
        break;
      case LogPatternPiece::kMessage:
        record.Append(message);
        break;
      case LogPatternPiece::kLevelMark:
        record.AppendUtf8(LevelMark(level));
        break;
      case LogPatternPiece::kDateTime:
        // Without a clock the conversion adds no text, and the literals around it stay.
        if (clock_ != nullptr) record.Append(FormatDateTimeText(clock_->Now()));
        break;
    }
  }
  return record;
}

void SpecializedLogger::WriteToSink(const GString& record) {
  // Only the first line of a record is wrapped; the later ones are passed on whole at the end.
  GVector<GString> lines = record.Split(u'\n');
  GString rest = lines[0];
  int limit = kFirstSinkPieceLength;
  do {
    GString piece = rest;
    if (rest.Length() > limit) {
      piece = rest.Substring(0, limit);
      int blank = piece.LastIndexOf(u' ');
      // With a blank at index 110 and a limit of 120 the gap is 10, so the piece ends before the
      // blank, which then starts the next piece. At index 90 the gap is 30 and the cut stays at
      // 120. The gap rule also rules out a blank at index 0, which would leave an empty piece and
      // a loop that never advances.
      if (blank >= 0 && limit - blank < kWrapAtBlankWithin) piece = rest.Substring(0, blank);
    }
    rest = rest.Substring(piece.Length());
    KDEXPECT(!piece.IsEmpty());
    if (limit == kFirstSinkPieceLength) {
      second_sink_->WriteLine(piece);
    } else {
      GString indented = GString::FromUtf8(kContinuationIndent);
      indented.Append(piece);
      second_sink_->WriteLine(indented);
    }
    limit = kLaterSinkPieceLength;
  } while (!rest.IsEmpty());
  for (int i = 1; i < lines.count(); ++i) second_sink_->WriteLine(lines[i]);
}

void SpecializedLogger::Log(const GString& category, int32_t level, const GString& message, const char* file,
                            const char* function, int line) {
  // The level picks the mark in the text and filters nothing. Without an open file the record
  // still reaches the sink.
  if (file_ != nullptr) {
    GVector<uint8_t> bytes;
    FormatRecord(file_layout_, category, level, message, file, function, line).ToUtf8(&bytes);
    file_->Write(bytes);
  }
  WriteToSink(FormatRecord(sink_layout_, category, level, message, file, function, line));
}

SpecializedLogger* GetLogger() {
  if (g_logger != nullptr) return g_logger;
  LogSettings* settings = GetLogSettings();
  // The settings are read just this once; later changes to them do not reach an existing logger.
  g_logger = new SpecializedLogger(settings->file_name, settings->file_system, LayoutOrDefault(settings->file_layout),
                                   LayoutOrDefault(settings->sink_layout), settings->clock, settings->second_sink);
  return g_logger;
}

void DeleteLogger() {
  delete g_logger;
  g_logger = nullptr;
}

void SetLogLevels(const GString& text) {
  LogSettings* settings = GetLogSettings();
  if (settings->category_levels == nullptr) {
    settings->category_levels = new LogCategoryLevels();
    settings->category_levels->Allocate(kCategoryTableCapacity);
  } else {
    settings->category_levels->RemoveAll();
  }
  GVector<GString> lines = text.Split(u'\n');
  for (const GString& line : lines) {
    GVector<GString> parts = line.Split(u'=');
    // Lines without exactly one equals sign are skipped: "y" has one part and "e=a=b" has three.
    if (parts.count() != 2) continue;
    int32_t level = LevelOfWord(parts[1]);
    LogCategoryLevel* entry = settings->category_levels->Find(parts[0]);
    if (entry != nullptr) {
      // When a category is repeated, its last line wins.
      entry->level = level;
    } else {
      settings->category_levels->Add(new LogCategoryLevel{parts[0], level});
    }
  }
}

void ShutdownLogger() {
  LogSettings* settings = GetLogSettings();
  if (settings->category_levels != nullptr) {
    // The table must be freed before the settings are reset below, as the reset drops the pointer
    // to it.
    settings->category_levels->Clear();
    delete settings->category_levels;
  }
  *settings = LogSettings();
  DeleteLogger();
}

void SetUpBuiltInLogger() {
  LogSettings* settings = GetLogSettings();
  settings->file_name = GString::FromUtf8("logfile.txt");
  settings->sink_layout = GString::FromUtf8("%p;%c;%m%n    %F(%l) ;%d;%U");
  settings->file_layout = GString::FromUtf8("%p;%c;%d;%m;%U;%F(%l)");
  // GetLogger would return an existing logger unchanged, so the old one has to go before the new
  // layouts can apply. No file system is set here; unless the settings already hold one, the file
  // is opened only by a later SetFileSystem.
  DeleteLogger();
  GetLogger();
  SetLogLevels(GString::FromUtf8("default=DEBUG\nomx=DEBUG\nomx.loc=INFO\ncor=ERROR"));
}
