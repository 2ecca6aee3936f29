// The device registry as the system relies on it: keys, typed values, the
// buffer protocols and error codes, and one hive shared by all processes.
#include <doctest/doctest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/test_device.h"
#include "wince/coredll/device_internal.h"
#include "wince_device.h"
#include "wince_registry.h"

namespace {

// The handle is usable on return, because a failed creation ends the test case through REQUIRE;
// the caller must close it. A null disposition is passed on as it is, for callers that don't care
// whether the key was new.
HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  REQUIRE(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, disposition) == ERROR_SUCCESS);
  return key;
}

// Hands the error back instead of requiring success, so tests can use it to expect a missing key
// or a bad handle. A null path opens the key behind root itself.
LONG Open(HKEY root, const char16_t* path, HKEY* key) { return RegOpenKeyExW(root, path, 0, 0, key); }

// An empty vector may pass a null data pointer along with size 0, which the call has to accept as
// an empty value.
LONG SetBytes(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LONG SetDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The bytes of a text with its terminating NUL, as REG_SZ stores it.
std::vector<BYTE> TextBytes(const std::u16string& text) {
  // c_str() guarantees a NUL after the last character, so reading size() + 1 units stays in
  // bounds. For "abc" that gives (3 + 1) * 2 = 8 bytes.
  const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(char16_t));
}

// The starting values match no outcome a test expects, so a field the call never filled can't pass
// for success or for a stored type.
struct Read {
  LONG error = -1;
  DWORD type = 0xffff;
  std::vector<BYTE> data;
};

// Reads a value through the size query, then with a buffer of that size.
Read ReadValue(HKEY key, const char16_t* name) {
  Read read;
  DWORD size = 0;
  // A null buffer asks only for type and size. On failure the function returns here with empty
  // data, so callers can test error alone.
  read.error = RegQueryValueExW(key, name, nullptr, &read.type, nullptr, &size);
  if (read.error != ERROR_SUCCESS) return read;
  read.data.resize(size);
  read.error = RegQueryValueExW(key, name, nullptr, &read.type, read.data.data(), &size);
  // The second call overwrites size with the byte count it reports, and the vector follows it. A
  // value of zero bytes ends as an empty vector.
  read.data.resize(size);
  return read;
}

DWORD ReadDword(HKEY key, const char16_t* name) {
  Read read = ReadValue(key, name);
  REQUIRE(read.error == ERROR_SUCCESS);
  REQUIRE(read.data.size() == sizeof(DWORD));
  DWORD value = 0;
  // The bytes are copied out because a byte vector makes no promise about DWORD alignment; the
  // size check above keeps the copy within the data.
  std::memcpy(&value, read.data.data(), sizeof value);
  return value;
}

std::vector<std::u16string> Subkeys(HKEY key) {
  std::vector<std::u16string> names;
  // The loop has no bound of its own: it ends when the index passes the last subkey. Another error
  // fails the REQUIRE and leaves the loop that way, so it can't spin.
  for (DWORD i = 0;; ++i) {
    WCHAR name[260];
    // Must be reset in every round, since the call takes the buffer's capacity here and replaces
    // it with the length of the name it found.
    DWORD length = 260;
    LONG error = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (error == ERROR_NO_MORE_ITEMS) break;
    REQUIRE(error == ERROR_SUCCESS);
    names.emplace_back(name, length);
  }
  return names;
}

DWORD ValueCount(HKEY key) {
  DWORD values = 0;
  // Only the value count is asked for; the null arguments mark the results that aren't wanted.
  REQUIRE(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                           nullptr, nullptr, nullptr) == ERROR_SUCCESS);
  return values;
}

}  // namespace

