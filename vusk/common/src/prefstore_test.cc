// Preferences in the registry: byte forms, defaults stored on first read,
// absent, short and unreadable values, Clear, the settings key's locators, and
// one device's processes sharing the values.
#include "vusk/common/inc/prefstore.h"

#include <doctest/doctest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "testing/child_process.h"
#include "common/base/internal/gstring_test_text.h"
#include "testing/test_device.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/winmprefstorage.h"
#include "wince_device.h"

namespace {

GString G(const char* text) { return GString::FromUtf8(text); }

// The raw bytes of "pref<id>" in the settings key; "absent" when unreadable.
std::vector<int> Stored(int id) {
  GVector<uint8_t> bytes;
  RegistryLocation key = GetSearchPluginKey();
  if (!RegistryLocation::ReadRaw(key.root, key.path, GString::Format("pref%d", id), REG_BINARY, &bytes)) {
    // No byte can be -1, so a missing value stays distinct from an empty one, which gives an empty
    // vector.
    return {-1};
  }
  return std::vector<int>(bytes.begin(), bytes.end());
}

// Goes past PrefStore to plant lengths that the typed writes do not produce, such as a 3-byte int.
void StoreRaw(int id, const std::vector<uint8_t>& bytes) {
  RegistryLocation key = GetSearchPluginKey();
  REQUIRE(RegistryLocation::WriteRaw(key.root, key.path, GString::Format("pref%d", id), REG_BINARY,
                                     GVector<uint8_t>(static_cast<int>(bytes.size()), bytes.data())));
}

// The store points at the storage member, so storage is declared first and outlives it. Do not
// copy a Prefs: the copied store would still point at the original's storage.
struct Prefs {
  Prefs() : storage(GetSearchPluginKey()), store(&storage) {}
  WinmPrefStorage storage;
  PrefStore store;
};

}  // namespace

TEST_CASE("the settings key and its named values") {
  RegistryLocation key = GetSearchPluginKey();
  CHECK(key.root == HKEY_LOCAL_MACHINE);
  CHECK(Utf8Text(key.path) == "SOFTWARE\\Ombrix\\SearchPlugin");
  CHECK(key.value_name.IsEmpty());
  RegistryLocation value = GetSearchPluginValue(kLicenceAcceptedValue);
  CHECK(Utf8Text(value.path) == "SOFTWARE\\Ombrix\\SearchPlugin");
  CHECK(Utf8Text(value.value_name) == "licence_accepted");
  CHECK(Utf8Text(GetAcceptedTermsCountryValue().value_name) == "accepted_terms_country");
}

TEST_CASE("every preference with a default stores its byte form on the first read") {
  TestDevice device;
  Prefs prefs;
  struct BoolCase {
    int id;
    bool value;
  };
  for (BoolCase c : {BoolCase{kPrefHistoryEnabled, kDefaultHistoryEnabled},
                     BoolCase{kPrefUseMyLocation, kDefaultUseMyLocation},
                     BoolCase{kPrefServerSuggestions, kDefaultServerSuggestions},
                     BoolCase{kPrefUseHostedDomain, kDefaultUseHostedDomain}}) {
    CAPTURE(c.id);
    // Starts as the opposite of the expected value, so a read that writes nothing fails the check.
    bool out = !c.value;
    prefs.store.GetBoolOrDefault(c.id, c.value, &out);
    CHECK(out == c.value);
    CHECK(Stored(c.id) == std::vector<int>{c.value ? 1 : 0});
    // The opposite default must now have no effect, as the first read has stored a value.
    prefs.store.GetBoolOrDefault(c.id, !c.value, &out);
    CHECK(out == c.value);
  }
  struct IntCase {
    int id;
    int32_t value;
    std::vector<int> bytes;
  };
  // The bytes are little-endian: 0x80, 0x51, 0x01, 0 is 0x00015180, or 86400 seconds, one day.
  for (const IntCase& c : {IntCase{kPrefInventoryRefreshSeconds, kDefaultInventoryRefreshSeconds, {0x80, 0x51, 0x01, 0}},
                           IntCase{kPrefEventsRecorded, kDefaultEventsRecorded, {0, 0, 0, 0}},
                           IntCase{kPrefEventRequestsDone, kDefaultEventRequestsDone, {0, 0, 0, 0}}}) {
    CAPTURE(c.id);
    int32_t out = -5;
    prefs.store.GetIntOrDefault(c.id, c.value, &out);
    CHECK(out == c.value);
    CHECK(Stored(c.id) == c.bytes);
    // 12345 matches none of the defaults in the table, so getting it back would mean that the
    // stored value was ignored.
    prefs.store.GetIntOrDefault(c.id, 12345, &out);
    CHECK(out == c.value);
  }
  // An empty default is stored as an empty value, which reads as absent again.
  for (int id : {static_cast<int>(kPrefLastLocationText), static_cast<int>(kPrefHostedDomain)}) {
    CAPTURE(id);
    GString out = G("x");
    prefs.store.GetStringOrDefault(id, G(""), &out);
    CHECK(out.IsEmpty());
    CHECK(Stored(id).empty());
    prefs.store.GetStringOrDefault(id, G("other"), &out);
    CHECK(Utf8Text(out) == "other");
    CHECK(Stored(id) == std::vector<int>{'o', 't', 'h', 'e', 'r'});
  }
}

