// File handles: dispositions, sharing, transfers, the file pointer and size,
// faults, short writes, a full disk and _wfopen.
#include <doctest/doctest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince/coredll/device_files.h"
#include "wince/coredll/handles.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"

namespace {

// Reads the host file directly, past the file calls under test. A missing file gives an empty
// string just as an empty one does, so a test that must tell them apart asks access() first.
std::string HostContents(const TestDevice& device, const std::string& relative) {
  std::ifstream in(device.HostPath(relative), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held. The stream is a temporary that is flushed and closed at the end
// of the statement, so the bytes are on the host before the next call opens the file.
void WriteHostFile(const TestDevice& device, const std::string& relative, const std::string& text) {
  std::ofstream(device.HostPath(relative), std::ios::binary) << text;
}

// With the defaults the handle reads and writes and shares nothing, so a test that keeps one open
// shuts out later openers of that file until it closes it.
HANDLE Open(const WCHAR* path, DWORD disposition, DWORD share = 0, DWORD access = GENERIC_READ | GENERIC_WRITE) {
  return CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The count is passed on after a failure too, and starts at 0 so that it is defined even when the
// call stores nothing.
bool Write(HANDLE file, const std::string& text, DWORD* written = nullptr) {
  DWORD count = 0;
  BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
  if (written != nullptr) *written = count;
  return ok == TRUE;
}

// Keeps a failed call ("failed") apart from a successful read at the end of the file (""). The
// buffer is cut to the bytes actually read, so asking for 10 where 4 are left gives a string of 4.
std::string Read(HANDLE file, DWORD count) {
  std::string buffer(count, '\0');
  DWORD read = 0;
  if (!ReadFile(file, &buffer[0], count, &read, nullptr)) return "failed";
  buffer.resize(read);
  return buffer;
}

}  // namespace

TEST_CASE("each disposition opens, creates or fails and reports as the platform does") {
  TestDevice device;
  // last_error is checked on success as well: CREATE_ALWAYS and OPEN_ALWAYS open an existing file
  // and still report ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there.
  struct Case {
    DWORD disposition;
    bool file_exists;
    bool opens;
    DWORD last_error;
    std::string contents_after;  // "-" for no file
  } cases[] = {
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, "-"},
      {TRUNCATE_EXISTING, true, true, 0, ""},
  };
  for (const auto& c : cases) {
    CAPTURE(c.disposition);
    CAPTURE(c.file_exists);
    // Both spellings go, because a row may leave its file under either one and a leftover would
    // turn a "no file" row into an "existing file" row.
    unlink(device.HostPath("f.txt").c_str());
    unlink(device.HostPath("F.TXT").c_str());
    if (c.file_exists) WriteHostFile(device, "f.txt", "old");
    // A value that no row expects: the rows with last_error 0 then show that a successful open
    // clears the error instead of leaving the old one.
    SetLastError(12345);
    HANDLE file = Open(u"\\F.TXT", c.disposition);
    CHECK((file != INVALID_HANDLE_VALUE) == c.opens);
    CHECK(GetLastError() == c.last_error);
    if (file != INVALID_HANDLE_VALUE) CHECK(CloseHandle(file));
    // An existing file keeps its spelling; a new one takes the one asked for.
    const std::string name = c.file_exists ? "f.txt" : "F.TXT";
    bool exists = access(device.HostPath(name).c_str(), F_OK) == 0;
    CHECK(exists == (c.contents_after != "-"));
    if (exists) CHECK(HostContents(device, name) == c.contents_after);
  }
}

TEST_CASE("opening fails for a missing folder, a folder itself and a bad disposition") {
  TestDevice device;
  // OPEN_ALWAYS creates a missing file but not a missing folder, hence the path error and not the
  // file error.
  HANDLE file = Open(u"\\missing\\f.txt", OPEN_ALWAYS);
  CHECK(file == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);
  CHECK(CreateDirectoryW(u"\\folder", nullptr));
  CHECK(Open(u"\\folder", OPEN_EXISTING, 0, GENERIC_READ) == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  // The dispositions run from CREATE_NEW (1) to TRUNCATE_EXISTING (5), so 9 is none of them.
  CHECK(Open(u"\\f.txt", 9) == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
  // A path that climbs above the device's root is refused as a bad name, even with a disposition
  // that could create the file.
  CHECK(Open(u"\\..\\f.txt", OPEN_ALWAYS) == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_INVALID_NAME);
}

TEST_CASE("share mode 0 keeps a second opener out, in this process and in another") {
  TestDevice device;
  HANDLE held = Open(u"\\shared.dat", OPEN_ALWAYS, 0);
  REQUIRE(held != INVALID_HANDLE_VALUE);
  // What the second opener offers makes no difference, since the first one grants nothing. The
  // other spelling shows that sharing belongs to the file and not to the name it was opened by.
  for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
    CHECK(Open(u"\\SHARED.DAT", OPEN_EXISTING, share, GENERIC_READ) == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_SHARING_VIOLATION);
  }
  // The child's exit code carries its error back. ERROR_SHARING_VIOLATION is 32, which fits the 8
  // bits of an exit status, and 0 means that the open wrongly succeeded.
  ChildResult child = RunInChild([] {
    HANDLE other = Open(u"\\shared.dat", OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
    _exit(other == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0);
  });
  CHECK(child.exit_code == ERROR_SHARING_VIOLATION);
  CHECK(CloseHandle(held));
  HANDLE again = Open(u"\\shared.dat", OPEN_EXISTING, 0);
  CHECK(again != INVALID_HANDLE_VALUE);
  CHECK(CloseHandle(again));
}

TEST_CASE("openers that allow sharing coexist across processes, and keep out an exclusive one") {
  TestDevice device;
  HANDLE first = Open(u"\\log.txt", OPEN_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE);
  REQUIRE(first != INVALID_HANDLE_VALUE);
  // The first handle also writes, so this reader has to offer write sharing although it only reads
  // itself.
  HANDLE second = Open(u"\\log.txt", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ);
  CHECK(second != INVALID_HANDLE_VALUE);
  // Exit code 1 means the sharing open failed, 2 that the exclusive one was not refused with a
  // sharing violation, and 0 that both went as expected.
  ChildResult child = RunInChild([] {
    HANDLE shared = Open(u"\\log.txt", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ);
    if (shared == INVALID_HANDLE_VALUE) _exit(1);
    HANDLE exclusive = Open(u"\\log.txt", OPEN_EXISTING, 0, GENERIC_READ);
    _exit(exclusive == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 2);
  });
  CHECK(child.exit_code == 0);
  CHECK(CloseHandle(first));
  CHECK(CloseHandle(second));
}

namespace {

// The twelve ways to open: access read, write or both, each with sharing
// none, read, write or both.
struct OpenKind {
  DWORD access;
  DWORD share;
};
// The order is that of the rows and columns of kSharingTable, so the two must change together. The
// index is 4 times the access group plus the sharing: write access with read sharing is 4 * 1 + 1
// = 5. Row 5 has '+' in columns 2 and 3, the readers that offer write sharing.
std::vector<OpenKind> OpenKinds() {
  std::vector<OpenKind> kinds;
  for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{GENERIC_READ | GENERIC_WRITE}}) {
    for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_WRITE},
                        DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
      kinds.push_back({access, share});
    }
  }
  return kinds;
}

// Row: the first opener's kind; column: the second's ('+' opens, '-' is a
// sharing violation). A reader needs the other's read sharing, a writer its
// write sharing, both ways round.
const char* const kSharingTable[] = {
    "------------",  // read, sharing none
    "-+-+--------",  // read, sharing read
    "-----+-+----",  // read, sharing write
    "-+-+-+-+-+-+",  // read, sharing both
    "------------",  // write, sharing none
    "--++--------",  // write, sharing read
    "------++----",  // write, sharing write
    "--++--++--++",  // write, sharing both
    "------------",  // both, sharing none
    "---+--------",  // both, sharing read
    "-------+----",  // both, sharing write
    "---+---+---+",  // both, sharing both
};

// '+' when the second opener gets the file, '-' on a sharing violation, '?'
// on anything else; the handle is closed again.
char SecondOpener(const OpenKind& kind) {
  // OPEN_EXISTING neither creates nor empties the file, so one attempt cannot affect the next, and
  // a missing file shows up as '?'.
  HANDLE handle = Open(u"\\table.dat", OPEN_EXISTING, kind.share, kind.access);
  if (handle != INVALID_HANDLE_VALUE) {
    // Left open, this handle would count as a further opener against the kinds tried after it.
    CloseHandle(handle);
    return '+';
  }
  return GetLastError() == ERROR_SHARING_VIOLATION ? '-' : '?';
}

}  // namespace

