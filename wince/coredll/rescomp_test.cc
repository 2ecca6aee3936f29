// The resource compiler, run as the build runs it, and its blobs read back
// by the module loader's resource table.
#include <doctest/doctest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/test_device.h"
#include "wince/coredll/resource_table.h"
#include "windows.h"

namespace {

// Runs the resource compiler as a child process on scripts written into a scratch device's work
// directory, then checks its exit status, its error text, its depfile and the blob it wrote.
// Compile carries each script along that path and hands back all four results. It loads the table
// only when the exit status is 0, so a test has to require success before it looks up a resource.
// The failing cases search for a part of the error text, not the whole. Small builders make BMP
// files and PNG headers for the size and depth checks.
struct Compiled {
  int status = -1;
  std::string errors;
  std::string depfile;
  ResourceTable table;
};

// A file that cannot be opened reads as an empty string, just like an empty one, so callers that
// must tell the two apart look at the exit status or the path.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Compiled Compile(const TestDevice& scratch, const std::string& script) {
  std::string dir = scratch.HostPath("work");
  std::filesystem::create_directories(dir);
  // The stream is a temporary, destroyed at the end of the statement, so the script is flushed and
  // closed before the compiler starts.
  std::ofstream(dir + "/test.rc") << script;
  // The space in the name tests the depfile's escaping, and contents that do not start with "BM"
  // let the same file serve as a bad bitmap.
  std::ofstream(dir + "/data file.bin") << "DATA";
  // The single quotes keep a path with spaces in one shell argument. Standard error goes to a file
  // because std::system hands back nothing but a status.
  std::string command = std::string("'") + WINCE_RESCOMP + "' '" + dir + "/test.rc' '" + dir + "/out.rsrc' '" +
                        dir + "/out.d' 2> '" + dir + "/errors'";
  Compiled c;
  int raw = std::system(command.c_str());
  // std::system returns a wait status, not an exit code. A shell that did not exit normally gives
  // -1, which equals neither the 0 nor the 1 that the tests expect.
  c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  c.errors = ReadAll(dir + "/errors");
  c.depfile = ReadAll(dir + "/out.d");
  std::string blob = ReadAll(dir + "/out.rsrc");
  // A blob that the loader rejects ends the test case here, before a lookup could report a
  // misleading missing resource.
  if (c.status == 0) REQUIRE(c.table.Load(std::vector<uint8_t>(blob.begin(), blob.end())));
  return c;
}

// Reads a little-endian unit, bytes 01 50 giving 0x5001. The bound is required first, so a
// resource that is too short stops the test instead of being read past its end.
uint16_t Word(const ResourceEntry* e, size_t at) {
  REQUIRE(at + 2 <= e->size);
  return static_cast<uint16_t>(e->data[at] | e->data[at + 1] << 8);
}

}  // namespace

TEST_CASE("script errors name the line and fail the build") {
  TestDevice scratch;
  struct Case {
    const char* script;
    const char* message;
  };
  for (const Case& c : {Case{"STRINGTABLE\n 1 \"a\"\n 1 \"b\"\nEND\n", "test.rc:3: string defined twice"},
                        Case{"\n\nBOGUS 1\n", "test.rc:3: unknown statement BOGUS"},
                        Case{"STRINGTABLE\n 1 \"open\nEND\n", "test.rc:2: unterminated text"},
                        Case{"STRINGTABLE\n 70000 \"x\"\nEND\n", "test.rc:2: number out of range"},
                        Case{"MENU 1\nEND\n", "test.rc:1: empty menu"},
                        Case{"BITMAP 1 \"data file.bin\"\n", "test.rc:1: not a BMP file"},
                        Case{"HTML 1 \"absent.html\"\n", "test.rc:1: cannot read"},
                        Case{"RCDATA 0 TEXT \"x\"\n", "test.rc:1: id out of range"},
                        Case{"RCDATA 1 TEXT \"a\"\nRCDATA 1 TEXT \"b\"\n", "test.rc:2: resource defined twice"},
                        Case{"DIALOG 1 0 0 10 10\n STYLE 0x40\nEND\n", "test.rc:1: DS_SETFONT without FONT"},
                        Case{"STRINGTABLE\n 1 \"\\q\"\nEND\n", "test.rc:2: unknown escape"},
                        Case{"MENU 1\n \"ITEM\" \"x\" 1\nEND\n", "test.rc:2: expected a keyword"},
                        Case{"STRINGTABLE\n", "unexpected end of script"}}) {
    CAPTURE(c.script);
    Compiled out = Compile(scratch, c.script);
    // Exactly 1 is asked for, so a shell that cannot find the compiler, which exits with 127, does
    // not pass as a script error.
    CHECK(out.status == 1);
    CHECK(out.errors.find(c.message) != std::string::npos);
  }
}