TEST_CASE("keys are created, opened, closed and reported missing") {
  TestDevice device;
  DWORD disposition = 0;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix\\SearchPlugin", &disposition);
  CHECK(disposition == REG_CREATED_NEW_KEY);
  CHECK(RegCloseKey(key) == ERROR_SUCCESS);
  key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix\\SearchPlugin", &disposition);
  CHECK(disposition == REG_OPENED_EXISTING_KEY);
  CHECK(RegCloseKey(key) == ERROR_SUCCESS);
  // No key is created between the two closes, so the handle value can't have been given out again
  // and the second close must fail.
  CHECK(RegCloseKey(key) == ERROR_INVALID_HANDLE);

  // Starts as a non-null dummy so the check below proves that a failed open writes null to the
  // result.
  HKEY opened = reinterpret_cast<HKEY>(1);
  CHECK(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix\\Missing", &opened) == ERROR_FILE_NOT_FOUND);
  CHECK(opened == nullptr);
  // The path exists under the local machine root only, so this shows that the roots don't share
  // keys.
  CHECK(Open(HKEY_CURRENT_USER, u"SOFTWARE\\Ombrix", &opened) == ERROR_FILE_NOT_FOUND);
  // This key was never created by name; it exists because creating SearchPlugin also made the
  // missing keys on the way to it.
  REQUIRE(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix", &opened) == ERROR_SUCCESS);
  CHECK(Subkeys(opened) == std::vector<std::u16string>{u"SearchPlugin"});
  CHECK(RegFlushKey(opened) == ERROR_SUCCESS);
  CHECK(RegCloseKey(opened) == ERROR_SUCCESS);
  CHECK(RegFlushKey(HKEY_LOCAL_MACHINE) == ERROR_SUCCESS);
  // A root can be closed with success, and it goes on working afterwards: the open below it two
  // checks later fails only for its bad parent handle.
  CHECK(RegCloseKey(HKEY_LOCAL_MACHINE) == ERROR_SUCCESS);

  // The variable still holds the handle closed above, so the call must reject the handle before it
  // looks at the null data.
  CHECK(RegSetValueExW(opened, u"x", 0, REG_DWORD, nullptr, 0) == ERROR_INVALID_HANDLE);
  CHECK(Open(reinterpret_cast<HKEY>(0x77), u"a", &opened) == ERROR_INVALID_HANDLE);
  CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"a", 0, nullptr, 0, 0, nullptr, nullptr, nullptr) ==
        ERROR_INVALID_PARAMETER);

  struct stat st;
  CHECK(stat(WinceStatePath("registry.sqlite3").c_str(), &st) == 0);
}

