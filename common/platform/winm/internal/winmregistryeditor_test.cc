// Registry locations, the editor, the subkey enumerator and the fixed
// locations, on a fresh device registry.
#include "common/platform/winm/public/winmregistryeditor.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/public/scopedptr.h"
#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Apart from the last one, the tests build a TestDevice before touching the registry, so each of
// them starts with no value at kValue and must write what it later reads. They mostly write
// through one method of WinmRegistryEditor and read back through another, which shows the stored
// bytes as well as the round trip. Failures are produced by missing keys, short values or a fault
// armed on one system call, and the outputs are preset so that an unwanted write would show.
GString G(const char* text) { return GString::FromUtf8(text); }

const RegistryLocation kValue(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix\\Test"), G("value"));

// A run of consecutive bytes that wraps after 255, so a piece missing or out of place in a long
// value makes Equals fail in nearly every case.
GVector<uint8_t> Bytes(int count, uint8_t first) {
  GVector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

}  // namespace

TEST_CASE("a string is stored with its NUL and read back, and a missing value leaves the output alone") {
  TestDevice device;
  WinmRegistryEditor editor;
  GString out = G("untouched");
  CHECK_FALSE(editor.ReadString(kValue, &out));
  CHECK(Utf8Text(out) == "untouched");

  REQUIRE(editor.WriteString(kValue, G("abc")));
  GVector<uint8_t> raw;
  REQUIRE(editor.ReadBinary(kValue, &raw));
  // Three letters and the NUL make four UTF-16 units, hence 8 bytes; bytes 6 and 7 are the NUL.
  CHECK(raw.count() == 8);
  CHECK(raw[6] == 0);
  CHECK(raw[7] == 0);
  REQUIRE(editor.ReadString(kValue, &out));
  CHECK(Utf8Text(out) == "abc");
}

TEST_CASE("a DWORD read as a string gives its four bytes as two units") {
  TestDevice device;
  WinmRegistryEditor editor;
  // Stored little-endian the value is 41 00 42 00, which reads as the units 0x0041 and 0x0042,
  // "AB". No NUL follows them, so ReadString has to take the length from the value's size.
  REQUIRE(editor.WriteDword(kValue, 0x00420041));
  GString out;
  REQUIRE(editor.ReadString(kValue, &out));
  CHECK(Utf8Text(out) == "AB");
  uint32_t value = 0;
  REQUIRE(editor.ReadDword(kValue, &value));
  CHECK(value == 0x00420041);
}

TEST_CASE("a DWORD read of a value shorter than 4 bytes fails and keeps the output") {
  TestDevice device;
  WinmRegistryEditor editor;
  REQUIRE(editor.WriteBinary(kValue, Bytes(2, 1)));
  uint32_t value = 77;
  CHECK_FALSE(editor.ReadDword(kValue, &value));
  CHECK(value == 77);
}

TEST_CASE("values larger than the first read buffer are read whole") {
  TestDevice device;
  WinmRegistryEditor editor;
  // The sizes lie just below, at and just above 2048 and then well past it. Each round overwrites
  // the same value but reads into a new vector, so nothing left from the round before can hide a
  // short read.
  for (int size : {2047, 2048, 2049, 5000}) {
    CAPTURE(size);
    GVector<uint8_t> written = Bytes(size, 3);
    REQUIRE(editor.WriteBinary(kValue, written));
    GVector<uint8_t> read;
    REQUIRE(editor.ReadBinary(kValue, &read));
    CHECK(read.Equals(written));
  }
  GString long_text;
  for (int i = 0; i < 1500; ++i) long_text.AppendUtf8("x");
  // 1500 units and the NUL take 3002 bytes, so the text read also passes the 2048 mark.
  REQUIRE(editor.WriteString(kValue, long_text));
  GString out;
  REQUIRE(editor.ReadString(kValue, &out));
  CHECK(out.Equals(long_text));
}

TEST_CASE("a failing read answers false with the system's error and keeps the output") {
  TestDevice device;
  WinmRegistryEditor editor;
  REQUIRE(editor.WriteBinary(kValue, Bytes(4, 9)));
  // The value exists and is readable, so the armed fault is the only reason for the failure below.
  // It has to be used up by that one read, because the next read expects a different error.
  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  GVector<uint8_t> out = Bytes(2, 100);
  LONG error = 0;
  // ReadRaw is called directly because the editor's own methods answer only a bool and do not pass
  // the error on.
  CHECK_FALSE(RegistryLocation::ReadRaw(kValue.root, kValue.path, kValue.value_name, REG_BINARY, &out, &error));
  CHECK(error == ERROR_ACCESS_DENIED);
  CHECK(out.Equals(Bytes(2, 100)));

  // A missing value in an existing key and a missing key give the same error, so a caller cannot
  // tell the two apart by it.
  CHECK_FALSE(RegistryLocation::ReadRaw(kValue.root, kValue.path, G("absent"), REG_BINARY, &out, &error));
  CHECK(error == ERROR_FILE_NOT_FOUND);
  CHECK_FALSE(RegistryLocation::ReadRaw(kValue.root, G("SOFTWARE\\Nowhere"), kValue.value_name, REG_BINARY,
                                        &out, &error));
  CHECK(error == ERROR_FILE_NOT_FOUND);
}

TEST_CASE("WriteStringIfPresent writes only over an existing value") {
  TestDevice device;
  WinmRegistryEditor editor;
  CHECK_FALSE(editor.WriteStringIfPresent(kValue, G("new")));
  GString out;
  // The refused write must not have created the value either.
  CHECK_FALSE(editor.ReadString(kValue, &out));

  REQUIRE(editor.WriteString(kValue, G("old")));
  CHECK(editor.WriteStringIfPresent(kValue, G("new")));
  REQUIRE(editor.ReadString(kValue, &out));
  CHECK(Utf8Text(out) == "new");
}

TEST_CASE("DeleteKey answers the result of the delete") {
  TestDevice device;
  WinmRegistryEditor editor;
  RegistryLocation key(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix\\Test"));
  CHECK_FALSE(editor.DeleteKey(key));

  REQUIRE(editor.WriteString(kValue, G("v")));
  // The key exists now, so the false answer comes from the fault alone. The value must survive it,
  // and the second delete, with the fault spent, removes the key.
  WinceFaultArm("RegDeleteKeyW", 1, ERROR_ACCESS_DENIED, false);
  CHECK_FALSE(editor.DeleteKey(key));
  GString out;
  CHECK(editor.ReadString(kValue, &out));

  CHECK(editor.DeleteKey(key));
  CHECK_FALSE(editor.ReadString(kValue, &out));
  // An empty path would name the root key itself, and DeleteKey has to answer false for it.
  CHECK_FALSE(editor.DeleteKey(RegistryLocation(HKEY_LOCAL_MACHINE, GString())));
}

TEST_CASE("subkeys are counted and enumerated as root and full path") {
  TestDevice device;
  WinmRegistryEditor editor;
  RegistryKey parent(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix"));
  // Both outputs start with values a failure must replace: unlike the reads, these two queries set
  // 0 and false when the key cannot be opened.
  int count = -1;
  bool has = true;
  CHECK_FALSE(editor.GetSubkeyCount(parent, &count));
  CHECK(count == 0);
  CHECK_FALSE(editor.HasSubkeys(parent, &has));
  CHECK_FALSE(has);
  // Even for a missing key the editor returns an iterator object, one without a current item, so
  // callers need no null check. ScopedPtr takes over the ownership.
  ScopedPtr<RegistryKeyIterator> missing(editor.EnumerateSubkeys(parent));
  CHECK_FALSE(missing->HasCurrent());

  // Writing the default value creates the key without any subkey, which separates an existing but
  // childless key from the missing one above.
  REQUIRE(editor.WriteDword(RegistryLocation(HKEY_LOCAL_MACHINE, G("SOFTWARE\\Ombrix")), 1));
  CHECK(editor.HasSubkeys(parent, &has));
  CHECK_FALSE(has);
  ScopedPtr<RegistryKeyIterator> empty(editor.EnumerateSubkeys(parent));
  CHECK_FALSE(empty->HasCurrent());

  for (const char* name : {"Zeta", "Alpha", "Mid"}) {
    REQUIRE(editor.WriteDword(RegistryLocation(HKEY_LOCAL_MACHINE, G((std::string("SOFTWARE\\Ombrix\\") + name).c_str())), 1));
  }
  CHECK(editor.GetSubkeyCount(parent, &count));
  CHECK(count == 3);
  CHECK(editor.HasSubkeys(parent, &has));
  CHECK(has);
  std::string seen;
  ScopedPtr<RegistryKeyIterator> it(editor.EnumerateSubkeys(parent));
  for (; it->HasCurrent(); it->Next()) {
    CHECK(it->GetCurrent().root == HKEY_LOCAL_MACHINE);
    seen += Utf8Text(it->GetCurrent().path) + ";";
  }
  // The expected order is that of creation, not the alphabetical one.
  CHECK(seen == "SOFTWARE\\Ombrix\\Zeta;SOFTWARE\\Ombrix\\Alpha;SOFTWARE\\Ombrix\\Mid;");
}

TEST_CASE("the settings root and the fixed locations") {
  WinmRegistryEditor editor;
  RegistryKey root = editor.GetRoot();
  CHECK(root.root == HKEY_LOCAL_MACHINE);
  CHECK(Utf8Text(root.path) == "SOFTWARE\\Ombrix");

  struct Case {
    RegistryLocation location;
    HKEY root;
    const char* path;
    const char* name;
  };
  // The paths are compared as exact text, including the backslash that ends the first one.
  const Case cases[] = {
      {GetNotificationOptionsLocation(), HKEY_CURRENT_USER,
       "ControlPanel\\Notifications\\{8ddf46e7-56ed-4750-9e58-afc6ce486d03}\\", "Options"},
      {GetHomeLayerCustomPageLocation(G("n")), HKEY_LOCAL_MACHINE,
       "Software\\Microsoft\\CHome\\OmbrixLayer\\CustomPage1", "n"},
      {GetHomeLayerCondensedPageLocation(G("n")), HKEY_LOCAL_MACHINE,
       "Software\\Microsoft\\CHome\\OmbrixLayer\\CondensedPage", "n"},
      {GetHomeLayerLocation(G("n")), HKEY_LOCAL_MACHINE, "Software\\Microsoft\\CHome\\OmbrixLayer", "n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.path);
    CHECK(c.location.root == c.root);
    CHECK(Utf8Text(c.location.path) == c.path);
    CHECK(Utf8Text(c.location.value_name) == c.name);
  }
  RegistryKey today = GetTodayItemsLocation();
  CHECK(today.root == HKEY_LOCAL_MACHINE);
  CHECK(Utf8Text(today.path) == "Software\\Microsoft\\Today\\Items");
}
