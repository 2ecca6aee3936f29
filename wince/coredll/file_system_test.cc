// Entries of the file system: delete, move, copy, folders, attributes, free
// space, special folders, and searches with wildcards.
#include <doctest/doctest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"
#include "wince_strings.h"

namespace {

// Writes past the API, straight to the host, so no fault, sharing mark or stored attribute comes
// into play. The folder must exist already, as the stream creates none.
void WriteHostFile(const TestDevice& device, const std::string& relative, const std::string& text) {
  std::ofstream(device.HostPath(relative), std::ios::binary) << text;
}

// Gives an empty string for a missing file as well as for an empty one, so checks for absence use
// HostExists instead.
std::string HostContents(const TestDevice& device, const std::string& relative) {
  std::ifstream in(device.HostPath(relative), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The name goes to the host as spelled, so relative has to carry the stored case where the host
// tells cases apart.
bool HostExists(const TestDevice& device, const std::string& relative) {
  return access(device.HostPath(relative).c_str(), F_OK) == 0;
}

// The names a search finds, in order; "error <n>" when it fails.
std::vector<std::string> Find(const WCHAR* pattern) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(pattern, &data);
  // The error takes the place of a name, so a table of cases can hold failures and results in one
  // column: a search without a match gives {"error 2"}.
  if (search == INVALID_HANDLE_VALUE) return {"error " + std::to_string(GetLastError())};
  std::vector<std::string> names;
  // FindFirstFileW has already filled data with the first match, so the name is taken before the
  // search moves on.
  do {
    names.push_back(WinceToUtf8(data.cFileName));
  } while (FindNextFileW(search, &data));
  // Tells the end of the list from a search that broke off. It has to come before FindClose, which
  // may set the last error itself.
  CHECK(GetLastError() == ERROR_NO_MORE_FILES);
  CHECK(FindClose(search));
  return names;
}

}  // namespace

TEST_CASE("DeleteFileW removes files only, and not while they are open or read-only") {
  TestDevice device;
  WriteHostFile(device, "a.txt", "a");
  mkdir(device.HostPath("folder").c_str(), 0755);
  CHECK_FALSE(DeleteFileW(u"\\folder"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  CHECK_FALSE(DeleteFileW(u"\\none.txt"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  // A missing folder on the way gives a different error from a missing last name, as in the check
  // before.
  CHECK_FALSE(DeleteFileW(u"\\nowhere\\none.txt"));
  CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);

  // The handle shares reading, yet the delete is still refused. It is closed before the read-only
  // check, so that the next refusal can only come from the attribute.
  HANDLE open = CreateFileW(u"\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  CHECK_FALSE(DeleteFileW(u"\\a.txt"));
  CHECK(GetLastError() == ERROR_SHARING_VIOLATION);
  CHECK(CloseHandle(open));
  REQUIRE(SetFileAttributesW(u"\\a.txt", FILE_ATTRIBUTE_READONLY));
  CHECK_FALSE(DeleteFileW(u"\\a.txt"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  REQUIRE(SetFileAttributesW(u"\\a.txt", FILE_ATTRIBUTE_NORMAL));
  CHECK(DeleteFileW(u"\\A.TXT"));
  CHECK_FALSE(HostExists(device, "a.txt"));
}

TEST_CASE("MoveFileW never replaces its target") {
  TestDevice device;
  WriteHostFile(device, "from.txt", "from");
  WriteHostFile(device, "to.txt", "to");
  // TO.txt names the existing to.txt, because case does not count; a move that compared exact
  // names would miss the clash.
  CHECK_FALSE(MoveFileW(u"\\from.txt", u"\\TO.txt"));
  CHECK(GetLastError() == ERROR_ALREADY_EXISTS);
  CHECK(HostContents(device, "to.txt") == "to");
  CHECK_FALSE(MoveFileW(u"\\none.txt", u"\\x.txt"));
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  CHECK_FALSE(MoveFileW(u"\\from.txt", u"\\nowhere\\x.txt"));
  CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);
  CHECK_FALSE(MoveFileW(u"\\from.txt", u"\\.wince\\x.txt"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);

  mkdir(device.HostPath("sub").c_str(), 0755);
  // The folder is found as "sub" whatever case is asked for, while the new name keeps the case
  // given: the host file is sub/Moved.txt.
  CHECK(MoveFileW(u"\\FROM.TXT", u"\\Sub\\Moved.txt"));
  CHECK(HostContents(device, "sub/Moved.txt") == "from");
  CHECK_FALSE(HostExists(device, "from.txt"));
  CHECK(MoveFileW(u"\\sub", u"\\renamed"));
  CHECK(HostContents(device, "renamed/Moved.txt") == "from");
}

TEST_CASE("CopyFileW copies, keeps or replaces the target, and refuses folders") {
  TestDevice device;
  WriteHostFile(device, "src.txt", "source");
  WriteHostFile(device, "dst.txt", "target");
  // TRUE asks to fail when the target exists, FALSE to replace it.
  CHECK_FALSE(CopyFileW(u"\\src.txt", u"\\dst.txt", TRUE));
  CHECK(GetLastError() == ERROR_FILE_EXISTS);
  CHECK(HostContents(device, "dst.txt") == "target");
  CHECK(CopyFileW(u"\\src.txt", u"\\DST.TXT", FALSE));
  CHECK(HostContents(device, "dst.txt") == "source");
  CHECK(CopyFileW(u"\\src.txt", u"\\new.txt", TRUE));
  CHECK(HostContents(device, "new.txt") == "source");
  // Copying a file onto itself has to fail before the target is emptied, since that would destroy
  // the source; the contents are checked for this reason.
  CHECK_FALSE(CopyFileW(u"\\src.txt", u"\\src.txt", FALSE));
  CHECK(HostContents(device, "src.txt") == "source");

  mkdir(device.HostPath("folder").c_str(), 0755);
  CHECK_FALSE(CopyFileW(u"\\folder", u"\\copy", TRUE));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  CHECK_FALSE(HostExists(device, "copy"));

  // The source holds 6 bytes and only 3 are free, so the copy cannot fit. The profile is rewritten
  // while the device is in use, and no partial target may stay behind.
  device.WriteProfile("disk.free_bytes = 3\n");
  CHECK_FALSE(CopyFileW(u"\\src.txt", u"\\big.txt", TRUE));
  CHECK(GetLastError() == ERROR_DISK_FULL);
  CHECK_FALSE(HostExists(device, "big.txt"));
}

TEST_CASE("folders are created and removed as on the platform") {
  TestDevice device;
  CHECK(CreateDirectoryW(u"\\Data", nullptr));
  CHECK_FALSE(CreateDirectoryW(u"\\DATA", nullptr));
  CHECK(GetLastError() == ERROR_ALREADY_EXISTS);
  // Only the last name is created; the missing parent \a is an error and is not made on the way.
  CHECK_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
  CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);
  CHECK(CreateDirectoryW(u"\\data\\Inner", nullptr));
  CHECK(HostExists(device, "Data/Inner"));

  // The folder still holds Inner, so the inner one has to be removed first, as done below.
  CHECK_FALSE(RemoveDirectoryW(u"\\data"));
  CHECK(GetLastError() == ERROR_DIR_NOT_EMPTY);
  WriteHostFile(device, "file.txt", "x");
  CHECK_FALSE(RemoveDirectoryW(u"\\file.txt"));
  CHECK(GetLastError() == ERROR_DIRECTORY);
  CHECK_FALSE(RemoveDirectoryW(u"\\"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
  CHECK(RemoveDirectoryW(u"\\Data\\inner"));
  CHECK(RemoveDirectoryW(u"\\data"));
  CHECK_FALSE(HostExists(device, "Data"));
}

TEST_CASE("attributes are kept per entry and folders show theirs") {
  TestDevice device;
  WriteHostFile(device, "plain.txt", "x");
  // A file without stored attributes reports FILE_ATTRIBUTE_NORMAL rather than 0. Setting that
  // value later clears the system and read-only bits.
  CHECK(GetFileAttributesW(u"\\PLAIN.txt") == FILE_ATTRIBUTE_NORMAL);
  CHECK(SetFileAttributesW(u"\\plain.txt", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  CHECK(GetFileAttributesW(u"\\plain.txt") == (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
  CHECK(SetFileAttributesW(u"\\plain.txt", FILE_ATTRIBUTE_NORMAL));
  CHECK(GetFileAttributesW(u"\\plain.txt") == FILE_ATTRIBUTE_NORMAL);
  CHECK(GetFileAttributesW(u"\\") == FILE_ATTRIBUTE_DIRECTORY);
  CHECK(GetFileAttributesW(u"\\none") == INVALID_FILE_ATTRIBUTES);
  CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);
  CHECK(GetFileAttributesW(u"\\none\\x") == INVALID_FILE_ATTRIBUTES);
  CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);

  // CreateFileW stores the attributes only for a file it creates, which CREATE_NEW ensures here.
  HANDLE created = CreateFileW(u"\\hidden.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  CHECK(CloseHandle(created));
  CHECK(GetFileAttributesW(u"\\hidden.txt") == FILE_ATTRIBUTE_HIDDEN);
}

TEST_CASE("free space comes from the profile") {
  SUBCASE("defaults") {
    TestDevice device;
    ULARGE_INTEGER free_to_caller{}, total{}, total_free{};
    CHECK(GetDiskFreeSpaceExW(u"\\", &free_to_caller, &total, &total_free));
    // 256 shifted left by 20 bits is 268435456 bytes, or 256 MiB; the total is twice that.
    CHECK(free_to_caller.QuadPart == 256ULL << 20);
    CHECK(total_free.QuadPart == 256ULL << 20);
    CHECK(total.QuadPart == 512ULL << 20);
  }
  SUBCASE("profile values, asked for a folder") {
    TestDevice device("disk.free_bytes = 1000\ndisk.total_bytes = 5000\n");
    CreateDirectoryW(u"\\Application Data", nullptr);
    ULARGE_INTEGER free_to_caller{}, total{};
    CHECK(GetDiskFreeSpaceExW(u"\\application data", &free_to_caller, &total, nullptr));
    CHECK(free_to_caller.QuadPart == 1000);
    CHECK(total.QuadPart == 5000);
    // A missing folder counts as a missing path here, though GetFileAttributesW reports a missing
    // last name as ERROR_FILE_NOT_FOUND.
    CHECK_FALSE(GetDiskFreeSpaceExW(u"\\missing", &free_to_caller, nullptr, nullptr));
    CHECK(GetLastError() == ERROR_PATH_NOT_FOUND);
  }
}

TEST_CASE("the special folders are the device's fixed paths") {
  TestDevice device;
  // The order of the rows matters: Programs lies inside Start Menu, so creating it first would
  // make Start Menu exist before its own turn and break the check that it does not.
  struct Case {
    int csidl;
    std::u16string path;
  } cases[] = {
      {CSIDL_APPDATA, u"\\Application Data"},
      {CSIDL_PROGRAM_FILES, u"\\Program Files"},
      {CSIDL_STARTMENU, u"\\Windows\\Start Menu"},
      {CSIDL_PROGRAMS, u"\\Windows\\Start Menu\\Programs"},
  };
  for (const auto& c : cases) {
    CAPTURE(c.csidl);
    WCHAR path[MAX_PATH] = {};
    CHECK(SHGetSpecialFolderPath(nullptr, path, c.csidl, FALSE));
    CHECK(std::u16string(path) == c.path);
    // With FALSE the path is only reported and nothing is created; the call with TRUE then makes
    // the folder.
    CHECK(GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES);
    CHECK(SHGetSpecialFolderPath(nullptr, path, c.csidl, TRUE));
    CHECK(GetFileAttributesW(path) == FILE_ATTRIBUTE_DIRECTORY);
  }
  WCHAR path[MAX_PATH] = {};
  CHECK_FALSE(SHGetSpecialFolderPath(nullptr, path, 9999, FALSE));
  CHECK(GetLastError() == ERROR_INVALID_PARAMETER);
}

TEST_CASE("searches match * and ? without regard to case and hide the stand-in's state") {
  TestDevice device;
  for (const char* name : {"alpha.txt", "Beta.TXT", "gamma.dat", "locale_de.dll", "locale_fr.dll", "README"}) {
    WriteHostFile(device, name, "x");
  }
  mkdir(device.HostPath("sub").c_str(), 0755);
  // Called with its result unused, so that the state folder is there to be left out: the rows for
  // the root do not list it, and searching inside it is refused.
  WinceStateDir();
  struct Case {
    // "*.*" also finds names without a dot, such as README and sub. "?" stands for one character,
    // so "locale_?r.dll" takes the f of locale_fr.dll. "*a*a*" needs two: alpha and gamma have
    // them, while Beta.TXT, README and the locale files have one each.
    const WCHAR* pattern;
    // Names come sorted by character code, capitals first: Beta.TXT and README stand before
    // alpha.txt. Error 2 is no match in an existing folder, 3 a missing folder or a path without a
    // leading separator, 5 access denied.
    std::vector<std::string> names;
  } cases[] = {
      {u"\\*", {"Beta.TXT", "README", "alpha.txt", "gamma.dat", "locale_de.dll", "locale_fr.dll", "sub"}},
      {u"\\*.*", {"Beta.TXT", "README", "alpha.txt", "gamma.dat", "locale_de.dll", "locale_fr.dll", "sub"}},
      {u"/*.txt", {"Beta.TXT", "alpha.txt"}},
      {u"\\LOCALE_*.DLL", {"locale_de.dll", "locale_fr.dll"}},
      {u"\\locale_?r.dll", {"locale_fr.dll"}},
      {u"\\readme", {"README"}},
      {u"\\*a*a*", {"alpha.txt", "gamma.dat"}},
      {u"\\*.png", {"error 2"}},
      {u"\\missing\\*", {"error 3"}},
      {u"\\.wince\\*", {"error 5"}},
      {u"relative*", {"error 3"}},
  };
  for (const auto& c : cases) {
    CAPTURE(WinceToUtf8(c.pattern));
    CHECK(Find(c.pattern) == c.names);
  }
}

TEST_CASE("a search reports each entry's kind, size and name") {
  TestDevice device;
  mkdir(device.HostPath("Data").c_str(), 0755);
  WriteHostFile(device, "Data/file.bin", "12345");
  mkdir(device.HostPath("Data/folder").c_str(), 0755);
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(u"\\data\\*", &data);
  REQUIRE(search != INVALID_HANDLE_VALUE);
  // The first result is already a real entry; "." and ".." are not reported.
  CHECK(std::u16string(data.cFileName) == u"file.bin");
  CHECK(data.dwFileAttributes == FILE_ATTRIBUTE_NORMAL);
  CHECK(data.nFileSizeLow == 5);
  // The time counts 100-nanosecond steps from 1601, and the low word overflows after about seven
  // minutes, so a present-day time has a high word other than 0.
  CHECK(data.ftLastWriteTime.dwHighDateTime != 0);
  CHECK(FindNextFileW(search, &data));
  CHECK(std::u16string(data.cFileName) == u"folder");
  CHECK(data.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY);
  CHECK_FALSE(FindNextFileW(search, &data));
  CHECK(GetLastError() == ERROR_NO_MORE_FILES);
  // 12 is not the handle of this search. The failed close must leave the real search open, which
  // the next close shows.
  CHECK_FALSE(FindClose(reinterpret_cast<HANDLE>(12)));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
  CHECK(FindClose(search));
  CHECK_FALSE(FindNextFileW(search, &data));
  CHECK(GetLastError() == ERROR_INVALID_HANDLE);
}

TEST_CASE("a search does not list links that lead off the device") {
  TestDevice device;
  // The name begins with the root's own path: for a root /tmp/x it is /tmp/x-outside. A check that
  // only compared the start of the text would wrongly take it for a folder on the device.
  std::string outside = device.root() + "-outside";
  mkdir(outside.c_str(), 0755);
  mkdir(device.HostPath("inner").c_str(), 0755);
  REQUIRE(symlink(outside.c_str(), device.HostPath("away").c_str()) == 0);
  REQUIRE(symlink(device.HostPath("inner").c_str(), device.HostPath("near").c_str()) == 0);
  CHECK(Find(u"\\*") == std::vector<std::string>{"inner", "near"});
  // The folder lies beside the device's root, not under it, so the test removes it itself.
  rmdir(outside.c_str());
}

TEST_CASE("every entry call fails as armed in the fault table") {
  TestDevice device;
  WriteHostFile(device, "a.txt", "a");
  WIN32_FIND_DATAW data;
  WCHAR path[MAX_PATH];
  ULARGE_INTEGER free_bytes;
  struct Case {
    const char* call;
    // A function, so that the call runs only after its fault is armed, and because failure shows
    // as FALSE in some calls and as an invalid value in others.
    std::function<bool()> fails;
  } cases[] = {
      {"DeleteFileW", [] { return !DeleteFileW(u"\\a.txt"); }},
      {"MoveFileW", [] { return !MoveFileW(u"\\a.txt", u"\\b.txt"); }},
      {"CopyFileW", [] { return !CopyFileW(u"\\a.txt", u"\\b.txt", TRUE); }},
      {"CreateDirectoryW", [] { return !CreateDirectoryW(u"\\d", nullptr); }},
      {"RemoveDirectoryW", [] { return !RemoveDirectoryW(u"\\d"); }},
      {"GetFileAttributesW", [] { return GetFileAttributesW(u"\\a.txt") == INVALID_FILE_ATTRIBUTES; }},
      {"SetFileAttributesW", [] { return !SetFileAttributesW(u"\\a.txt", FILE_ATTRIBUTE_HIDDEN); }},
      {"FindFirstFileW", [&] { return FindFirstFileW(u"\\*", &data) == INVALID_HANDLE_VALUE; }},
      {"GetDiskFreeSpaceExW", [&] { return !GetDiskFreeSpaceExW(u"\\", &free_bytes, nullptr, nullptr); }},
      {"SHGetSpecialFolderPath", [&] { return !SHGetSpecialFolderPath(nullptr, path, CSIDL_APPDATA, TRUE); }},
  };
  for (const auto& c : cases) {
    CAPTURE(c.call);
    WinceFaultArm(c.call, 1, ERROR_GEN_FAILURE, false);
    CHECK(c.fails());
    // The code matters as much as the failure: RemoveDirectoryW has no \d to remove and would fail
    // anyway, but with another error.
    CHECK(GetLastError() == ERROR_GEN_FAILURE);
  }
  // The armed calls must have failed before changing anything: a.txt keeps its contents and
  // attributes, and no b.txt, d or Application Data has appeared.
  CHECK(HostContents(device, "a.txt") == "a");
  CHECK(GetFileAttributesW(u"\\a.txt") == FILE_ATTRIBUTE_NORMAL);
  CHECK(Find(u"\\*") == std::vector<std::string>{"a.txt"});

  HANDLE search = FindFirstFileW(u"\\*", &data);
  WinceFaultArm("FindNextFileW", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(FindNextFileW(search, &data));
  WinceFaultArm("FindClose", 1, ERROR_GEN_FAILURE, false);
  CHECK_FALSE(FindClose(search));
  // The fault was spent on the call before, and that failed close left the search open, so this
  // one succeeds.
  CHECK(FindClose(search));
}