TEST_CASE("names are matched without regard to case and kept as written") {
  TestDevice device;
  // The trailing backslash adds no key with an empty name; the spellings below reach the same key
  // with and without it.
  HKEY key = Create(HKEY_CURRENT_USER, u"ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\");
  REQUIRE(SetDword(key, u"Options", 0x1f) == ERROR_SUCCESS);
  RegCloseKey(key);

  // The spellings differ from the created path in letter case, in doubled and trailing separators,
  // and in a leading separator. Empty path parts are skipped, so each one names the same key.
  struct Spelling {
    const char16_t* path;
  } spellings[] = {
      {u"CONTROLPANEL\\notifications\\{8DDF46E7-56ED-4750-9E58-AFC6CE486D03}"},
      {u"ControlPanel\\\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\\\"},
      {u"\\ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}"},
  };
  for (const Spelling& s : spellings) {
    HKEY opened = nullptr;
    REQUIRE(Open(HKEY_CURRENT_USER, s.path, &opened) == ERROR_SUCCESS);
    CHECK(ReadDword(opened, u"OPTIONS") == 0x1f);
    CHECK(ReadDword(opened, u"options") == 0x1f);
    RegCloseKey(opened);
  }

  DWORD disposition = 0;
  key = Create(HKEY_CURRENT_USER, u"controlpanel\\NOTIFICATIONS", &disposition);
  CHECK(disposition == REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  // Creating the key again in lower case opened the existing one and left its first spelling in
  // place, so there is still one subkey, written as at first.
  CHECK(Subkeys(HKEY_CURRENT_USER) == std::vector<std::u16string>{u"ControlPanel"});

  // Case folding reaches beyond ASCII.
  key = Create(HKEY_LOCAL_MACHINE, u"\u00c4rger\\\u0416");
  REQUIRE(SetDword(key, u"\u00d6l", 3) == ERROR_SUCCESS);
  RegCloseKey(key);
  // Each letter is in the opposite case from the one used at creation, the Cyrillic one included,
  // so folding ASCII alone would not find the key.
  REQUIRE(Open(HKEY_LOCAL_MACHINE, u"\u00e4RGER\\\u0436", &key) == ERROR_SUCCESS);
  CHECK(ReadDword(key, u"\u00f6L") == 3);
  RegCloseKey(key);
  CHECK(Subkeys(HKEY_LOCAL_MACHINE) == std::vector<std::u16string>{u"\u00c4rger"});
}

TEST_CASE("values keep their type and bytes exactly") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Types");
  // The length is given because the text holds NULs and would otherwise end after "one". It counts
  // 3 + 1 + 3 + 1 characters plus the final NUL, 9 in all.
  std::u16string multi(u"one\0two\0\0", 9);
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"text", REG_SZ, TextBytes(u"abc")},
      {u"number", REG_DWORD, {0x00, 0x12, 0x00, 0x00}},
      {u"list", REG_MULTI_SZ,
       std::vector<BYTE>(reinterpret_cast<const BYTE*>(multi.data()),
                         reinterpret_cast<const BYTE*>(multi.data() + multi.size()))},
      {u"bytes", REG_BINARY, {0, 1, 2, 0, 255}},
      {u"empty", REG_BINARY, {}},
      {u"none", REG_NONE, {7}},
  };
  // All values are stored before the first is read back, so one that overwrote or altered another
  // would show up in the next loop.
  for (const Case& c : cases) REQUIRE(SetBytes(key, c.name, c.type, c.data) == ERROR_SUCCESS);
  for (const Case& c : cases) {
    // Narrowing character by character works because these names are plain ASCII; it only labels a
    // failed check with the value's name.
    CAPTURE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    Read read = ReadValue(key, c.name);
    CHECK(read.error == ERROR_SUCCESS);
    CHECK(read.type == c.type);
    CHECK(read.data == c.data);
  }
  CHECK(ReadValue(key, u"text").data.size() == 8);

  // Replacing a value replaces its type too; the default value has two names.
  REQUIRE(SetDword(key, u"TEXT", 5) == ERROR_SUCCESS);
  CHECK(ReadValue(key, u"text").type == REG_DWORD);
  // A null name stores the default value and an empty name reads it back, so both must lead to the
  // same entry.
  REQUIRE(SetBytes(key, nullptr, REG_SZ, TextBytes(u"default")) == ERROR_SUCCESS);
  CHECK(ReadValue(key, u"").data == TextBytes(u"default"));
  // Six values come from the table and one is the default. Writing "TEXT" replaced "text" and so
  // added nothing.
  CHECK(ValueCount(key) == 7);

  // Null data is accepted only with size 0; here four bytes are claimed with nothing to read them
  // from.
  CHECK(RegSetValueExW(key, u"bad", 0, REG_BINARY, nullptr, 4) == ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_CASE("a value is read through the size query, a short buffer gets ERROR_MORE_DATA") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix");
  REQUIRE(SetBytes(key, u"InstallPath", REG_SZ, TextBytes(u"\\Program Files\\Ombrix")) == ERROR_SUCCESS);
  // The path has 21 characters, 22 with its NUL, at two bytes each: 44 bytes.
  const DWORD stored = 22 * 2;

  DWORD type = 0;
  DWORD size = 0;
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS);
  CHECK(type == REG_SZ);
  CHECK(size == stored);
  // With every output null the call still succeeds, which makes it a plain test that the value
  // exists.
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);

  // One byte short, and filled with a marker so that even a partial copy would be noticed.
  std::vector<BYTE> buffer(stored - 1, 0xee);
  size = stored - 1;
  type = 0;
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, &type, buffer.data(), &size) == ERROR_MORE_DATA);
  // The failed call replaces the 43 passed in with the 44 needed, so a caller can enlarge its
  // buffer and retry without another size query.
  CHECK(size == stored);
  CHECK(type == REG_SZ);
  CHECK(buffer == std::vector<BYTE>(stored - 1, 0xee));

  buffer.assign(2048, 0);
  // On input size is the room in the buffer, on output the bytes stored: 2048 goes in and 44 comes
  // back.
  size = 2048;
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, nullptr, buffer.data(), &size) == ERROR_SUCCESS);
  CHECK(size == stored);
  CHECK(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())) == u"\\Program Files\\Ombrix");
  // A buffer without a size is refused, as the call could not know how much it may write.
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, nullptr, buffer.data(), nullptr) ==
        ERROR_INVALID_PARAMETER);

  size = 2048;
  CHECK(RegQueryValueExW(key, u"Missing", nullptr, &type, buffer.data(), &size) == ERROR_FILE_NOT_FOUND);
  CHECK(RegDeleteValueW(key, u"installpath") == ERROR_SUCCESS);
  CHECK(RegQueryValueExW(key, u"InstallPath", nullptr, nullptr, nullptr, &size) == ERROR_FILE_NOT_FOUND);
  CHECK(RegDeleteValueW(key, u"InstallPath") == ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_CASE("deleting a key removes its whole subtree and nothing else") {
  TestDevice device;
  // Creating the leaf makes the two keys above it as well, which gives the deletion below a
  // subtree with a value at its bottom.
  HKEY leaf = Create(HKEY_CLASSES_ROOT, u"CLSID\\{A5CE7B87-DC8C-474d-855A-270DEB26515A}\\InprocServer32");
  REQUIRE(SetBytes(leaf, nullptr, REG_SZ, TextBytes(u"plugin.dll")) == ERROR_SUCCESS);
  RegCloseKey(leaf);
  HKEY other = Create(HKEY_CLASSES_ROOT, u"CLSID\\{other}");
  REQUIRE(SetDword(other, u"kept", 1) == ERROR_SUCCESS);
  RegCloseKey(other);
  // A neighbour of CLSID whose name begins the same way; it has to survive the deletion made under
  // CLSID.
  HKEY sibling = Create(HKEY_CLASSES_ROOT, u"CLSIDX");
  RegCloseKey(sibling);

  // The key is named in another letter case and with a trailing backslash, so deletion must
  // resolve paths as opening does. It succeeds although the key still has a subkey.
  CHECK(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{a5ce7b87-dc8c-474d-855a-270deb26515a}\\") == ERROR_SUCCESS);
  HKEY key = nullptr;
  CHECK(Open(HKEY_CLASSES_ROOT, u"CLSID\\{A5CE7B87-DC8C-474d-855A-270DEB26515A}", &key) == ERROR_FILE_NOT_FOUND);
  CHECK(Open(HKEY_CLASSES_ROOT, u"CLSID\\{A5CE7B87-DC8C-474d-855A-270DEB26515A}\\InprocServer32", &key) ==
        ERROR_FILE_NOT_FOUND);
  REQUIRE(Open(HKEY_CLASSES_ROOT, u"CLSID\\{other}", &key) == ERROR_SUCCESS);
  CHECK(ReadDword(key, u"kept") == 1);
  RegCloseKey(key);
  CHECK(Subkeys(HKEY_CLASSES_ROOT) == std::vector<std::u16string>{u"CLSID", u"CLSIDX"});

  CHECK(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{A5CE7B87-DC8C-474d-855A-270DEB26515A}") ==
        ERROR_FILE_NOT_FOUND);
  // An empty path names the root itself, which can't be deleted. That is a different error from a
  // null path, which is an invalid argument.
  CHECK(RegDeleteKeyW(HKEY_CLASSES_ROOT, u"") == ERROR_ACCESS_DENIED);
  CHECK(RegDeleteKeyW(HKEY_CLASSES_ROOT, nullptr) == ERROR_INVALID_PARAMETER);

  // The deleted values are gone for good: a key created again is empty.
  key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{A5CE7B87-DC8C-474d-855A-270DEB26515A}\\InprocServer32");
  CHECK(ValueCount(key) == 0);
  RegCloseKey(key);
}

TEST_CASE("subkeys are enumerated in creation order, with the key's counts") {
  TestDevice device;
  HKEY items = Create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Today\\Items");
  CHECK(Subkeys(items).empty());
  // The names are deliberately not in alphabetical order, so an enumeration that sorted them would
  // fail the comparison below.
  for (const char16_t* name : {u"Wireless", u"Appointments", u"OmbrixSearch", u"Date"}) {
    HKEY item = Create(items, name);
    RegCloseKey(item);
  }
  // A grandchild of items: it must appear neither in the enumeration nor in the subkey count,
  // which stays at 4.
  HKEY nested = Create(items, u"Date\\Deeper");
  RegCloseKey(nested);
  CHECK(Subkeys(items) == std::vector<std::u16string>{u"Wireless", u"Appointments", u"OmbrixSearch", u"Date"});

  WCHAR name[260];
  DWORD length = 12;  // "OmbrixSearch" needs 13 with its NUL
  CHECK(RegEnumKeyExW(items, 2, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_MORE_DATA);
  // Set again because the call uses this variable for output too. The capacity of 13 includes the
  // NUL, while the length returned is 12 without it.
  length = 13;
  // The class buffer and its length start with other contents, so the checks show that the call
  // writes an empty class instead of leaving them alone.
  WCHAR class_name[260] = {u'x'};
  DWORD class_length = 260;
  FILETIME time{1, 1};
  CHECK(RegEnumKeyExW(items, 2, name, &length, nullptr, class_name, &class_length, &time) == ERROR_SUCCESS);
  CHECK(std::u16string(name) == u"OmbrixSearch");
  CHECK(length == 12);
  CHECK(class_length == 0);
  CHECK(class_name[0] == u'\0');
  // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
  CHECK(RegEnumKeyExW(items, 4, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS);

  REQUIRE(SetDword(items, u"Order", 1) == ERROR_SUCCESS);
  REQUIRE(SetBytes(items, u"LongerName", REG_BINARY, std::vector<BYTE>(300, 1)) == ERROR_SUCCESS);
  // max_class starts at 9 so that the 0 expected below must have been written by the call.
  DWORD subkeys = 0, max_subkey = 0, max_class = 9, values = 0, max_value_name = 0, max_value = 0;
  // The enumeration above left 0 here, so the capacity has to be restored before the buffer is
  // used again.
  class_length = 260;
  CHECK(RegQueryInfoKeyW(items, class_name, &class_length, nullptr, &subkeys, &max_subkey, &max_class, &values,
                         &max_value_name, &max_value, nullptr, nullptr) == ERROR_SUCCESS);
  CHECK(subkeys == 4);
  CHECK(max_subkey == 12);
  CHECK(max_class == 0);
  CHECK(values == 2);
  // Name lengths are counted in characters without the NUL, 10 for "LongerName", whereas the
  // largest data below is counted in bytes.
  CHECK(max_value_name == 10);
  CHECK(max_value == 300);
  RegCloseKey(items);
}

TEST_CASE("names holding quotes and SQL text are stored verbatim") {
  TestDevice device;
  // Pasted into a statement, this would close a string literal, end the statement and start
  // another. It has no backslash, so it is a single key name.
  const char16_t* hostile = u"x'); DROP TABLE registry_keys; --\"";
  const char16_t* value_name = u"\"a\" 'b' OR 1=1; DELETE FROM registry_values";
  // Created first as a control: if any of the SQL text ran, this key or its value would be missing
  // at the end.
  HKEY keep = Create(HKEY_LOCAL_MACHINE, u"Keep");
  REQUIRE(SetDword(keep, u"v", 9) == ERROR_SUCCESS);
  RegCloseKey(keep);

  HKEY key = Create(HKEY_LOCAL_MACHINE, hostile);
  REQUIRE(SetBytes(key, value_name, REG_SZ, TextBytes(hostile)) == ERROR_SUCCESS);
  RegCloseKey(key);

  CHECK(Subkeys(HKEY_LOCAL_MACHINE) == std::vector<std::u16string>{u"Keep", hostile});
  REQUIRE(Open(HKEY_LOCAL_MACHINE, hostile, &key) == ERROR_SUCCESS);
  CHECK(ReadValue(key, value_name).data == TextBytes(hostile));
  // The whole name is compared with case folded, including the part that reads like SQL. The next
  // check shows that its beginning alone does not match.
  CHECK(ReadValue(key, u"\"A\" 'B' or 1=1; delete from registry_values").error == ERROR_SUCCESS);
  CHECK(ReadValue(key, u"\"a\" 'b'").error == ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  REQUIRE(Open(HKEY_LOCAL_MACHINE, u"Keep", &keep) == ERROR_SUCCESS);
  CHECK(ReadDword(keep, u"v") == 9);
  RegCloseKey(keep);
}

TEST_CASE("an armed fault makes the call fail and change nothing") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix\\SearchPlugin");
  // The fault strikes one call of the named function: the write fails with the given error, and
  // the same write succeeds when repeated below.
  WinceFaultArm("RegSetValueExW", 1, ERROR_DISK_FULL, false);
  CHECK(SetDword(key, u"dll_loaded", 1) == ERROR_DISK_FULL);
  CHECK(ReadValue(key, u"dll_loaded").error == ERROR_FILE_NOT_FOUND);
  CHECK(SetDword(key, u"dll_loaded", 1) == ERROR_SUCCESS);
  CHECK(ReadDword(key, u"dll_loaded") == 1);

  WinceFaultArm("RegQueryValueExW", 1, ERROR_CANTREAD, false);
  DWORD size = 0;
  CHECK(RegQueryValueExW(key, u"dll_loaded", nullptr, nullptr, nullptr, &size) == ERROR_CANTREAD);

  WinceFaultArm("RegCreateKeyExW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  HKEY created = reinterpret_cast<HKEY>(1);
  CHECK(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"New", 0, nullptr, 0, 0, nullptr, &created, nullptr) ==
        ERROR_NOT_ENOUGH_MEMORY);
  HKEY opened = nullptr;
  // The failed creation must leave no key behind, so opening it reports it missing.
  CHECK(Open(HKEY_LOCAL_MACHINE, u"New", &opened) == ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_CASE("a value written by one process is read at once by another") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"System\\State\\Phone");
  REQUIRE(SetDword(key, u"Status", 0x1200) == ERROR_SUCCESS);

  // The child inherits this process's open hive and must not disturb it.
  ChildResult child = RunInChild([] {
    // The child reports through exit codes, a different one for each step, so the parent's check
    // on exit_code shows where it failed. Reaching the end of the lambda counts as 0.
    HKEY phone = nullptr;
    if (Open(HKEY_LOCAL_MACHINE, u"SYSTEM\\State\\Phone", &phone) != ERROR_SUCCESS) _exit(3);
    DWORD status = 0;
    DWORD size = sizeof status;
    if (RegQueryValueExW(phone, u"Status", nullptr, nullptr, reinterpret_cast<BYTE*>(&status), &size) !=
            ERROR_SUCCESS ||
        status != 0x1200) {
      _exit(4);
    }
    if (SetDword(phone, u"Status", 0x200) != ERROR_SUCCESS) _exit(5);
    RegCloseKey(phone);
  });
  CHECK(child.exit_code == 0);
  // The parent reads through the handle it opened before the child ran and must see 0x200, not the
  // 0x1200 it wrote itself.
  CHECK(ReadDword(key, u"Status") == 0x200);
  // Shows that the parent's connection can still write after the child has used the hive and
  // exited.
  CHECK(SetDword(key, u"Count", 1) == ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_CASE("a handle to a key that another process deleted fails cleanly") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\CHome\\OmbrixLayer");
  REQUIRE(SetDword(key, u"x", 1) == ERROR_SUCCESS);
  ChildResult child = RunInChild([] {
    // The child deletes the parent of the key held here, so that key disappears as part of a
    // subtree and not by its own name.
    if (RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\CHome") != ERROR_SUCCESS) _exit(3);
  });
  REQUIRE(child.exit_code == 0);

  WCHAR name[260];
  DWORD length = 260;
  DWORD size = 0;
  HKEY sub = nullptr;
  // The handle is still valid in this process but its key is gone, so the calls below report
  // ERROR_KEY_DELETED and not ERROR_INVALID_HANDLE.
  CHECK(SetDword(key, u"x", 2) == ERROR_KEY_DELETED);
  CHECK(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size) == ERROR_KEY_DELETED);
  CHECK(RegDeleteValueW(key, u"x") == ERROR_KEY_DELETED);
  CHECK(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_KEY_DELETED);
  CHECK(RegCreateKeyExW(key, u"sub", 0, nullptr, 0, 0, nullptr, &sub, nullptr) == ERROR_KEY_DELETED);
  // A null path means the key itself, so even an open with nothing to look up has to check that
  // the key exists.
  CHECK(Open(key, nullptr, &sub) == ERROR_KEY_DELETED);
  CHECK(RegFlushKey(key) == ERROR_KEY_DELETED);
  // Closing only gives up this process's handle, so it works even without the key; otherwise the
  // handle could never be released.
  CHECK(RegCloseKey(key) == ERROR_SUCCESS);

  // A key of the same name created afterwards is a different key.
  key = Create(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\CHome\\OmbrixLayer");
  CHECK(ReadValue(key, u"x").error == ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_CASE("two processes writing at once lose no write") {
  TestDevice device;
  HKEY key = Create(HKEY_LOCAL_MACHINE, u"Shared");
  const int kWrites = 100;
  // The pipe is a starting gate: nothing is ever written to it, and the writers wait until its
  // write end is closed everywhere.
  int start[2];
  REQUIRE(pipe(start) == 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    // Empties the stdio buffers so that the child doesn't inherit pending output that could then
    // appear twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    REQUIRE(pid >= 0);
    if (pid == 0) {
      // The child must drop its own copy of the write end, or its read below would never see end
      // of file and would block for good.
      close(start[1]);
      char go;
      // End of file, a result of 0, is the start signal; a byte or an error means that the gate is
      // broken.
      if (read(start[0], &go, 1) != 0) _exit(2);
      for (int i = 0; i < kWrites; ++i) {
        std::string writer = std::to_string(w);
        // Both names carry the writer's number, so the processes never write the same entry. The
        // value name changes each round, while the key path stays the same and is only opened
        // after the first round.
        std::u16string sub = WinceToUtf16("w" + writer + "\\k");
        std::u16string name = WinceToUtf16("v" + writer + "-" + std::to_string(i));
        HKEY shared = nullptr;
        if (Open(HKEY_LOCAL_MACHINE, u"Shared", &shared) != ERROR_SUCCESS) _exit(3);
        if (SetDword(shared, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) _exit(4);
        HKEY child_key = nullptr;
        if (RegCreateKeyExW(shared, sub.c_str(), 0, nullptr, 0, 0, nullptr, &child_key, nullptr) != ERROR_SUCCESS)
          _exit(5);
        RegCloseKey(child_key);
        RegCloseKey(shared);
      }
      // Ends the child at once, so it neither goes on with the parent's loop and checks nor runs
      // the destructor of the inherited TestDevice.
      _exit(0);
    }
    writers.push_back(pid);
  }
  close(start[0]);
  close(start[1]);  // both writers start now
  for (pid_t pid : writers) {
    int status = 0;
    REQUIRE(waitpid(pid, &status, 0) == pid);
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
  }
  // Two writers with 100 distinct names each give 200; a smaller count would mean that one process
  // overwrote the other's work.
  CHECK(ValueCount(key) == 2 * kWrites);
  // Only w0 and w1 count here; the "k" keys lie one level deeper.
  CHECK(Subkeys(key).size() == 2);
  RegCloseKey(key);
}

TEST_CASE("a fresh device has a fresh hive, and handles of the old one are gone") {
  HKEY old_key = nullptr;
  {
    TestDevice first;
    old_key = Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix");
    // The handle is left open on purpose when the first device ends, so the check below can use it
    // against the second one.
    REQUIRE(SetDword(old_key, u"x", 1) == ERROR_SUCCESS);
  }
  TestDevice second;
  HKEY key = nullptr;
  CHECK(Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix", &key) == ERROR_FILE_NOT_FOUND);
  // The old handle must be unknown now, not merely point to a deleted key; otherwise it might
  // reach a key of the new hive.
  CHECK(SetDword(old_key, u"x", 2) == ERROR_INVALID_HANDLE);
  CHECK(Subkeys(HKEY_LOCAL_MACHINE).empty());
}
