// The resource compiler: turns a resource script into the resource blob that
// a library carries in its ELF section (layout in wince/coredll/resource_format.h).
//
//   rescomp <script> <blob out> [<depfile out>]
//
// Script syntax. Tokens are separated by blanks, tabs, line ends and commas;
// '#' outside a quoted text starts a comment up to the line end. A text is
// double-quoted UTF-8 of the Basic Multilingual Plane with the escapes
// \" \\ \n \r \t and \uXXXX (no surrogate). A number is decimal or 0x-hex.
// A resource name is a number (an id) or a word (a name).
// File names are relative to the script's folder.
//
//   STRINGTABLE                        string table entries, one per line
//     <id> "text"
//   END
//   MENU <name>                        a menu template
//     ITEM "text" <command id>
//     SEPARATOR
//     POPUP "text"  ...items...  END
//   END
//   DIALOG <name> <x> <y> <cx> <cy>    a dialog template
//     STYLE <number>                   EXSTYLE <number>
//     CAPTION "text"                   FONT <points> "face" (adds DS_SETFONT)
//     CONTROL "text" <id> <class> <style> <x> <y> <cx> <cy>
//       class: BUTTON EDIT STATIC LISTBOX SCROLLBAR COMBOBOX or a "class name"
//   END
//   BITMAP <name> "file.bmp" [<shape>] the bitmap without its file header
//   HTML <name> <data>                 type 23
//   RCDATA <name> <data>               type 10
//   DATA <type> <name> <data>          any other type, by number or word
//       <data>: "file" (its bytes) or TEXT "text" (the UTF-8 bytes); a PNG
//       file may be followed by <shape>
//   <shape>: SIZE <width> <height> DEPTH <bits per pixel>, checked against
//       the file's header (a PNG's bits per pixel: sample depth x samples)
//   VERSIONINFO
//     FILEVERSION <a> <b> <c> <d>      PRODUCTVERSION <a> <b> <c> <d>
//     VALUE "name" "text"              entries of string table 040904B0
//   END
//
// Every resource gets language 1033.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "wince/coredll/resource_format.h"
#include "wince/coredll/utf8.h"

namespace {

struct Token {
  std::string text;
  bool quoted = false;
  int line = 0;
};

std::string g_script;
std::string g_folder;
std::vector<std::string> g_inputs;

#ifdef RESCOMP_IN_PROCESS
// Compiled into another program (a fuzz target): a failure unwinds to it.
struct RescompFailure {};
#endif

[[noreturn]] void Fail(int line, const std::string& message) {
#ifdef RESCOMP_IN_PROCESS
  (void)line;
  (void)message;
  throw RescompFailure();
#else
  std::fprintf(stderr, "%s:%d: %s\n", g_script.c_str(), line, message.c_str());
  std::exit(1);
#endif
}

std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // A NUL is in no token and separates none; without this a word would
    // stop at it (strchr finds the terminator) and never move on.
    if (c == '\0') Fail(line, "NUL character in the script");
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Token t;
      t.quoted = true;
      t.line = line;
      ++i;
      for (;;) {
        if (i >= text.size() || text[i] == '\n') Fail(line, "unterminated text");
        char d = text[i++];
        if (d == '\0') Fail(line, "NUL character in the script");
        if (d == '"') break;
        if (d != '\\') {
          t.text.push_back(d);
          continue;
        }
        if (i >= text.size()) Fail(line, "unterminated text");
        char e = text[i++];
        switch (e) {
          case '"': t.text.push_back('"'); break;
          case '\\': t.text.push_back('\\'); break;
          case 'n': t.text.push_back('\n'); break;
          case 'r': t.text.push_back('\r'); break;
          case 't': t.text.push_back('\t'); break;
          case 'u': {
            if (i + 4 > text.size()) Fail(line, "bad \\u escape");
            char* end = nullptr;
            std::string hex = text.substr(i, 4);
            unsigned long cp = std::strtoul(hex.c_str(), &end, 16);
            if (end != hex.c_str() + 4 || (cp >= 0xD800 && cp <= 0xDFFF)) Fail(line, "bad \\u escape");
            WinceAppendUtf8(&t.text, static_cast<uint32_t>(cp));
            i += 4;
            break;
          }
          default: Fail(line, std::string("unknown escape \\") + e);
        }
      }
      tokens.push_back(t);
    } else {
      Token t;
      t.line = line;
      while (i < text.size() && std::strchr(" \t\r\n,#\"", text[i]) == nullptr) t.text.push_back(text[i++]);
      tokens.push_back(t);
    }
  }
  return tokens;
}