TEST_CASE("texts the device's UTF-8 coder would replace are refused") {
  TestDevice scratch;
  struct Case {
    const char* script;
    const char* message;
  };
  // The byte ff never occurs in UTF-8, and ed a0 80 would encode the surrogate U+D800. The bytes
  // f0 9f 98 80 are valid but encode U+1F600, which does not fit in one UTF-16 unit. The last
  // script names a lone surrogate through an escape.
  for (const Case& c : {Case{"STRINGTABLE\n 1 \"a\xff\"\nEND\n", "test.rc:2: text is not UTF-8"},
                        Case{"STRINGTABLE\n 1 \"\xed\xa0\x80\"\nEND\n", "test.rc:2: text is not UTF-8"},
                        Case{"STRINGTABLE\n 1 \"\xf0\x9f\x98\x80\"\nEND\n",
                             "test.rc:2: text beyond the Basic Multilingual Plane"},
                        Case{"STRINGTABLE\n 1 \"\\ud800\"\nEND\n", "test.rc:2: bad \\u escape"}}) {
    CAPTURE(c.script);
    Compiled out = Compile(scratch, c.script);
    CHECK(out.status == 1);
    CHECK(out.errors.find(c.message) != std::string::npos);
  }
}

TEST_CASE("a NUL in a script stops the compiler with its file and line") {
  TestDevice scratch;
  // The lengths are given because a string built from a plain literal would end at the NUL. The
  // first script has 12 + 7 + 7 + 4 = 30 bytes with the NUL in a bare word; the second has it
  // inside a quoted text.
  for (const std::string& script : {std::string("STRINGTABLE\n 1 \"a\"\n 2 x\0y\nEND\n", 30),
                                    std::string("STRINGTABLE\n 1 \"a\"\n 2 \"b\0c\"\nEND\n", 32)}) {
    Compiled out = Compile(scratch, script);
    CHECK(out.status == 1);
    CHECK(out.errors.find("test.rc:3: NUL character in the script") != std::string::npos);
  }
}

TEST_CASE("dialog controls are laid out 4-aligned, with class atoms or names") {
  TestDevice scratch;
  Compiled out = Compile(scratch,
                         "DIALOG 7 1 2 30 40\n"
                         "  CAPTION \"Hi\"\n"
                         "  CONTROL \"OK\" 1 BUTTON 0x50010000 4 5 20 10\n"
                         "  CONTROL \"\" 2 \"DISPLAYCLASS\" 0x50000000 0 0 30 20\n"
                         "END\n");
  REQUIRE(out.status == 0);
  const ResourceEntry* d = out.table.Find(RT_DIALOG, MAKEINTRESOURCEW(7));
  REQUIRE(d != nullptr);
  // The control count follows the two 32-bit style fields, hence offset 8.
  CHECK(Word(d, 8) == 2);
  // Header: 18 bytes, menu, class, "Hi" -> 28 bytes; the first control at 28.
  CHECK(Word(d, 22) == u'H');
  size_t at = 28;
  // The style is the control's first field, so its high half lies at +2: 0x50010000 gives 0x5001.
  CHECK(Word(d, at + 2) == 0x5001);
  CHECK(Word(d, at + 8) == 4);
  CHECK(Word(d, at + 16) == 1);
  // 0xFFFF marks a class given as an atom, and the next word is the atom, 0x80 for a button. The
  // text therefore starts at +22, and "OK" with its terminator takes 6 bytes, up to +28.
  CHECK(Word(d, at + 18) == 0xFFFF);
  CHECK(Word(d, at + 20) == 0x80);
  CHECK(Word(d, at + 22) == u'O');
  CHECK(Word(d, at + 28) == 0);  // no creation data
  // The first control ends at 28 + 30 = 58, and the next one starts at the following multiple of
  // 4, which is 60.
  at = (at + 30 + 3) / 4 * 4;
  CHECK(Word(d, at + 16) == 2);
  // A class given by name has no 0xFFFF marker; its first letter stands where the marker would be.
  CHECK(Word(d, at + 18) == u'D');
}

TEST_CASE("the depfile lists the files a script reads") {
  TestDevice scratch;
  Compiled out = Compile(scratch, "RCDATA 1 \"data file.bin\"\nDATA RES_IMG 2 TEXT \"x\"\n");
  REQUIRE(out.status == 0);
  CHECK(out.depfile.find("out.rsrc:") != std::string::npos);
  // In a make rule a bare space separates two prerequisites, so the one in the file name has to be
  // escaped with a backslash.
  CHECK(out.depfile.find("data\\ file.bin") != std::string::npos);
  const ResourceEntry* data = out.table.Find(RT_RCDATA, MAKEINTRESOURCEW(1));
  REQUIRE(data != nullptr);
  CHECK(std::string(reinterpret_cast<const char*>(data->data), data->size) == "DATA");
}

