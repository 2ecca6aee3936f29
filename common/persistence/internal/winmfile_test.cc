// WinmFile and WinmFileFactory on a fresh device: the data folder and its
// choice, names kept inside the folder, opening, reading past the end,
// lengths and positions, renaming, and listing a folder.
#include "common/persistence/public/winmfile.h"

#include <doctest/doctest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/base/public/scopedptr.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Goes through a byte vector and its count, so the result doesn't depend on a terminating zero.
// The cases compare names and paths as plain UTF-8 text this way.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

GString G(const char* text) { return GString::FromUtf8(text); }

// The length comes from the string's size, so zero bytes inside the text are kept.
GVector<uint8_t> Bytes(const std::string& text) {
  return GVector<uint8_t>(static_cast<int>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
}

// Must match the folder name "Ombrix Mobile" that the cases give the factory; with another name
// HostContents would look in the wrong place.
constexpr const char* kDataFolder = "Application Data/Ombrix Mobile/";

// The host contents of a data-folder file ("<missing>" when absent).
std::string HostContents(const TestDevice& device, const std::string& name) {
  // Reads through the host's own file system rather than WinmFile, so a check sees what really
  // reached the file and not what the class under test reports.
  std::ifstream in(device.HostPath(std::string(kDataFolder) + name), std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opening for writing does not cut an existing file, so shorter contents put over a longer file
// would leave its tail. The file closes on return, which a later Open of the same name needs,
// because an open file is not shared.
void PutFile(WinmFileFactory* factory, const char* name, const std::string& contents) {
  ScopedPtr<File> file(factory->Open(G(name), true));
  REQUIRE(file->Write(Bytes(contents)));
}

// Names the program as a device path for the scope of a test.
struct ProgramPathScope {
  // Has to be in place before the factory is constructed, since the constructor chooses the data
  // folder root from the program's path.
  explicit ProgramPathScope(const char* path) { setenv("WINCE_PROGRAM", path, 1); }
  ~ProgramPathScope() { unsetenv("WINCE_PROGRAM"); }
};

}  // namespace

TEST_CASE("The data folder is created below the application-data folder") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  CHECK(Utf8(factory.base_path()) == "\\Application Data\\Ombrix Mobile");
  CHECK(Utf8(factory.PathOf(G("a/b.dat"))) == "\\Application Data\\Ombrix Mobile\\a\\b.dat");
  // The constructor alone has made the folder: no file has been opened yet.
  CHECK(GetFileAttributesW(u"\\Application Data\\Ombrix Mobile") == FILE_ATTRIBUTE_DIRECTORY);
}

TEST_CASE("A program on a storage card keeps its data on that card") {
  struct Case {
    const char* profile;
    const char* program;
    const char* base;
  };
  // In order: a program deep in the card, a card name in other letter case (the base path takes
  // the listed spelling), a match on the second card, a program off the card, a folder that merely
  // begins with the card's name, and a device without the card library. The doubled backslash
  // after the card's name is part of the expected path, which is compared literally.
  Case cases[] = {
      {"storage_cards = Storage Card\n", "\\Storage Card\\Program Files\\Ombrix\\ombrixmobile.exe",
       "\\Storage Card\\\\Application Data\\Ombrix Mobile"},
      {"storage_cards = Storage Card\n", "\\STORAGE CARD\\ombrixmobile.exe",
       "\\Storage Card\\\\Application Data\\Ombrix Mobile"},
      {"storage_cards = Card A, Storage Card\n", "\\Storage Card\\ombrixmobile.exe",
       "\\Storage Card\\\\Application Data\\Ombrix Mobile"},
      {"storage_cards = Storage Card\n", "\\Program Files\\Ombrix\\ombrixmobile.exe",
       "\\Application Data\\Ombrix Mobile"},
      {"storage_cards = Storage Card\n", "\\Storage Cardx\\ombrixmobile.exe", "\\Application Data\\Ombrix Mobile"},
      {"storage_cards = Storage Card\nmodule.note_prj = 0\n", "\\Storage Card\\ombrixmobile.exe",
       "\\Application Data\\Ombrix Mobile"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    CAPTURE(c.program);
    TestDevice device(c.profile);
    ProgramPathScope program(c.program);
    WinmFileFactory factory(G("Ombrix Mobile"));
    CHECK(Utf8(factory.base_path()) == c.base);
    GString probe = factory.PathOf(G("probe"));
    // Creating a file shows that the base path also works on the device, doubled backslash
    // included, and is not just the expected text.
    ScopedPtr<File> file(OpenFile(probe, true));
    CHECK(GetFileAttributesW(probe.GetWideString()) != INVALID_FILE_ATTRIBUTES);
  }
}

TEST_CASE("Storage cards are the card library's folders") {
  TestDevice device("storage_cards = Storage Card, SD\n");
  GVector<GString> cards;
  // An entry present beforehand must be gone afterwards: the count below is 2, not 3, so the
  // listing replaces the vector's contents instead of appending.
  cards.Append(G("left over"));
  EnumStorageCards(&cards);
  REQUIRE(cards.count() == 2);
  CHECK(Utf8(cards[0]) == "Storage Card");
  CHECK(Utf8(cards[1]) == "SD");
}

TEST_CASE("A data folder that cannot be found or created ends the process") {
  // Creating the folder and looking up its root are separate steps of the constructor, and a
  // failure of either must be fatal.
  for (const char* call : {"CreateDirectoryW", "SHGetSpecialFolderPath"}) {
    CAPTURE(call);
    ExpectFatal([call] {
      WinceFaultArm(call, 1, ERROR_ACCESS_DENIED, true);
      WinmFileFactory factory(G("Ombrix Mobile"));
    });
  }
}

TEST_CASE("Names that would leave the data folder are refused") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "inside.dat", "x");
  // The file outside really exists and is closed again, so a null from Open below comes from the
  // refused name, not from a missing file or one held open.
  ScopedPtr<File> outside(OpenFile(G("\\outside.dat"), true));
  outside.Reset(nullptr);
  // The rule looks at the form of the name, not at where it ends up: "a\.." leads back to the
  // folder itself and the last entry names a file inside it, yet both are refused.
  const char* refused[] = {"..", "../outside.dat", "..\\outside.dat", "a/../../outside.dat", "a\\..",
                           "\\outside.dat", "/outside.dat", "\\Application Data\\Ombrix Mobile\\inside.dat"};
  for (const char* name : refused) {
    CAPTURE(name);
    CHECK(factory.PathOf(G(name)).IsEmpty());
    CHECK(factory.Open(G(name), false) == nullptr);
    CHECK(factory.Open(G(name), true) == nullptr);
    CHECK_FALSE(factory.Exists(G(name)));
    CHECK_FALSE(factory.Delete(G(name)));
    // Both ends of a rename are checked. Overwrite is set, so an existing target cannot be the
    // reason for the refusal.
    CHECK_FALSE(factory.Rename(G("inside.dat"), G(name), true));
    CHECK_FALSE(factory.Rename(G(name), G("moved.dat"), true));
  }
  CHECK(HostContents(device, "inside.dat") == "x");
  CHECK(GetFileAttributesW(u"\\outside.dat") != INVALID_FILE_ATTRIBUTES);
  // Two dots count only as a whole component; as part of a longer name they are ordinary
  // characters, and a single "." component is accepted.
  const char* allowed[] = {"..x", "x..", "a..b/c", "./x", "a/./b"};
  for (const char* name : allowed) {
    CAPTURE(name);
    CHECK_FALSE(factory.PathOf(G(name)).IsEmpty());
  }
}