// The device's coder; what it would replace is refused instead, so that a
// resource never holds U+FFFD by accident.
std::u16string ToUtf16(const std::string& s, int line) {
  bool valid = true;
  bool beyond_bmp = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  std::u16string out = WinceUtf8ToUtf16(bytes, s.size(), &valid, &beyond_bmp);
  if (!valid) Fail(line, "text is not UTF-8");
  if (beyond_bmp) Fail(line, "text beyond the Basic Multilingual Plane");
  return out;
}

class Bytes {
 public:
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint32_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const std::u16string& s, bool nul) {
    for (char16_t c : s) U16(c);
    if (nul) U16(0);
  }
  void Raw(const std::string& s) { data_.insert(data_.end(), s.begin(), s.end()); }
  void Raw(const Bytes& b) { data_.insert(data_.end(), b.data_.begin(), b.data_.end()); }
  void Align4() {
    while (data_.size() % 4 != 0) U8(0);
  }
  void Put16(size_t at, uint32_t v) {
    data_[at] = static_cast<uint8_t>(v);
    data_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  size_t size() const { return data_.size(); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// A resource type or name: an id, or an upper-cased word.
struct Key {
  uint32_t id = 0;
  std::u16string name;
  bool operator<(const Key& o) const { return name != o.name ? name < o.name : id < o.id; }
  bool operator==(const Key& o) const { return id == o.id && name == o.name; }
};

struct Resource {
  Key type;
  Key name;
  Bytes data;
};

// The size and depth that a script states for an image file.
struct ImageShape {
  long long width = 0;
  long long height = 0;
  long long depth = 0;
};

uint32_t LittleEndian(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

uint32_t BigEndian32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

std::string ShapeText(const ImageShape& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " with " + std::to_string(s.depth) + " bits";
}

void CompareShape(const char* kind, const ImageShape& found, const ImageShape& stated, int line) {
  if (found.width != stated.width || found.height != stated.height || found.depth != stated.depth) {
    Fail(line, std::string(kind) + " is " + ShapeText(found) + ", the script says " + ShapeText(stated));
  }
}

// A BMP file (already known to hold a file and an info header): the info
// header's width, height (a top-down bitmap's is negative) and bit count.
void CheckBitmapShape(const std::string& file, const ImageShape& stated, int line) {
  ImageShape found;
  found.width = static_cast<int32_t>(LittleEndian(file, 18, 4));
  found.height = static_cast<int32_t>(LittleEndian(file, 22, 4));
  if (found.height < 0) found.height = -found.height;
  found.depth = LittleEndian(file, 28, 2);
  CompareShape("bitmap", found, stated, line);
}

// A PNG file: its IHDR's width, height, and sample depth times the samples
// of its colour type.
void CheckPngShape(const std::string& file, const ImageShape& stated, int line) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (file.size() < 8 + 8 + 13 || file.compare(0, 8, kSignature, 8) != 0 || file.compare(12, 4, "IHDR") != 0) {
    Fail(line, "not a PNG file");
  }
  ImageShape found;
  found.width = BigEndian32(file, 16);
  found.height = BigEndian32(file, 20);
  int samples = 0;
  switch (static_cast<uint8_t>(file[25])) {
    case 0: samples = 1; break;  // grey
    case 2: samples = 3; break;  // RGB
    case 3: samples = 1; break;  // palette index
    case 4: samples = 2; break;  // grey and alpha
    case 6: samples = 4; break;  // RGBA
    default: Fail(line, "PNG of an unknown colour type");
  }
  found.depth = static_cast<uint8_t>(file[24]) * samples;
  CompareShape("PNG", found, stated, line);
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::vector<Resource> Run() {
    while (!AtEnd()) {
      Token t = Keyword();
      if (t.text == "STRINGTABLE") {
        StringTable();
      } else if (t.text == "MENU") {
        Key name = NameKey();
        Bytes b;
        b.U16(0);
        b.U16(0);
        MenuItems(&b, t.line);
        Add(Id(4), name, std::move(b), t.line);
      } else if (t.text == "DIALOG") {
        Dialog(t.line);
      } else if (t.text == "BITMAP") {
        Key name = NameKey();
        Add(Id(2), name, BitmapData(), t.line);
      } else if (t.text == "HTML") {
        Key name = NameKey();
        Add(Id(23), name, Payload(), t.line);
      } else if (t.text == "RCDATA") {
        Key name = NameKey();
        Add(Id(10), name, Payload(), t.line);
      } else if (t.text == "DATA") {
        Key type = NameKey();
        Key name = NameKey();
        Add(type, name, Payload(), t.line);
      } else if (t.text == "VERSIONINFO") {
        Version(t.line);
      } else {
        Fail(t.line, "unknown statement " + t.text);
      }
    }
    for (auto& block : strings_) {
      Bytes b;
      for (const std::u16string& s : block.second) {
        b.U16(static_cast<uint32_t>(s.size()));
        b.Text(s, false);
      }
      Add(Id(6), Id(block.first), std::move(b), 0);
    }
    return std::move(resources_);
  }

 private:
  static Key Id(uint32_t id) {
    Key k;
    k.id = id;
    return k;
  }

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  int Line() const { return AtEnd() ? (tokens_.empty() ? 1 : tokens_.back().line) : tokens_[pos_].line; }
  Token Next() {
    if (AtEnd()) Fail(Line(), "unexpected end of script");
    return tokens_[pos_++];
  }
  Token Keyword() {
    Token t = Next();
    if (t.quoted) Fail(t.line, "expected a keyword, found a text");
    return t;
  }
  bool PeekWord(const char* word) const { return !AtEnd() && !tokens_[pos_].quoted && tokens_[pos_].text == word; }
  std::string Text() {
    Token t = Next();
    if (!t.quoted) Fail(t.line, "expected a quoted text, found " + t.text);
    return t.text;
  }
  static bool ParseNumber(const std::string& s, long long* value) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(s.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && (s[0] == '-' || (s[0] >= '0' && s[0] <= '9'));
  }
  long long Number(long long low, long long high) {
    Token t = Next();
    long long v;
    if (t.quoted || !ParseNumber(t.text, &v)) Fail(t.line, "expected a number, found " + t.text);
    if (v < low || v > high) Fail(t.line, "number out of range: " + t.text);
    return v;
  }
  Key NameKey() {
    Token t = Next();
    if (t.quoted) Fail(t.line, "expected an id or a name");
    long long v;
    Key k;
    if (ParseNumber(t.text, &v)) {
      if (v < 1 || v > 0xFFFF) Fail(t.line, "id out of range: " + t.text);
      k.id = static_cast<uint32_t>(v);
    } else {
      for (char c : t.text) k.name.push_back(static_cast<char16_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
    }
    return k;
  }
  void Add(const Key& type, const Key& name, Bytes data, int line) {
    for (const Resource& r : resources_) {
      if (r.type == type && r.name == name) Fail(line, "resource defined twice");
    }
    resources_.push_back(Resource{type, name, std::move(data)});
  }

  std::string ReadFile(const std::string& relative, int line) {
    std::string path = relative.empty() || relative[0] == '/' ? relative : g_folder + relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(line, "cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    g_inputs.push_back(path);
    return ss.str();
  }
  Bytes Payload() {
    Bytes b;
    if (PeekWord("TEXT")) {
      Next();
      b.Raw(Text());
    } else {
      int line = Line();
      std::string file = ReadFile(Text(), line);
      ImageShape shape;
      if (StatedShape(&shape)) CheckPngShape(file, shape, line);
      b.Raw(file);
    }
    return b;
  }
  // An optional SIZE <width> <height> DEPTH <bits>; false when absent.
  bool StatedShape(ImageShape* shape) {
    if (!PeekWord("SIZE")) return false;
    Next();
    shape->width = Number(1, 0x7FFFFFFF);
    shape->height = Number(1, 0x7FFFFFFF);
    Token depth = Keyword();
    if (depth.text != "DEPTH") Fail(depth.line, "expected DEPTH after SIZE, found " + depth.text);
    shape->depth = Number(1, 64);
    return true;
  }
  Bytes BitmapData() {
    int line = Line();
    std::string file = ReadFile(Text(), line);
    if (file.size() < 14 + 40 || file[0] != 'B' || file[1] != 'M') Fail(line, "not a BMP file");
    ImageShape shape;
    if (StatedShape(&shape)) CheckBitmapShape(file, shape, line);
    Bytes b;
    b.Raw(file.substr(14));
    return b;
  }

  void StringTable() {
    for (;;) {
      if (PeekWord("END")) {
        Next();
        return;
      }
      int line = Line();
      uint32_t id = static_cast<uint32_t>(Number(0, 0xFFFF));
      std::u16string text = ToUtf16(Text(), line);
      if (text.size() > 0xFFFF) Fail(line, "string too long");
      auto& block = strings_[(id >> 4) + 1];
      if (block.empty()) block.resize(16);
      if (!defined_.insert(id).second) Fail(line, "string defined twice");
      block[id & 15] = text;
    }
  }

  // Items up to the closing END; the last item of each level carries MF_END.
  void MenuItems(Bytes* b, int line) {
    constexpr uint32_t kPopup = 0x10, kEnd = 0x80;
    size_t last_flags = SIZE_MAX;
    for (;;) {
      Token t = Keyword();
      if (t.text == "END") break;
      last_flags = b->size();
      if (t.text == "ITEM") {
        std::u16string text = ToUtf16(Text(), t.line);
        uint32_t id = static_cast<uint32_t>(Number(0, 0xFFFF));
        b->U16(0);
        b->U16(id);
        b->Text(text, true);
      } else if (t.text == "SEPARATOR") {
        b->U16(0);
        b->U16(0);
        b->U16(0);
      } else if (t.text == "POPUP") {
        b->U16(kPopup);
        b->Text(ToUtf16(Text(), t.line), true);
        MenuItems(b, t.line);
      } else {
        Fail(t.line, "expected ITEM, SEPARATOR, POPUP or END in a menu");
      }
    }
    if (last_flags == SIZE_MAX) Fail(line, "empty menu");
    uint32_t flags = b->data()[last_flags] | (b->data()[last_flags + 1] << 8);
    b->Put16(last_flags, flags | kEnd);
  }

  struct Control {
    std::u16string text;
    uint32_t id = 0, style = 0;
    int16_t rect[4] = {};
    uint16_t atom = 0;
    std::u16string class_name;
  };

  void Dialog(int line) {
    constexpr uint32_t kSetFont = 0x40;
    Key name = NameKey();
    int16_t rect[4];
    for (int16_t& v : rect) v = static_cast<int16_t>(Number(-32768, 32767));
    uint32_t style = 0, exstyle = 0, points = 0;
    std::u16string caption, face;
    bool font = false;
    std::vector<Control> controls;
    for (;;) {
      Token t = Keyword();
      if (t.text == "END") break;
      if (t.text == "STYLE") {
        style = static_cast<uint32_t>(Number(0, 0xFFFFFFFFLL));
      } else if (t.text == "EXSTYLE") {
        exstyle = static_cast<uint32_t>(Number(0, 0xFFFFFFFFLL));
      } else if (t.text == "CAPTION") {
        caption = ToUtf16(Text(), t.line);
      } else if (t.text == "FONT") {
        points = static_cast<uint32_t>(Number(1, 0xFFFF));
        face = ToUtf16(Text(), t.line);
        font = true;
      } else if (t.text == "CONTROL") {
        controls.push_back(ControlLine(t.line));
      } else {
        Fail(t.line, "expected STYLE, EXSTYLE, CAPTION, FONT, CONTROL or END in a dialog");
      }
    }
    if (font) style |= kSetFont;
    if ((style & kSetFont) && !font) Fail(line, "DS_SETFONT without FONT");
    Bytes b;
    b.U32(style);
    b.U32(exstyle);
    b.U16(static_cast<uint32_t>(controls.size()));
    for (int16_t v : rect) b.U16(static_cast<uint16_t>(v));
    b.U16(0);  // no menu
    b.U16(0);  // the default class
    b.Text(caption, true);
    if (font) {
      b.U16(points);
      b.Text(face, true);
    }
    for (const Control& c : controls) {
      b.Align4();
      b.U32(c.style);
      b.U32(0);
      for (int16_t v : c.rect) b.U16(static_cast<uint16_t>(v));
      b.U16(c.id);
      if (c.atom != 0) {
        b.U16(0xFFFF);
        b.U16(c.atom);
      } else {
        b.Text(c.class_name, true);
      }
      b.Text(c.text, true);
      b.U16(0);  // no creation data
    }
    Add(Id(5), name, std::move(b), line);
  }

  Control ControlLine(int line) {
    static const std::map<std::string, uint16_t> kAtoms = {{"BUTTON", 0x80},  {"EDIT", 0x81},
                                                            {"STATIC", 0x82}, {"LISTBOX", 0x83},
                                                            {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85}};
    Control c;
    c.text = ToUtf16(Text(), line);
    c.id = static_cast<uint32_t>(Number(0, 0xFFFF));
    Token cls = Next();
    if (cls.quoted) {
      c.class_name = ToUtf16(cls.text, line);
    } else {
      auto it = kAtoms.find(cls.text);
      if (it == kAtoms.end()) Fail(line, "unknown control class " + cls.text);
      c.atom = it->second;
    }
    c.style = static_cast<uint32_t>(Number(0, 0xFFFFFFFFLL));
    for (int16_t& v : c.rect) v = static_cast<int16_t>(Number(-32768, 32767));
    return c;
  }

  // A version node: wLength, wValueLength, wType, key, value, children.
  static Bytes VersionNode(const std::u16string& key, const Bytes& value, uint32_t value_length, bool text,
                           const std::vector<Bytes>& children) {
    Bytes b;
    b.U16(0);
    b.U16(value_length);
    b.U16(text ? 1 : 0);
    b.Text(key, true);
    b.Align4();
    b.Raw(value);
    for (const Bytes& child : children) {
      b.Align4();
      b.Raw(child);
    }
    b.Put16(0, static_cast<uint32_t>(b.size()));
    return b;
  }

  void Version(int line) {
    uint32_t file[4] = {}, product[4] = {};
    std::vector<std::pair<std::u16string, std::u16string>> values;
    for (;;) {
      Token t = Keyword();
      if (t.text == "END") break;
      if (t.text == "FILEVERSION" || t.text == "PRODUCTVERSION") {
        uint32_t* parts = t.text == "FILEVERSION" ? file : product;
        for (int i = 0; i < 4; ++i) parts[i] = static_cast<uint32_t>(Number(0, 0xFFFF));
      } else if (t.text == "VALUE") {
        std::u16string key = ToUtf16(Text(), t.line);
        values.emplace_back(key, ToUtf16(Text(), t.line));
      } else {
        Fail(t.line, "expected FILEVERSION, PRODUCTVERSION, VALUE or END in VERSIONINFO");
      }
    }
    Bytes fixed;
    fixed.U32(0xFEEF04BD);
    fixed.U32(0x00010000);
    fixed.U32(file[0] << 16 | file[1]);
    fixed.U32(file[2] << 16 | file[3]);
    fixed.U32(product[0] << 16 | product[1]);
    fixed.U32(product[2] << 16 | product[3]);
    fixed.U32(0x3F);        // flags mask
    fixed.U32(0);           // flags
    fixed.U32(0x00040004);  // 32-bit Windows
    fixed.U32(2);           // a library
    fixed.U32(0);
    fixed.U32(0);
    fixed.U32(0);
    std::vector<Bytes> strings;
    for (const auto& v : values) {
      Bytes text;
      text.Text(v.second, true);
      strings.push_back(VersionNode(v.first, text, static_cast<uint32_t>(v.second.size() + 1), true, {}));
    }
    Bytes none;
    Bytes table = VersionNode(u"040904B0", none, 0, true, strings);
    Bytes string_info = VersionNode(u"StringFileInfo", none, 0, true, {table});
    Bytes translation;
    translation.U16(0x0409);
    translation.U16(1200);
    Bytes var = VersionNode(u"Translation", translation, 4, false, {});
    Bytes var_info = VersionNode(u"VarFileInfo", none, 0, true, {var});
    Add(Id(16), Id(1), VersionNode(u"VS_VERSION_INFO", fixed, 52, false, {string_info, var_info}), line);
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  std::vector<Resource> resources_;
  std::map<uint32_t, std::vector<std::u16string>> strings_;
  std::set<uint32_t> defined_;
};

Bytes Blob(const std::vector<Resource>& resources) {
  Bytes names;  // the string pool, placed after the entries
  size_t pool_start = kResourceHeaderSize + kResourceEntrySize * resources.size();
  auto key_value = [&](const Key& k) -> uint32_t {
    if (k.name.empty()) return k.id;
    uint32_t offset = static_cast<uint32_t>(pool_start + names.size());
    names.U16(static_cast<uint32_t>(k.name.size()));
    names.Text(k.name, false);
    return offset;
  };
  std::vector<uint32_t> types, keys;
  for (const Resource& r : resources) {
    types.push_back(key_value(r.type));
    keys.push_back(key_value(r.name));
  }
  names.Align4();
  Bytes b;
  for (char c : kResourceMagic) b.U8(static_cast<uint8_t>(c));
  b.U32(kResourceFormatVersion);
  b.U32(static_cast<uint32_t>(resources.size()));
  size_t offset = pool_start + names.size();
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    b.U32(types[i]);
    b.U32(keys[i]);
    b.U16(kResourceLanguage);
    b.U16((r.type.name.empty() ? 0 : kResourceTypeIsString) | (r.name.name.empty() ? 0 : kResourceNameIsString));
    b.U32(static_cast<uint32_t>(offset));
    b.U32(static_cast<uint32_t>(r.data.size()));
    offset += (r.data.size() + 3) / 4 * 4;
  }
  b.Raw(names);
  for (const Resource& r : resources) {
    b.Raw(r.data);
    b.Align4();
  }
  return b;
}

#ifndef RESCOMP_IN_PROCESS
std::string DepfileEscape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}
#endif

}  // namespace

#ifndef RESCOMP_IN_PROCESS
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: rescomp <script> <blob out> [<depfile out>]\n");
    return 2;
  }
  g_script = argv[1];
  g_inputs.push_back(g_script);  // a depfile without inputs would be dropped by the build
  size_t slash = g_script.rfind('/');
  g_folder = slash == std::string::npos ? "" : g_script.substr(0, slash + 1);
  std::ifstream in(g_script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "rescomp: cannot read %s\n", g_script.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  Bytes blob = Blob(Parser(Tokenize(text.str())).Run());
  std::string out_path = argv[2];
  {
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data().data()), static_cast<std::streamsize>(blob.size()));
    if (!out) {
      std::fprintf(stderr, "rescomp: cannot write %s\n", out_path.c_str());
      return 1;
    }
  }
  if (argc == 4) {
    std::ofstream dep(argv[3], std::ios::trunc);
    dep << DepfileEscape(out_path) << ":";
    for (const std::string& input : g_inputs) dep << " " << DepfileEscape(input);
    dep << "\n";
    if (!dep) {
      std::fprintf(stderr, "rescomp: cannot write %s\n", argv[3]);
      return 1;
    }
  }
  return 0;
}
#endif