TEST_CASE("each opener's reading needs the others' read sharing and its writing their write sharing") {
  TestDevice device;
  // The file has to be there beforehand, as both openers use OPEN_EXISTING.
  WriteHostFile(device, "table.dat", "x");
  const std::vector<OpenKind> kinds = OpenKinds();
  for (size_t first = 0; first < kinds.size(); ++first) {
    CAPTURE(first);
    // Held during all twelve second opens here and the twelve in the child, so each pair of kinds
    // is tried within one process and across two.
    HANDLE held = Open(u"\\table.dat", OPEN_EXISTING, kinds[first].share, kinds[first].access);
    REQUIRE(held != INVALID_HANDLE_VALUE);
    std::string here;
    for (const OpenKind& second : kinds) here.push_back(SecondOpener(second));
    CHECK(here == kSharingTable[first]);
    // The same from another process of the device; its answers come back as
    // its error output.
    ChildResult child = RunInChild([&] {
      std::string there;
      for (const OpenKind& second : kinds) there.push_back(SecondOpener(second));
      std::fprintf(stderr, "%s", there.c_str());
    });
    CHECK(child.exit_code == 0);
    CHECK(child.stderr_text == kSharingTable[first]);
    CHECK(CloseHandle(held));
  }
  // With every opener gone, nothing of their sharing is left.
  HANDLE exclusive = Open(u"\\table.dat", OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
  CHECK(exclusive != INVALID_HANDLE_VALUE);
  CHECK(CloseHandle(exclusive));
}

TEST_CASE("an opener that ended with its process leaves no sharing behind") {
  TestDevice device;
  WriteHostFile(device, "gone.dat", "x");
  // _exit ends the child without CloseHandle, so only the end of the process can release the file.
  // Exit code 1 keeps a failed open from passing as a released one.
  ChildResult child = RunInChild([] {
    HANDLE held = Open(u"\\gone.dat", OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
    _exit(held == INVALID_HANDLE_VALUE ? 1 : 0);  // the handle is never closed
  });
  CHECK(child.exit_code == 0);
  // Asks for both accesses and shares nothing, so a claim left by the child in either direction
  // would refuse it.
  HANDLE after = Open(u"\\gone.dat", OPEN_EXISTING, 0, GENERIC_READ | GENERIC_WRITE);
  CHECK(after != INVALID_HANDLE_VALUE);
  CHECK(CloseHandle(after));
}

TEST_CASE("reads, writes, the file pointer and the end of file") {
  TestDevice device;
  HANDLE file = Open(u"\\data.bin", CREATE_ALWAYS);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  DWORD written = 0;
  CHECK(Write(file, "0123456789", &written));
  CHECK(written == 10);
  // Starts at a value other than 0 to show that the call stores the high half even when it is
  // zero.
  DWORD high = 7;
  CHECK(GetFileSize(file, &high) == 10);
  CHECK(high == 0);

  CHECK(SetFilePointer(file, 6, nullptr, FILE_BEGIN) == 6);
  CHECK(Read(file, 10) == "6789");  // fewer bytes at the end, still success
  CHECK(Read(file, 10) == "");
  // The reads left the pointer at the end, 10. Three back from the end is 7, two back from there
  // is 5, and reading two bytes brings it to 7 again.
  CHECK(SetFilePointer(file, -3, nullptr, FILE_END) == 7);
  CHECK(SetFilePointer(file, -2, nullptr, FILE_CURRENT) == 5);
  CHECK(Read(file, 2) == "56");

  // From 7, eight back would be -1. A position before the start is an error and is not cut to 0.
  CHECK(SetFilePointer(file, -8, nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER);
  CHECK(GetLastError() == ERROR_NEGATIVE_SEEK);
  // The move methods are 0 to 2, so 3 is the first invalid one.
  CHECK(SetFilePointer(file, 0, nullptr, 3) == INVALID_SET_FILE_POINTER);
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);

  // With a pointer for the high half the distance is 64 bits wide; the zero here keeps the target
  // at 4.
  LONG high_distance = 0;
  CHECK(SetFilePointer(file, 4, &high_distance, FILE_BEGIN) == 4);
  // The file is cut at the pointer, which leaves "0123".
  CHECK(SetEndOfFile(file));
  CHECK(GetFileSize(file, nullptr) == 4);
  // Moving past the end is allowed and does not change the size; the SetEndOfFile after it does.
  CHECK(SetFilePointer(file, 8, nullptr, FILE_BEGIN) == 8);
  CHECK(SetEndOfFile(file));  // grows, zero-filled
  CHECK(FlushFileBuffers(file));
  CHECK(CloseHandle(file));
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  CHECK(HostContents(device, "data.bin") == std::string("0123\0\0\0\0", 8));
}

TEST_CASE("a handle does only what its access allows, and a closed one nothing") {
  TestDevice device;
  WriteHostFile(device, "r.txt", "abc");
  HANDLE reader = Open(u"\\r.txt", OPEN_EXISTING, FILE_SHARE_READ, GENERIC_READ);
  REQUIRE(reader != INVALID_HANDLE_VALUE);
  CHECK_FALSE(Write(reader, "x"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  CHECK_FALSE(SetEndOfFile(reader));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  HANDLE writer = Open(u"\\w.txt", CREATE_ALWAYS, 0, GENERIC_WRITE);
  CHECK(Read(writer, 1) == "failed");
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  CHECK(CloseHandle(writer));
  CHECK(CloseHandle(reader));
  // The old handle value is used again on purpose: after the close it must be reported as invalid,
  // no longer as lacking access.
  CHECK(Read(reader, 1) == "failed");
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK_FALSE(CloseHandle(reader));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(HostContents(device, "r.txt") == "abc");
}

TEST_CASE("a read-only file opens for reading only and cannot be truncated") {
  TestDevice device;
  WriteHostFile(device, "ro.txt", "keep");
  REQUIRE(SetFileAttributesW(u"\\ro.txt", FILE_ATTRIBUTE_READONLY));
  // Open asks for reading and writing by default, so even OPEN_EXISTING is refused. The other two
  // must be refused before they empty the file, which the "keep" read below confirms.
  for (DWORD disposition : {DWORD{OPEN_EXISTING}, DWORD{CREATE_ALWAYS}, DWORD{TRUNCATE_EXISTING}}) {
    CHECK(Open(u"\\ro.txt", disposition) == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  }
  HANDLE reader = Open(u"\\ro.txt", OPEN_EXISTING, 0, GENERIC_READ);
  CHECK(Read(reader, 10) == "keep");
  CHECK(CloseHandle(reader));
}

TEST_CASE("every file call fails as armed in the fault table and changes nothing") {
  TestDevice device;
  HANDLE file = Open(u"\\f.bin", CREATE_ALWAYS);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  REQUIRE(Write(file, "abcd"));
  // The lambdas hold the failing call back until its fault is armed. Each returns true when the
  // call reports failure in its own way, be it FALSE, an invalid handle or an invalid size.
  struct Case {
    const char* call;
    std::function<bool()> fails;
  } cases[] = {
      {"CreateFileW", [] { return Open(u"\\g.bin", CREATE_ALWAYS) == INVALID_HANDLE_VALUE; }},
      {"WriteFile", [&] { return !Write(file, "zz"); }},
      {"ReadFile", [&] { return Read(file, 1) == "failed"; }},
      {"SetFilePointer", [&] { return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER; }},
      {"SetEndOfFile", [&] { return !SetEndOfFile(file); }},
      {"GetFileSize", [&] { return GetFileSize(file, nullptr) == INVALID_FILE_SIZE; }},
      {"FlushFileBuffers", [&] { return !FlushFileBuffers(file); }},
      {"CloseHandle", [&] { return !CloseHandle(file); }},
  };
  for (const auto& c : cases) {
    CAPTURE(c.call);
    // A count of 1 hits the very next call and is then used up, which is why GetFileSize and
    // CloseHandle work again after the loop.
    WinceFaultArm(c.call, 1, ERROR_GEN_FAILURE, false);
    CHECK(c.fails());
    CHECK(GetLastError() == ERROR_GEN_FAILURE);
  }
  // The failed CreateFileW must not have left a new file behind.
  CHECK(access(device.HostPath("g.bin").c_str(), F_OK) != 0);
  CHECK(GetFileSize(file, nullptr) == 4);  // the handle stayed open
  CHECK(CloseHandle(file));
  CHECK(HostContents(device, "f.bin") == "abcd");
}

TEST_CASE("an armed short write keeps fewer bytes and reports them as success") {
  TestDevice device;
  HANDLE file = Open(u"\\short.bin", CREATE_ALWAYS);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  // The count 2 lets the first write through and hits the second. For this entry the third
  // argument is the number of bytes kept, not an error code.
  WinceFaultArm("WriteFile.short", 2, 3, false);
  DWORD written = 0;
  CHECK(Write(file, "first", &written));
  CHECK(written == 5);
  CHECK(Write(file, "second", &written));
  CHECK(written == 3);
  // 100 is more than the two bytes requested, so the write is held to one byte less than the
  // request: 1.
  WinceFaultArm("WriteFile.short", 1, 100, false);
  CHECK(Write(file, "xy", &written));
  CHECK(written == 1);  // never the whole request
  CHECK(CloseHandle(file));
  // The pieces are "first", the 3 bytes "sec" and the single "x", so each write went on where the
  // bytes really kept had ended.
  CHECK(HostContents(device, "short.bin") == "firstsecx");
}

TEST_CASE("a full disk refuses writes that grow a file but not rewrites in place") {
  TestDevice device("disk.free_bytes = 4\n");
  HANDLE file = Open(u"\\full.bin", CREATE_ALWAYS);
  REQUIRE(file != INVALID_HANDLE_VALUE);
  CHECK(Write(file, "1234"));
  // Growing by five bytes is over the limit of four, whether or not the first write is counted
  // against it.
  CHECK_FALSE(Write(file, "12345"));
  CHECK(GetLastError() == ERROR_DISK_FULL);
  // The profile changes while the file is open, and the next write already follows the new value.
  device.WriteProfile("disk.free_bytes = 0\n");
  CHECK_FALSE(Write(file, "5"));
  CHECK(GetLastError() == ERROR_DISK_FULL);
  // Moving the pointer takes no space; only making the file reach it does.
  CHECK(SetFilePointer(file, 100, nullptr, FILE_BEGIN) == 100);
  CHECK_FALSE(SetEndOfFile(file));
  CHECK(GetLastError() == ERROR_DISK_FULL);
  // Back at the start, the four bytes replace four existing ones. The file does not grow, so the
  // write passes with nothing free.
  CHECK(SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0);
  CHECK(Write(file, "abcd"));
  CHECK(CloseHandle(file));
  CHECK(HostContents(device, "full.bin") == "abcd");
}

TEST_CASE("_wfopen opens device paths with the C runtime's modes and sharing") {
  TestDevice device;
  FILE* out = _wfopen(u"\\Notes.txt", u"w");
  REQUIRE(out != nullptr);
  std::fputs("one", out);
  std::fclose(out);
  // The other spelling must reach the file created as Notes.txt and add to it, not create a second
  // one.
  FILE* append = _wfopen(u"\\NOTES.TXT", u"ab");
  REQUIRE(append != nullptr);
  std::fputs("two", append);
  std::fclose(append);
  CHECK(HostContents(device, "Notes.txt") == "onetwo");

  FILE* in = _wfopen(u"\\notes.txt", u"r");
  REQUIRE(in != nullptr);
  char text[16] = {};
  CHECK(std::fread(text, 1, sizeof text - 1, in) == 6);
  std::fclose(in);

  CHECK(_wfopen(u"\\missing.txt", u"r") == nullptr);
  CHECK(errno == ENOENT);
  CHECK(_wfopen(u"\\notes.txt", u"q") == nullptr);
  CHECK(errno == EINVAL);
  // The exclusive handle shows that _wfopen obeys the same sharing rules as CreateFileW and leaves
  // the platform's error for GetLastError.
  HANDLE held = Open(u"\\notes.txt", OPEN_EXISTING, 0);
  CHECK(_wfopen(u"\\notes.txt", u"r") == nullptr);
  CHECK(GetLastError() == ERROR_SHARING_VIOLATION);
  CHECK(CloseHandle(held));
  WinceFaultArm("_wfopen", 1, ERROR_ACCESS_DENIED, false);
  CHECK(_wfopen(u"\\notes.txt", u"r") == nullptr);
}

TEST_CASE("a device name opens through its registered driver, an unknown one not at all") {
  TestDevice device;
  // A type local to this test: finding the handle as a DeviceObject proves that it came from the
  // driver registered below and not from a file open.
  struct DeviceObject : WinceHandleObject {};
  // Static, so that the lambda can set it without a capture.
  static DWORD opened_with = 0;
  WinceRegisterDeviceFile(u"TST1:", [](DWORD access, DWORD) {
    opened_with = access;
    return WinceAddHandle(std::make_shared<DeviceObject>());
  });
  // Registered as TST1: and opened in lower case, so device names ignore letter case as file names
  // do.
  HANDLE handle = CreateFileW(u"tst1:", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK(static_cast<bool>(WinceFindHandleOf<DeviceObject>(handle)));
  CHECK(opened_with == GENERIC_READ);
  CHECK(CloseHandle(handle));
  // OPEN_EXISTING on a device name without a driver reports a missing file.
  CHECK(CreateFileW(u"UIO9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
}