namespace {

// Lowest byte first, as BMP fields are stored: 54 in 4 bytes is 36 00 00 00.
void PutLittle(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// Highest byte first, as PNG fields are stored: 13 becomes 00 00 00 0d.
void PutBig32(std::string* out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// A 24-bit BMP of width x height (negative height: top-down), black.
std::string Bmp24(int32_t width, int32_t height) {
  uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  // Each BMP row is padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32, so
  // 16 rows take 512.
  uint32_t body = (static_cast<uint32_t>(width) * 3 + 3) / 4 * 4 * rows;
  std::string b = "BM";
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header.
  PutLittle(&b, 54 + body, 4);
  PutLittle(&b, 0, 4);
  PutLittle(&b, 54, 4);
  PutLittle(&b, 40, 4);
  PutLittle(&b, static_cast<uint32_t>(width), 4);
  // The cast keeps the two's complement bits, so a reader that takes the field as signed gets the
  // negative height back.
  PutLittle(&b, static_cast<uint32_t>(height), 4);
  PutLittle(&b, 1, 2);
  PutLittle(&b, 24, 2);
  // The info header's fields so far take 16 bytes; these 24 zeros complete its 40.
  b.append(24, '\0');
  b.append(body, '\0');
  return b;
}

// The signature and IHDR chunk of a PNG (the compiler reads no further).
std::string PngHeader(uint32_t width, uint32_t height, int bit_depth, int colour_type) {
  std::string b("\x89PNG\r\n\x1a\n", 8);
  // The IHDR length counts its data alone: two 4-byte sizes, depth, colour type and three more
  // bytes make 13.
  PutBig32(&b, 13);
  b += "IHDR";
  PutBig32(&b, width);
  PutBig32(&b, height);
  b.push_back(static_cast<char>(bit_depth));
  b.push_back(static_cast<char>(colour_type));
  b.append(3, '\0');
  PutBig32(&b, 0);  // CRC, not checked
  return b;
}

}  // namespace

TEST_CASE("an image whose size or depth differs from the script fails the build at its line") {
  TestDevice scratch;
  // The images must exist before the first Compile call, which would otherwise be the one to
  // create the directory.
  std::filesystem::create_directories(scratch.HostPath("work"));
  std::ofstream(scratch.HostPath("work/logo.bmp"), std::ios::binary) << Bmp24(10, 16);
  std::ofstream(scratch.HostPath("work/top.bmp"), std::ios::binary) << Bmp24(9, -8);
  // Colour type 6 has four channels, so 8 bits each make the depth of 32 that the script has to
  // state. Colour type 0 has one channel, so the grey image below has a depth of 4.
  std::ofstream(scratch.HostPath("work/icon.png"), std::ios::binary) << PngHeader(31, 12, 8, 6);
  std::ofstream(scratch.HostPath("work/grey.png"), std::ios::binary) << PngHeader(9, 9, 4, 0);
  struct Case {
    const char* script;
    const char* message;  // null: compiles
  };
  for (const Case& c : {
           Case{"BITMAP 1 \"logo.bmp\" SIZE 10 16 DEPTH 24\n", nullptr},
           Case{"BITMAP 1 \"top.bmp\" SIZE 9 8 DEPTH 24\n", nullptr},
           Case{"DATA RES_IMG 1 \"icon.png\" SIZE 31 12 DEPTH 32\n", nullptr},
           Case{"DATA RES_IMG 1 \"grey.png\" SIZE 9 9 DEPTH 4\n", nullptr},
           Case{"BITMAP 1 \"logo.bmp\"\nBITMAP 2 \"logo.bmp\" SIZE 10 18 DEPTH 24\n",
                "test.rc:2: bitmap is 10x16 with 24 bits, the script says 10x18 with 24 bits"},
           Case{"\n\nBITMAP 1 \"logo.bmp\" SIZE 10 16 DEPTH 8\n",
                "test.rc:3: bitmap is 10x16 with 24 bits, the script says 10x16 with 8 bits"},
           Case{"BITMAP 1 \"top.bmp\" SIZE 8 9 DEPTH 24\n", "test.rc:1: bitmap is 9x8 with 24 bits"},
           Case{"\nDATA RES_IMG 13021 \"icon.png\" SIZE 31 13 DEPTH 32\n",
                "test.rc:2: PNG is 31x12 with 32 bits, the script says 31x13 with 32 bits"},
           Case{"DATA RES_IMG 1 \"icon.png\" SIZE 31 12 DEPTH 24\n", "test.rc:1: PNG is 31x12 with 32 bits"},
           Case{"DATA RES_IMG 1 \"logo.bmp\" SIZE 10 16 DEPTH 24\n", "test.rc:1: not a PNG file"},
           Case{"BITMAP 1 \"logo.bmp\" SIZE 10 16 24\n", "test.rc:1: expected DEPTH after SIZE"},
           Case{"BITMAP 1 \"logo.bmp\" SIZE 0 16 DEPTH 24\n", "test.rc:1: number out of range"},
       }) {
    CAPTURE(c.script);
    // The cases share one directory, so a blob left by an earlier successful case would make the
    // check for no output fail.
    std::filesystem::remove(scratch.HostPath("work/out.rsrc"));
    Compiled out = Compile(scratch, c.script);
    if (c.message == nullptr) {
      CHECK(out.status == 0);
      CHECK(out.errors.empty());
    } else {
      CHECK(out.status == 1);
      CHECK(out.errors.find(c.message) != std::string::npos);
      CHECK_FALSE(std::filesystem::exists(scratch.HostPath("work/out.rsrc")));
    }
  }
}