TEST_CASE("the byte forms of the typed writes") {
  TestDevice device;
  Prefs prefs;
  prefs.store.SetBool(kPrefHistoryEnabled, true);
  CHECK(Stored(kPrefHistoryEnabled) == std::vector<int>{1});
  prefs.store.SetBool(kPrefHistoryEnabled, false);
  CHECK(Stored(kPrefHistoryEnabled) == std::vector<int>{0});

  prefs.store.SetInt(kPrefEventsRecorded, 0x01020304);
  // The lowest byte comes first, here and in the 8-byte value below.
  CHECK(Stored(kPrefEventsRecorded) == std::vector<int>{4, 3, 2, 1});
  int32_t value = 0;
  prefs.store.GetIntOrDefault(kPrefEventsRecorded, 0, &value);
  CHECK(value == 0x01020304);
  // A negative number must come back with its sign, through the bytes FE FF FF FF.
  prefs.store.SetInt(kPrefEventsRecorded, -2);
  prefs.store.GetIntOrDefault(kPrefEventsRecorded, 0, &value);
  CHECK(value == -2);

  prefs.store.SetInt64(kPrefServerCookie, 0x0102030405060708ull);
  CHECK(Stored(kPrefServerCookie) == std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1});
  uint64_t cookie = 0;
  CHECK(prefs.store.GetInt64(kPrefServerCookie, &cookie));
  CHECK(cookie == 0x0102030405060708ull);

  prefs.store.SetString(kPrefCountry, G("abc"));
  CHECK(Stored(kPrefCountry) == std::vector<int>{'a', 'b', 'c'});
  // One character, U+00FC, is stored as its two UTF-8 bytes.
  prefs.store.SetString(kPrefHostedDomain, G("\xC3\xBC"));
  CHECK(Stored(kPrefHostedDomain) == std::vector<int>{0xC3, 0xBC});
  GString text;
  CHECK(prefs.store.GetString(kPrefHostedDomain, &text));
  CHECK(Utf8Text(text) == "\xC3\xBC");
}