TEST_CASE("A device path cannot leave the device root") {
  TestDevice device;
  // These calls bypass the factory and its check of names, so the refusal has to come from below
  // it. In the next line two ".." follow one folder, which climbs one level above the root.
  CHECK(OpenFile(G("\\..\\escaped.dat"), true) == nullptr);
  CHECK(OpenFile(G("\\Application Data\\..\\..\\escaped.dat"), true) == nullptr);
  CHECK_FALSE(CreateDirectories(G("\\..\\escaped")));
}

TEST_CASE("Opening a missing file for reading gives null and for writing creates it with its folders") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  CHECK(factory.Open(G("sub/dir/x.dat"), false) == nullptr);
  CHECK_FALSE(factory.Exists(G("sub/dir/x.dat")));
  ScopedPtr<File> file(factory.Open(G("sub/dir/x.dat"), true));
  CHECK(file->GetLength() == 0);
  CHECK(file->GetLastError() == kFileErrorNone);
  CHECK(HostContents(device, "sub/dir/x.dat").empty());
  // Held without sharing, the file cannot be opened a second time.
  CHECK_FALSE(factory.Exists(G("sub/dir/x.dat")));
  file.Reset(nullptr);
  // Closing the file is what makes it visible to Exists again. A folder, as in the next check,
  // does not count as existing.
  CHECK(factory.Exists(G("sub/dir/x.dat")));
  CHECK_FALSE(factory.Exists(G("sub/dir")));
}

TEST_CASE("Opening for writing keeps what the file holds") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "keep.dat", "abcdef");
  ScopedPtr<File> file(factory.Open(G("keep.dat"), true));
  CHECK(file->GetLength() == 6);
  // Writing starts at position 0: two bytes replace "ab" and the other four stay, giving "XYcdef".
  CHECK(file->Write(Bytes("XY")));
  file.Reset(nullptr);
  CHECK(HostContents(device, "keep.dat") == "XYcdef");
}

