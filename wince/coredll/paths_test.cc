// Device paths map below the root, ignore letter case and never escape.
#include <doctest/doctest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_device.h"
#include "wince/coredll/paths.h"
#include "wince_errors.h"
#include "windows.h"

namespace {

// Folds both outcomes into one string, so a single comparison checks either the path or the
// failure: a refusal with ERROR_ACCESS_DENIED reads "error 5". A mapped path starts with the root,
// so the two cannot be confused.
std::string Mapped(const WCHAR* device_path) {
  std::string host;
  DWORD error = 0;
  if (!WinceHostPath(device_path, &host, &error)) return "error " + std::to_string(error);
  return host;
}

// A folder of the host outside any device.
class OutsideFolder {
 public:
  OutsideFolder() {
    root_ = std::filesystem::temp_directory_path().string() + "/ombrix-outside-XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own buffer; from
    // here on root_ holds the real folder name.
    REQUIRE(mkdtemp(root_.data()) != nullptr);
  }
  ~OutsideFolder() {
    // The overload taking an error code keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace

TEST_CASE("device paths map below the root with separators normalised") {
  TestDevice device;
  const std::string root = device.root();
  struct Case {
    const WCHAR* device_path;
    std::string expected;
  } cases[] = {
      {u"\\", root},
      {u"\\Application Data\\Ombrix\\a.txt", root + "/Application Data/Ombrix/a.txt"},
      {u"/Program Files/Ombrix", root + "/Program Files/Ombrix"},
      {u"\\\\Storage Card//x\\/y\\", root + "/Storage Card/x/y"},
      {u"\\Windows\\", root + "/Windows"},
      {u"/etc/passwd", root + "/etc/passwd"},
      {u"\\Größe\\Ünïcode", root + "/Größe/Ünïcode"},
  };
  // Runs of separators leave empty components, which are dropped: "\\Storage Card//x\/y\" yields
  // just "Storage Card", "x" and "y". "/etc/passwd" lands below the root because a leading slash
  // means the device's root, not the host's.
  for (const auto& c : cases) {
    CAPTURE(c.expected);
    CHECK(Mapped(c.device_path) == c.expected);
  }
}

TEST_CASE("letter case is ignored on lookup and kept for new components") {
  TestDevice device;
  const std::string root = device.root();
  mkdir(device.HostPath("Application Data").c_str(), 0755);
  mkdir(device.HostPath("Application Data/Ombrix").c_str(), 0755);
  mkdir(device.HostPath("Größe").c_str(), 0755);
  // The first two components are found and take the spelling on disk; the last one does not exist
  // yet, so it keeps the caller's.
  CHECK(Mapped(u"\\APPLICATION DATA\\ombrix\\New File.TXT") == root + "/Application Data/Ombrix/New File.TXT");
  // Simple case mapping: "ß" has no one-unit capital, so "SS" is another name.
  CHECK(Mapped(u"\\GRÖSSE") == root + "/GRÖSSE");
  // Here only letters with a one-unit lower case differ, so the existing folder is found, while
  // "x" is new.
  CHECK(Mapped(u"\\GRÖßE\\x") == root + "/Größe/x");
  CHECK(Mapped(u"\\New\\Deeper") == root + "/New/Deeper");
}

TEST_CASE("an exact spelling wins over other spellings of a name") {
  TestDevice device;
  mkdir(device.HostPath("data").c_str(), 0755);
  mkdir(device.HostPath("Data").c_str(), 0755);
  CHECK(Mapped(u"\\Data") == device.HostPath("Data"));
  CHECK(Mapped(u"\\data") == device.HostPath("data"));
  // Neither folder has this exact spelling and both match without case, so the smaller name in
  // byte order wins: "Data", since 'D' (0x44) sorts before 'd' (0x64).
  CHECK(Mapped(u"\\DATA") == device.HostPath("Data"));
}

TEST_CASE("paths that could leave the device or name its state are refused") {
  TestDevice device;
  std::string device_root = device.root();
  // Widens the root byte by byte, which keeps its spelling as long as the root is plain ASCII. The
  // result starts with a slash and has valid characters, so only the comparison with the root
  // itself can refuse it.
  std::u16string host_spelling(device_root.begin(), device_root.end());
  host_spelling += u"/x";
  struct Case {
    std::u16string device_path;
    DWORD error;
  } cases[] = {
      {u"", ERROR_PATH_NOT_FOUND},
      {u"relative\\file", ERROR_PATH_NOT_FOUND},
      {u"C:\\Windows", ERROR_INVALID_NAME},
      {u"\\..", ERROR_INVALID_NAME},
      {u"\\a\\..\\..\\etc", ERROR_INVALID_NAME},
      {u"/a/../b", ERROR_INVALID_NAME},
      {u"\\.\\a", ERROR_INVALID_NAME},
      {u"\\a\\*.txt", ERROR_INVALID_NAME},
      {u"\\.wince", ERROR_ACCESS_DENIED},
      {u"\\.WINCE\\registry.db", ERROR_ACCESS_DENIED},
      {u"//.wince/", ERROR_ACCESS_DENIED},
      {host_spelling, ERROR_INVALID_NAME},
  };
  // The expected codes depend on the order of the checks: "C:\Windows" is also relative, but the
  // colon is met while splitting, before the leading separator is tested, so the answer is
  // ERROR_INVALID_NAME.
  for (const auto& c : cases) {
    CAPTURE(std::string(c.device_path.begin(), c.device_path.end()));
    // A refused path must leave the output string untouched, which this marker value shows.
    std::string host = "unchanged";
    DWORD error = 0;
    CHECK_FALSE(WinceHostPath(c.device_path.c_str(), &host, &error));
    CHECK(error == c.error);
    CHECK(host == "unchanged");
  }
  std::string host;
  DWORD error = 0;
  // Tested apart from the table, whose string type cannot hold a null pointer.
  CHECK_FALSE(WinceHostPath(nullptr, &host, &error));
  CHECK(error == ERROR_PATH_NOT_FOUND);
}

TEST_CASE("a symbolic link is followed only while it stays inside the device") {
  OutsideFolder elsewhere;
  TestDevice device;
  mkdir(device.HostPath("inner").c_str(), 0755);
  mkdir(device.HostPath(".wince").c_str(), 0755);
  REQUIRE(symlink(device.HostPath("inner").c_str(), device.HostPath("to_inner").c_str()) == 0);
  REQUIRE(symlink(elsewhere.root().c_str(), device.HostPath("to_outside").c_str()) == 0);
  REQUIRE(symlink(device.HostPath(".wince").c_str(), device.HostPath("to_state").c_str()) == 0);
  REQUIRE(symlink((elsewhere.root() + "/new.txt").c_str(), device.HostPath("dangling").c_str()) == 0);
  // Relative to "inner", the first ".." is the device root and the second its parent, so this link
  // leaves the device by one level.
  REQUIRE(symlink("../..", device.HostPath("inner/up").c_str()) == 0);

  // The result keeps the link's own name; the target is resolved only to decide whether the path
  // is allowed.
  CHECK(Mapped(u"\\TO_INNER\\file") == device.HostPath("to_inner/file"));
  CHECK(Mapped(u"\\to_outside") == "error 5");
  // The file does not exist, so the check falls on the deepest component that does, the link,
  // whose real location is outside.
  CHECK(Mapped(u"\\to_outside\\file.txt") == "error 5");
  // The name "to_state" passes the comparison with the state folder's name; only resolving the
  // link reveals where it leads.
  CHECK(Mapped(u"\\to_state\\registry.db") == "error 5");
  // The lookup uses lstat and so counts the link as existing, but realpath cannot resolve it, and
  // that refuses the path.
  CHECK(Mapped(u"\\dangling") == "error 5");
  CHECK(Mapped(u"\\inner\\up\\etc") == "error 5");
}

namespace {

// Exchanges two host entries atomically, over and over, until it goes.
class Exchanger {
 public:
  // The thread works on its own copies of the paths, since the arguments may be gone while it
  // still runs. An exchange needs both entries to exist and never leaves a moment when either name
  // is missing.
  Exchanger(const std::string& a, const std::string& b)
      : thread_([this, a, b] {
          while (!stop_) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }) {}
  ~Exchanger() {
    // The flag must be set before the join, or the loop would never end; a thread still joinable
    // when destroyed would terminate the program.
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ so that it is initialised before the new thread first reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

TEST_CASE("a link swapped in and out below the root never lets an open read outside") {
  OutsideFolder elsewhere;
  TestDevice device;
  { std::ofstream(elsewhere.root() + "/secret.txt") << "outside"; }
  mkdir(device.HostPath("real").c_str(), 0755);
  { std::ofstream(device.HostPath("real/secret.txt")) << "inside"; }
  // "swap" is the folder, and "other" the link off the device, or the other
  // way round: each exchange is atomic.
  REQUIRE(rename(device.HostPath("real").c_str(), device.HostPath("swap").c_str()) == 0);
  REQUIRE(symlink(elsewhere.root().c_str(), device.HostPath("other").c_str()) == 0);
  // Held in an optional so that reset() can stop the thread before the checks, and built in place
  // because an Exchanger can be neither copied nor moved.
  std::optional<Exchanger> swapper(std::in_place, device.HostPath("swap"), device.HostPath("other"));
  int opened = 0;
  int outside = 0;
  for (int i = 0; i < 4000; ++i) {
    HANDLE file = CreateFileW(u"\\swap\\secret.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Failing is a correct outcome while "swap" is the outside link or changes during the open, so
    // such rounds are skipped.
    if (file == INVALID_HANDLE_VALUE) continue;
    ++opened;
    char text[16] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    // Built from the count actually read, so a failed or empty read counts against the test as
    // well.
    if (std::string(text, read) != "inside") ++outside;
    CloseHandle(file);
  }
  swapper.reset();
  CHECK(outside == 0);
  // Without one successful open the check above would pass without having tested anything.
  CHECK(opened > 0);
}

TEST_CASE("a link swapped in and out below the root never lets a file call change anything outside") {
  OutsideFolder elsewhere;
  TestDevice device;
  // "made.txt" exists outside beforehand, so a create or delete that went through the link would
  // show as changed text or a missing file.
  for (const char* name : {"secret.txt", "made.txt"}) std::ofstream(elsewhere.root() + "/" + name) << "outside";
  mkdir(device.HostPath("swap").c_str(), 0755);
  { std::ofstream(device.HostPath("swap/secret.txt")) << "inside"; }
  REQUIRE(symlink(elsewhere.root().c_str(), device.HostPath("other").c_str()) == 0);
  std::optional<Exchanger> swapper(std::in_place, device.HostPath("swap"), device.HostPath("other"));
  for (int i = 0; i < 1000; ++i) {
    HANDLE made = CreateFileW(u"\\swap\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(made, "inside", 6, &written, nullptr);
      CloseHandle(made);
    }
    // Results are ignored from here on: each call may fail depending on the moment of the
    // exchange, and only the state of the outside folder counts.
    DeleteFileW(u"\\swap\\made.txt");
    SetFileAttributesW(u"\\swap\\secret.txt", FILE_ATTRIBUTE_HIDDEN);
    if (CreateDirectoryW(u"\\swap\\folder", nullptr)) RemoveDirectoryW(u"\\swap\\folder");
  }
  swapper.reset();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(elsewhere.root())) {
    names.push_back(entry.path().filename().string());
    std::ifstream in(entry.path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CHECK(text == "outside");
    char value[16];
    // A negative result means the attribute could not be read, as expected of a file that
    // SetFileAttributesW never reached.
    CHECK(getxattr(entry.path().c_str(), "user.wince.attributes", value, sizeof value) < 0);
  }
  std::sort(names.begin(), names.end());
  // Sorted first because directory order is unspecified. The exact list shows that no file was
  // deleted and no "folder" was created outside.
  CHECK(names == std::vector<std::string>{"made.txt", "secret.txt"});
}