TEST_CASE("every preference keeps the byte form of its type") {
  TestDevice device;
  Prefs prefs;
  enum Kind { kBool, kInt, kInt64, kString };
  struct Case {
    int id;
    Kind kind;
  };
  const Case cases[] = {
      {kPrefAppRequestUrl, kString},          {kPrefInventoryRefreshSeconds, kInt}, {kPrefServerCookie, kInt64},
      {kPrefCountry, kString},                {kPrefHistoryEnabled, kBool},         {kPrefNextInventoryRefresh, kInt64},
      {kPrefEventsRecorded, kInt},            {kPrefEventRequestsDone, kInt},       {kPrefLastLocationText, kString},
      {kPrefUseMyLocation, kBool},            {kPrefServerSuggestions, kBool},      {kPrefUseHostedDomain, kBool},
      {kPrefHostedDomain, kString},           {kPrefAppOrder, kString},             {kPrefInventorySearchLocale, kString},
      {kPrefInventoryUiLanguage, kString},    {kPrefVoiceLanguage, kString},
  };
  // The cases share one device and its key, so each id gets a value derived from the id, apart
  // from the bools. A preference that landed in another one's value would show up in the bytes.
  for (const Case& c : cases) {
    CAPTURE(c.id);
    switch (c.kind) {
      case kBool: {
        prefs.store.SetBool(c.id, true);
        CHECK(Stored(c.id) == std::vector<int>{1});
        bool out = false;
        CHECK(prefs.store.GetBool(c.id, &out));
        CHECK(out);
        break;
      }
      case kInt: {
        prefs.store.SetInt(c.id, 0x11223344 + c.id);
        // The id is added to the lowest byte alone. Ids end at 50, so 0x44 + 50 = 0x76 does not
        // carry into the next byte.
        CHECK(Stored(c.id) == std::vector<int>{0x44 + c.id, 0x33, 0x22, 0x11});
        int32_t out = 0;
        prefs.store.GetIntOrDefault(c.id, 0, &out);
        CHECK(out == 0x11223344 + c.id);
        break;
      }
      case kInt64: {
        prefs.store.SetInt64(c.id, 0x8877665544332200ull + static_cast<uint64_t>(c.id));
        // The constant ends in 00, so the first stored byte is the id itself.
        CHECK(Stored(c.id) == std::vector<int>{c.id, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
        uint64_t out = 0;
        CHECK(prefs.store.GetInt64(c.id, &out));
        CHECK(out == 0x8877665544332200ull + static_cast<uint64_t>(c.id));
        break;
      }
      case kString: {
        GString text = GString::Format("v%d", c.id);
        prefs.store.SetString(c.id, text);
        // Expects an id of two digits: id 12 gives "v12". A string preference with a one-digit id
        // would be stored as two bytes and need another expectation.
        CHECK(Stored(c.id) == std::vector<int>{'v', '0' + c.id / 10, '0' + c.id % 10});
        GString out;
        CHECK(prefs.store.GetString(c.id, &out));
        CHECK(out.Equals(text));
        break;
      }
    }
  }
}

TEST_CASE("a bool reads its first byte, and reads report whether the value exists") {
  TestDevice device;
  Prefs prefs;
  // These three start with recognisable values, so the checks after the missed reads prove that a
  // read which finds nothing leaves its output alone.
  bool flag = true;
  GString text = G("kept");
  uint64_t wide = 9;
  CHECK_FALSE(prefs.store.GetBool(kPrefUseMyLocation, &flag));
  CHECK_FALSE(prefs.store.GetString(kPrefCountry, &text));
  CHECK_FALSE(prefs.store.GetInt64(kPrefNextInventoryRefresh, &wide));
  CHECK(flag);
  CHECK(Utf8Text(text) == "kept");
  CHECK(wide == 9);
  CHECK_FALSE(prefs.storage.Has(kPrefUseMyLocation));

  // Three bytes are more than a bool needs; the first, 1, decides.
  StoreRaw(kPrefUseMyLocation, {1, 0, 0});
  CHECK(prefs.store.GetBool(kPrefUseMyLocation, &flag));
  CHECK(flag);
  CHECK(prefs.storage.Has(kPrefUseMyLocation));
  StoreRaw(kPrefUseMyLocation, {0});
  CHECK(prefs.store.GetBool(kPrefUseMyLocation, &flag));
  CHECK_FALSE(flag);
}

TEST_CASE("an empty value reads as absent and a read with a default then stores the default") {
  TestDevice device;
  Prefs prefs;
  prefs.store.SetInt(kPrefEventsRecorded, 7);
  prefs.storage.Remove(kPrefEventsRecorded);
  // Remove leaves the value in the key with no bytes. Were it gone from the key, Stored would
  // return -1 here.
  CHECK(Stored(kPrefEventsRecorded).empty());
  CHECK_FALSE(prefs.storage.Has(kPrefEventsRecorded));
  GVector<uint8_t> bytes;
  CHECK_FALSE(prefs.storage.Get(kPrefEventsRecorded, &bytes));
  int32_t value = 0;
  prefs.store.GetIntOrDefault(kPrefEventsRecorded, 3, &value);
  CHECK(value == 3);
  CHECK(Stored(kPrefEventsRecorded) == std::vector<int>{3, 0, 0, 0});
}

TEST_CASE("a stored value shorter than its type reads as absent") {
  TestDevice device;
  Prefs prefs;
  // The single byte is not widened to 42. It counts as absent, so the default 5 is returned and
  // also written over it.
  StoreRaw(kPrefEventsRecorded, {0x2A});
  int32_t value = 0;
  prefs.store.GetIntOrDefault(kPrefEventsRecorded, 5, &value);
  CHECK(value == 5);
  CHECK(Stored(kPrefEventsRecorded) == std::vector<int>{5, 0, 0, 0});

  // One byte short of the eight needed. This read has no default, so it just reports false and
  // leaves the output at 11.
  StoreRaw(kPrefNextInventoryRefresh, {1, 2, 3, 4, 5, 6, 7});
  uint64_t time = 11;
  CHECK_FALSE(prefs.store.GetInt64(kPrefNextInventoryRefresh, &time));
  CHECK(time == 11);
}

TEST_CASE("an integer read tells a present, an absent or short, and an unreadable value apart") {
  TestDevice device;
  Prefs prefs;
  int32_t value = 9;
  CHECK(prefs.store.GetInt(kPrefEventsRecorded, &value) == PrefRead::kAbsent);
  StoreRaw(kPrefEventsRecorded, {1, 2, 3});
  CHECK(prefs.store.GetInt(kPrefEventsRecorded, &value) == PrefRead::kAbsent);
  CHECK(value == 9);
  // The first four bytes, low byte first, make 0x01000003; the fifth, 7, is ignored by the read
  // and stays in the registry.
  StoreRaw(kPrefEventsRecorded, {3, 0, 0, 1, 7});
  CHECK(prefs.store.GetInt(kPrefEventsRecorded, &value) == PrefRead::kPresent);
  CHECK(value == 0x01000003);
  // Makes the next registry query fail, once. The query behind the Stored check further down works
  // again.
  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  value = 9;
  CHECK(prefs.store.GetInt(kPrefEventsRecorded, &value) == PrefRead::kFailed);
  CHECK(value == 9);
  CHECK(Stored(kPrefEventsRecorded) == std::vector<int>{3, 0, 0, 1, 7});
}

TEST_CASE("a failing read leaves the stored value alone") {
  TestDevice device;
  Prefs prefs;
  prefs.store.SetInt(kPrefInventoryRefreshSeconds, 600);
  prefs.store.SetBool(kPrefHistoryEnabled, false);
  prefs.store.SetString(kPrefHostedDomain, G("example.org"));

  // The fault is used up by a single query, so it is armed again before each read that is meant to
  // fail.
  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  int32_t seconds = 0;
  prefs.store.GetIntOrDefault(kPrefInventoryRefreshSeconds, kDefaultInventoryRefreshSeconds, &seconds);
  CHECK(seconds == kDefaultInventoryRefreshSeconds);
  // 600 is 0x0258, so the caller got the default while the stored number was left as it was.
  CHECK(Stored(kPrefInventoryRefreshSeconds) == std::vector<int>{0x58, 0x02, 0, 0});

  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  bool history = false;
  prefs.store.GetBoolOrDefault(kPrefHistoryEnabled, true, &history);
  CHECK(history);
  CHECK(Stored(kPrefHistoryEnabled) == std::vector<int>{0});

  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  GString domain;
  prefs.store.GetStringOrDefault(kPrefHostedDomain, G(""), &domain);
  // All 11 bytes of "example.org" are still there; had the empty default been stored, the size
  // would be 0.
  CHECK(Stored(kPrefHostedDomain).size() == 11);

  WinceFaultArm("RegQueryValueExW", 1, ERROR_ACCESS_DENIED, false);
  GVector<uint8_t> bytes;
  // The same value fails once and is then present, while one that was not set is absent. The reads
  // with a default rely on this difference to decide whether they may write.
  CHECK(prefs.storage.Read(kPrefHostedDomain, &bytes) == PrefRead::kFailed);
  CHECK(prefs.storage.Read(kPrefHostedDomain, &bytes) == PrefRead::kPresent);
  CHECK(prefs.storage.Read(kPrefCountry, &bytes) == PrefRead::kAbsent);
}

TEST_CASE("a value larger than the read buffer is read whole, not replaced by the default") {
  TestDevice device;
  Prefs prefs;
  GString order;
  // The first item has 3 bytes and the 699 others have 4 with their comma, which makes 2799 bytes,
  // or 700 * 4 - 1.
  for (int i = 0; i < 700; ++i) order.AppendUtf8(i == 0 ? "app" : ",app");
  prefs.store.SetString(kPrefAppOrder, order);
  // Guards the premise of the test: a shorter text would pass without exercising the large read.
  REQUIRE(Stored(kPrefAppOrder).size() > 2048);
  GString out;
  prefs.store.GetStringOrDefault(kPrefAppOrder, G("default"), &out);
  CHECK(out.Equals(order));
  CHECK(Stored(kPrefAppOrder).size() == 700 * 4 - 1);
}

TEST_CASE("Clear leaves 51 empty values pref0 to pref50") {
  TestDevice device;
  Prefs prefs;
  prefs.store.SetString(kPrefVoiceLanguage, G("en_US"));
  prefs.store.SetBool(kPrefUseMyLocation, true);
  prefs.storage.Clear();
  // Written as 50 and not as kLastPrefId, so changing the last id makes this test fail until the
  // expected range is changed with it.
  for (int id = 0; id <= 50; ++id) {
    CAPTURE(id);
    CHECK(Stored(id).empty());
  }
  // pref51 does not exist at all, in contrast to the empty values before it.
  CHECK(Stored(51) == std::vector<int>{-1});
  int count = 0;
  HKEY key = nullptr;
  // Counts the values directly in the key, which would also reveal a value under a name that the
  // loop above does not try.
  REQUIRE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Ombrix\\SearchPlugin", 0, 0, &key) == ERROR_SUCCESS);
  DWORD values = 0;
  REQUIRE(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr) == ERROR_SUCCESS);
  RegCloseKey(key);
  count = static_cast<int>(values);
  CHECK(count == 51);
}

TEST_CASE("a value written by one process of the device is read at once by another") {
  TestDevice device;
  ChildResult child = RunInChild([] {
    Prefs prefs;
    prefs.store.SetString(kPrefVoiceLanguage, G("de_DE"));
    prefs.store.SetInt(kPrefEventsRecorded, 42);
  });
  REQUIRE(child.exited);
  REQUIRE(child.exit_code == 0);
  // The child has ended by now, so these reads get its values from the shared registry and not
  // from anything held in this process.
  Prefs prefs;
  GString language;
  CHECK(prefs.store.GetString(kPrefVoiceLanguage, &language));
  CHECK(Utf8Text(language) == "de_DE");
  int32_t events = 0;
  prefs.store.GetIntOrDefault(kPrefEventsRecorded, 0, &events);
  CHECK(events == 42);

  // The other direction: the parent writes and a new child reads.
  prefs.store.SetBool(kPrefUseMyLocation, true);
  child = RunInChild([] {
    Prefs other;
    bool on = false;
    // The child answers through its exit code, as a failed CHECK in its own process would not
    // count here. Code 3 stands for a missing or false value.
    if (!other.store.GetBool(kPrefUseMyLocation, &on) || !on) _exit(3);
  });
  CHECK(child.exited);
  CHECK(child.exit_code == 0);
}

TEST_CASE("a PrefStore without a backend is fatal") {
  // The constructor itself asserts, so no read or write is needed to trigger it.
  ExpectFatal([] { PrefStore store(nullptr); });
}

TEST_CASE("string reads into no output are fatal") {
  // The output pointer is asserted before the storage is read, so this is fatal whether or not the
  // preference exists.
  ExpectFatal([] {
    Prefs prefs;
    prefs.store.GetString(kPrefCountry, nullptr);
  });
  ExpectFatal([] {
    Prefs prefs;
    prefs.store.GetStringOrDefault(kPrefCountry, G("x"), nullptr);
  });
}