TEST_CASE("Reading past the end appends what there is and reports a short read") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "r.dat", "0123456789");
  ScopedPtr<File> file(factory.Open(G("r.dat"), false));
  // The leading ">" shows that Read appends. From position 6 of 10 only "6789" is left for a
  // request of 10, so the call fails but still delivers those four bytes.
  GVector<uint8_t> out = Bytes(">");
  REQUIRE(file->Seek(6));
  CHECK_FALSE(file->Read(&out, 10, false));
  CHECK(file->GetLastError() == kFileErrorShortRead);
  CHECK(out.Equals(Bytes(">6789")));
  REQUIRE(file->Seek(0));
  CHECK(file->Read(&out, 2, false));
  CHECK(file->GetLastError() == kFileErrorNone);
  CHECK(out.Equals(Bytes(">678901")));
  // At position 2 both requested bytes are there, yet expect_short makes the call report a short
  // read even when the full count arrives.
  CHECK_FALSE(file->Read(&out, 2, true));
  CHECK(file->GetLastError() == kFileErrorShortRead);
}

TEST_CASE("Writing to a full disk is a short write") {
  // The first write takes 3 of the 4 free bytes; the second needs 5 with 1 left.
  TestDevice device("disk.free_bytes = 4\n");
  WinmFileFactory factory(G("Ombrix Mobile"));
  ScopedPtr<File> file(factory.Open(G("w.dat"), true));
  CHECK(file->Write(Bytes("123")));
  CHECK_FALSE(file->Write(Bytes("45678")));
  CHECK(file->GetLastError() == kFileErrorShortWrite);
}

TEST_CASE("Lengths and positions") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  ScopedPtr<File> file(factory.Open(G("l.dat"), true));
  REQUIRE(file->Write(Bytes("0123456789")));

  // Cutting below the position leaves it at the new end.
  CHECK(file->SetLength(4));
  CHECK(file->GetLength() == 4);
  // The position was 10 and is now 4, so "Z" lands right behind "0123" and the file is 5 bytes
  // long.
  REQUIRE(file->Write(Bytes("Z")));
  // Growing keeps the position.
  REQUIRE(file->Seek(1));
  CHECK(file->SetLength(8));
  REQUIRE(file->Write(Bytes("Y")));
  file.Reset(nullptr);
  // Growing from 5 to 8 adds three zero bytes, and "Y" went to position 1. The explicit length 8
  // is needed because the literal would otherwise end at its first zero.
  CHECK(HostContents(device, "l.dat") == std::string("0Y23Z\0\0\0", 8));

  file.Reset(factory.Open(G("l.dat"), true));
  // 0xFFFFFFFF is also the value SetFilePointer returns for failure; it is refused both as a
  // position and as a length.
  CHECK_FALSE(file->Seek(0xFFFFFFFFull));
  CHECK(file->GetLastError() == kFileErrorIo);
  CHECK_FALSE(file->SetLength(0xFFFFFFFFull));
  CHECK(file->GetLastError() == kFileErrorIo);
  CHECK(file->Flush());
  // A successful call clears the error left by the one before.
  CHECK(file->GetLastError() == kFileErrorNone);

  WinceFaultArm("SetFilePointer", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(file->Seek(2));
  CHECK(file->GetLastError() == kFileErrorIo);
  WinceFaultArm("GetFileSize", 1, ERROR_GEN_FAILURE, false);
  // 0 is also the length of an empty file, so only GetLastError tells the two apart.
  CHECK(file->GetLength() == 0);
  CHECK(file->GetLastError() == kFileErrorIo);
  // Even a full disk is reported as kFileErrorIo here; kFileErrorShortWrite belongs to Write.
  WinceFaultArm("SetEndOfFile", 1, ERROR_DISK_FULL, false);
  CHECK_FALSE(file->SetLength(100));
  CHECK(file->GetLastError() == kFileErrorIo);
  WinceFaultArm("FlushFileBuffers", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(file->Flush());
  CHECK(file->GetLastError() == kFileErrorIo);
}

TEST_CASE("Rename without overwrite leaves an existing target and with overwrite replaces it") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "from.dat", "new");
  PutFile(&factory, "to.dat", "old");
  CHECK_FALSE(factory.Rename(G("missing.dat"), G("x.dat"), true));
  CHECK_FALSE(factory.Rename(G("from.dat"), G("to.dat"), false));
  CHECK(HostContents(device, "from.dat") == "new");
  CHECK(HostContents(device, "to.dat") == "old");

  CHECK(factory.Rename(G("from.dat"), G("to.dat"), true));
  CHECK(HostContents(device, "from.dat") == "<missing>");
  CHECK(HostContents(device, "to.dat") == "new");
  // The old target waits under this name during the move and must be gone once the rename has
  // succeeded.
  CHECK(HostContents(device, "to.dat.replaced") == "<missing>");

  // The folder "deeper" does not exist yet, so the rename has to create it.
  CHECK(factory.Rename(G("to.dat"), G("deeper/moved.dat"), false));
  CHECK(HostContents(device, "deeper/moved.dat") == "new");
}

