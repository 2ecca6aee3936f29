// Storage cards come from the device profile and are listed as the device does.
#include <doctest/doctest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "note_prj.h"
#include "testing/test_device.h"
#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_errors.h"
#include "wince_files.h"

namespace {

// Checks the card search against different profiles: order and spelling of the names, refused
// names, the folders behind the cards and injected faults. Cards() runs one whole search and
// checks the attributes, the final error and the closing of the handle on the way, so most cases
// only compare a list of names. A search that cannot start gives an empty list.
std::vector<std::u16string> Cards() {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFlashCard(&data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    CHECK(data.dwFileAttributes == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
    names.push_back(data.cFileName);
  } while (FindNextFlashCard(search, &data));
  CHECK(GetLastError() == ERROR_NO_MORE_FILES);
  CHECK(FindClose(search));
  return names;
}

}  // namespace

TEST_CASE("the profile's storage cards are listed, each a folder below the root") {
  TestDevice device("storage_cards = Storage Card, SD Card\n");
  CHECK(Cards() == std::vector<std::u16string>{u"Storage Card", u"SD Card"});
  struct stat st;
  CHECK(stat(device.HostPath("SD Card").c_str(), &st) == 0);
  // The lower-case path must reach "Storage Card", as device paths ignore case.
  CHECK(GetFileAttributesW(u"\\storage card") == (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
  HANDLE file = CreateFileW(u"\\Storage Card\\x.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  CHECK(file != INVALID_HANDLE_VALUE);
  CHECK(CloseHandle(file));
  // A file can be created on a card, but the card's own folder cannot be removed.
  CHECK_FALSE(RemoveDirectoryW(u"\\SD Card"));
  CHECK(GetLastError() == ERROR_ACCESS_DENIED);
}

TEST_CASE("a card folder that exists in another spelling is the card") {
  TestDevice device("storage_cards = Storage Card\n");
  // Made before the first search, so the listing must return the spelling on disk and not the
  // profile's.
  mkdir(device.HostPath("STORAGE CARD").c_str(), 0755);
  CHECK(Cards() == std::vector<std::u16string>{u"STORAGE CARD"});
}

TEST_CASE("without cards the search finds none, and card names that would leave the root are ignored") {
  SUBCASE("no cards") {
    TestDevice device;
    WIN32_FIND_DATAW data;
    // Having no cards gives an invalid handle, so there is nothing to close.
    CHECK(FindFirstFlashCard(&data) == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_NO_MORE_FILES);
  }
  SUBCASE("bad names") {
    // Only the last of the four names is accepted.
    TestDevice device("storage_cards = .., a/b, .wince, Card\n");
    CHECK(Cards() == std::vector<std::u16string>{u"Card"});
  }
}

TEST_CASE("the card calls are exports of the built-in module note_prj and take faults") {
  TestDevice device("storage_cards = Storage Card\n");
  // The lookup ignores case and the .DLL ending: the module is registered as "note_prj".
  const std::vector<WinceExport>* exports = WinceFindBuiltinModule("NOTE_PRJ.DLL");
  REQUIRE(exports != nullptr);
  std::vector<std::string> names;
  for (const auto& e : *exports) names.push_back(e.name);
  CHECK(names == std::vector<std::string>{"FindFirstFlashCard", "FindNextFlashCard"});

  WIN32_FIND_DATAW data;
  // The fault strikes a single call; the same search succeeds right after it.
  WinceFaultArm("FindFirstFlashCard", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  CHECK(FindFirstFlashCard(&data) == INVALID_HANDLE_VALUE);
  CHECK(GetLastError() == ERROR_NOT_ENOUGH_MEMORY);
  HANDLE search = FindFirstFlashCard(&data);
  REQUIRE(search != INVALID_HANDLE_VALUE);
  WinceFaultArm("FindNextFlashCard", 1, ERROR_GEN_FAILURE, false);
  // The failed step leaves the search open, so FindClose must still succeed.
  CHECK_FALSE(FindNextFlashCard(search, &data));
  CHECK(GetLastError() == ERROR_GEN_FAILURE);
  CHECK(FindClose(search));
}