TEST_CASE("Rename with overwrite keeps the target when the move fails") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "from.dat", "new");
  PutFile(&factory, "to.dat", "old");
  // The first move puts the old target aside, the second brings the new file in. Failing the first
  // leaves both files where they were; failing the second requires the target to be moved back.
  for (int nth : {1, 2}) {
    CAPTURE(nth);
    WinceFaultArm("MoveFileW", nth, ERROR_ACCESS_DENIED, false);
    CHECK_FALSE(factory.Rename(G("from.dat"), G("to.dat"), true));
    WinceFaultClear("MoveFileW");
    CHECK(HostContents(device, "from.dat") == "new");
    CHECK(HostContents(device, "to.dat") == "old");
  }
  // A target held open cannot be moved aside: nothing changes.
  ScopedPtr<File> held(factory.Open(G("to.dat"), false));
  CHECK_FALSE(factory.Rename(G("from.dat"), G("to.dat"), true));
  held.Reset(nullptr);
  CHECK(HostContents(device, "to.dat") == "old");
  CHECK(HostContents(device, "from.dat") == "new");
}

TEST_CASE("Free space of the data folder's volume") {
  TestDevice device("disk.free_bytes = 12345\n");
  WinmFileFactory factory(G("Ombrix Mobile"));
  uint64_t bytes = 0;
  CHECK(factory.GetFreeSpace(&bytes));
  CHECK(bytes == 12345);
  WinceFaultArm("GetDiskFreeSpaceExW", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(factory.GetFreeSpace(&bytes));
}

TEST_CASE("Existing folders count as created and a parent needs a backslash") {
  TestDevice device;
  CHECK(CreateDirectories(G("\\a\\b\\c")));
  // The second call meets folders that are already there and must still succeed.
  CHECK(CreateDirectories(G("\\a\\b\\c")));
  CHECK(GetFileAttributesW(u"\\a\\b\\c") == FILE_ATTRIBUTE_DIRECTORY);
  CHECK(CreateParentDirectories(G("\\p\\q\\file.dat")));
  CHECK(GetFileAttributesW(u"\\p\\q") == FILE_ATTRIBUTE_DIRECTORY);
  // The last component is taken for a file name, so no folder of that name may appear.
  CHECK(GetFileAttributesW(u"\\p\\q\\file.dat") == INVALID_FILE_ATTRIBUTES);
  CHECK_FALSE(CreateParentDirectories(G("file.dat")));
  // The first folder is created and the second is denied, which fails the whole call.
  WinceFaultArm("CreateDirectoryW", 2, ERROR_ACCESS_DENIED, false);
  CHECK_FALSE(CreateDirectories(G("\\x\\y\\z")));
}

TEST_CASE("FileEnumerator lists matching entries one pending entry at a time") {
  TestDevice device;
  WinmFileFactory factory(G("Ombrix Mobile"));
  PutFile(&factory, "locale_de.dll", "12345");
  PutFile(&factory, "other.txt", "1");
  REQUIRE(CreateDirectories(factory.PathOf(G("locale_fr"))));

  FileEnumerator enumerator(factory.PathOf(G("locale_*")));
  std::vector<std::string> seen;
  while (enumerator.Next()) {
    GString name = enumerator.name();
    // With an entry pending, Next must not advance; otherwise this second call would skip an
    // entry.
    CHECK(enumerator.Next());
    CHECK(enumerator.name().Equals(name));
    FileEnumerator::Kind kind;
    GString taken;
    uint32_t size = 0;
    // Take is what lets the loop move on: without it the same entry would stay pending and the
    // loop would never end.
    enumerator.Take(&kind, &taken, &size);
    CHECK(enumerator.kind() == FileEnumerator::kNone);
    CHECK(enumerator.name().IsEmpty());
    CHECK(enumerator.size() == 0);
    seen.push_back(Utf8(taken) + (kind == FileEnumerator::kDirectory ? "/" : ":" + std::to_string(size)));
  }
  // Sorted because the listing's order is not part of what is checked.
  std::sort(seen.begin(), seen.end());
  CHECK(seen == std::vector<std::string>{"locale_de.dll:5", "locale_fr/"});
  CHECK_FALSE(enumerator.Next());

  FileEnumerator none(factory.PathOf(G("nothing_*")));
  CHECK_FALSE(none.Next());
  // A finished listing stays finished, also when nothing matched from the start.
  CHECK_FALSE(none.Next());
}
