// The inventory over its providers on a fresh device: where the list comes
// from, the file names and their fallback, the due rule of server refreshes
// on the device clock, visibility by kind, date and time zone, the answers
// per application, and the preinstalled icons.
#include "vusk/common/inc/inventoryproviders.h"

#include <doctest/doctest.h>

#include "common/base/internal/fatal_test_helper.h"
#include "vusk/common/src/inventory_test_support.h"

namespace {

typedef std::vector<std::string> Strings;

// Seconds in a day, the time between refreshes that a successful fetch is seen to store.
// WinceClockAdvance takes milliseconds, so the tests multiply this by 1000 before passing it on.
const int64_t kDaySeconds = 86400;

// Highest byte first: the shifts run 24, 16, 8, 0 and the cast keeps the low eight bits of each
// result, so 1 becomes 00 00 00 01.
std::string BigEndian32(uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
  return out;
}

std::string Utf(const std::string& text) {
  return std::string(1, static_cast<char>(text.size() >> 8)) + static_cast<char>(text.size() & 0xFF) + text;
}

// Bytes of a resource-mapping.dat: version, number of addresses, then the addresses. The position
// of an address counts, because the icon for address n is read from the file n.res, starting at
// 0.res.
std::string IconMapping(uint32_t version, const Strings& addresses) {
  std::string out = BigEndian32(version) + BigEndian32(static_cast<uint32_t>(addresses.size()));
  for (const std::string& address : addresses) out += Utf(address);
  return out;
}

}  // namespace

// An unforced refresh does not ask the server at all. A forced one starts a fetch, but since the
// test does not end it the list is still empty, and the shutdown hooks then have one running fetch
// to cancel.
TEST_CASE("without a stored file or a server answer the list is empty, forced or not") {
  InventoryFixture f;
  f.Refresh();
  CHECK(f.manager.Count() == 0);
  CHECK(f.Visible().empty());
  // The fake server logs a fetch as the two keys with a space between them, so an empty log means
  // that no fetch was started.
  CHECK(f.server.fetches.empty());
  f.Refresh(true);
  CHECK(f.manager.Count() == 0);
  CHECK(f.server.fetches == Strings{"en_US de_DE"});
  RunShutdownHooks();
  CHECK(f.server.cancels == 1);
}

// The provider name goes in as a last part before the extension, and a provider without one adds
// no underscore for it. The order of the keys matters: the interface language comes first, the
// search locale second.
TEST_CASE("inventory file names join the two keys, one when they are equal, and the provider name") {
  InventoryFixture f;
  CHECK(f.file.FileName(G("en_US"), G("de_DE")).EqualsUtf8("inventory_en_US_de_DE.pb"));
  CHECK(f.file.FileName(G("en_US"), G("en_US")).EqualsUtf8("inventory_en_US.pb"));
  // Of the two texts given here, the first ends up in the file name; "cached" does not appear in
  // it.
  FileInventoryProvider named(G("dl"), G("cached"), &f.files, &f.icons);
  CHECK(named.FileName(G("en_US"), G("de_DE")).EqualsUtf8("inventory_en_US_de_DE_dl.pb"));
  CHECK(named.FileName(G("de"), G("de")).EqualsUtf8("inventory_de_dl.pb"));
}

TEST_CASE("the file for both keys is read, else the file of the search locale alone") {
  InventoryFixture f;
  // Only the file of the search locale exists at first, so the pair en_US and de_DE is answered
  // through the fallback, while en_US and fr_FR find neither of their two files and are offered
  // nothing.
  f.WriteFile("inventory_de_DE.pb", InventoryFileBytes({{"fallback", "webapp", ""}}));
  CHECK(f.file.Offer(G("en_US"), G("de_DE"), false) == kInventoryOfferCurrentList);
  CHECK(f.file.Offer(G("en_US"), G("fr_FR"), false) == kInventoryOfferNothing);
  f.Refresh();
  CHECK(f.Visible() == Strings{"fallback"});
  // Once the file for both keys exists it wins, and the two files are not merged: "fallback" is
  // gone from the list. The item "keys" has an empty kind and is still visible.
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"both", "webapp", ""}, {"keys", "", ""}}));
  f.Refresh();
  CHECK(f.Visible() == Strings{"both", "keys"});
  CHECK(f.manager.Count() == 2);
}

TEST_CASE("equal keys read the file named once") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US.pb", InventoryFileBytes({{"one", "webapp", ""}}));
  f.Refresh(false, "en_US", "en_US");
  CHECK(f.Visible() == Strings{"one"});
}

// Reading is all or nothing. The first sample still holds item "a" whole and is cut inside "b",
// yet the count is 0, not 1. A bad file does not block later writes either: StoreResponse replaces
// it and the next refresh reads the new one.
TEST_CASE("a cut or malformed file gives the empty list until a server answer is stored") {
  std::string good = InventoryFileBytes({{"a", "webapp", ""}, {"b", "webapp", ""}});
  const std::string bad[] = {good.substr(0, good.size() - 3), "\x0A\x05\x0A\x01", std::string("\x0A\x02\x12\x09", 4),
                             "\xFF"};
  for (const std::string& bytes : bad) {
    InventoryFixture f;
    f.WriteFile("inventory_en_US_de_DE.pb", bytes);
    f.Refresh();
    CHECK(f.manager.Count() == 0);
    CHECK(f.Visible().empty());
    InventoryResponse answer;
    AddItem(&answer, {"stored", "webapp", ""});
    REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), answer));
    f.Refresh();
    CHECK(f.Visible() == Strings{"stored"});
  }
}

TEST_CASE("a list read before stays when the file turns unreadable") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
  f.Refresh();
  REQUIRE(f.Visible() == Strings{"a"});
  // A failed read must not clear what an earlier one gave. The manager goes on answering from the
  // list in memory, both for the visible ids and for the details of an item.
  f.WriteFile("inventory_en_US_de_DE.pb", "\x0A\x09");
  f.Refresh();
  CHECK(f.Visible() == Strings{"a"});
  CHECK(f.manager.GetKind(G("a")) == kInventoryKindWebApp);
}

// A server fetch needs three things at once: force, no fetch still running, and either the due
// time reached or a key that differs from the stored one. The steps below change one of these at a
// time, which is why a fetch is ended before the next refresh is tried.
TEST_CASE("a forced refresh runs in the background and is not due again for 86400 s unless a locale changes") {
  InventoryFixture f;
  f.Refresh(true);
  REQUIRE(f.server.fetches.size() == 1);
  // While it runs no second one starts.
  f.Refresh(true);
  CHECK(f.server.fetches.size() == 1);
  f.server.End(true);

  // The success reported by End(true) is what writes these prefs: the two keys that were fetched
  // and the time of the next refresh.
  PrefStore prefs(&f.prefs);
  GString ui, locale;
  uint64_t next = 0;
  REQUIRE(prefs.GetString(kPrefInventoryUiLanguage, &ui));
  REQUIRE(prefs.GetString(kPrefInventorySearchLocale, &locale));
  REQUIRE(prefs.GetInt64(kPrefNextInventoryRefresh, &next));
  CHECK(ui.EqualsUtf8("en_US"));
  CHECK(locale.EqualsUtf8("de_DE"));
  GTime due = f.clock.Now().Add(kDaySeconds, kTimeUnitSeconds);
  // The due time is one 64-bit number, with word1 of the GTime in the upper half and word0 in the
  // lower. Swapping the halves would change which of two times counts as later.
  CHECK(next == (static_cast<uint64_t>(due.word1()) << 32 | due.word0()));
  int32_t seconds = 0;
  // The default of -1 tells an interval that was never written from one that holds 86400.
  prefs.GetIntOrDefault(kPrefInventoryRefreshSeconds, -1, &seconds);
  CHECK(seconds == kDaySeconds);

  // 86399 s after the success, one second before the refresh is due, the same keys start nothing.
  WinceClockAdvance((kDaySeconds - 1) * 1000);
  f.Refresh(true);
  CHECK(f.server.fetches.size() == 1);
  // A new search locale makes the refresh due at once, whatever the clock says. This fetch then
  // fails, so the stored keys remain en_US and de_DE, and the next call differs from them in the
  // interface language instead.
  f.Refresh(true, "en_US", "fr_FR");
  CHECK(f.server.fetches.size() == 2);
  f.server.End(false);
  f.Refresh(true, "fr_FR", "de_DE");
  CHECK(f.server.fetches.size() == 3);
  f.server.End(false);
  // The last missing second: exactly 86400 s have now passed since the success, and the refresh
  // with unchanged keys runs. The two failures in between did not move the due time.
  WinceClockAdvance(1000);
  f.Refresh(true);
  CHECK(f.server.fetches.size() == 4);
  // Without force a due refresh is not run.
  f.server.End(false);
  f.Refresh(false);
  CHECK(f.server.fetches.size() == 4);
}

// Only a success may write the keys and the due time. If a failure wrote them, a device that was
// offline once would wait a whole day before it asked again.
TEST_CASE("a failed refresh leaves the three prefs, so the next forced refresh tries again") {
  InventoryFixture f;
  f.Refresh(true);
  f.server.End(false);
  PrefStore prefs(&f.prefs);
  GString text;
  uint64_t next = 0;
  CHECK_FALSE(prefs.GetString(kPrefInventoryUiLanguage, &text));
  CHECK_FALSE(prefs.GetString(kPrefInventorySearchLocale, &text));
  CHECK_FALSE(prefs.GetInt64(kPrefNextInventoryRefresh, &next));
  f.Refresh(true);
  CHECK(f.server.fetches.size() == 2);

  f.server.End(true);
  REQUIRE(prefs.GetInt64(kPrefNextInventoryRefresh, &next));
  // The due time has to be reached here, or the forced refresh would start no fetch and there
  // would be none to fail.
  WinceClockAdvance(kDaySeconds * 1000);
  f.Refresh(true);
  f.server.End(false);
  uint64_t after = 0;
  REQUIRE(prefs.GetInt64(kPrefNextInventoryRefresh, &after));
  // The due time from the earlier success is kept and already lies in the past or at the present
  // moment, so the refresh is still due after the failure.
  CHECK(after == next);
  REQUIRE(prefs.GetString(kPrefInventorySearchLocale, &text));
  CHECK(text.EqualsUtf8("de_DE"));
}

// An interval that is already stored takes the place of the 86400 s used otherwise. The limit
// itself counts as due: at 59 s the answer is no, at 60 s yes. IsDue is asked directly, so no
// fetch is started by the question.
TEST_CASE("pref 15 sets the time between refreshes") {
  InventoryFixture f;
  PrefStore(&f.prefs).SetInt(kPrefInventoryRefreshSeconds, 60);
  f.Refresh(true);
  f.server.End(true);
  WinceClockAdvance(59 * 1000);
  CHECK_FALSE(f.refreshing.IsDue(G("en_US"), G("de_DE")));
  WinceClockAdvance(1000);
  CHECK(f.refreshing.IsDue(G("en_US"), G("de_DE")));
}

// Two steps separate a server answer from the visible list: it is stored in the file, and a later
// refresh reads that file. The end of the fetch alone does not touch the list in use, so callers
// see no change between two refreshes.
TEST_CASE("the server's answer becomes the list at the refresh after it is stored") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"old", "webapp", ""}}));
  f.Refresh(true);
  CHECK(f.Visible() == Strings{"old"});
  AddItem(&f.server.answer, {"new", "webapp", ""});
  // The test stores the answer itself, through the same provider that later reads it, and before
  // the fetch is reported as ended.
  REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), f.server.answer));
  f.server.End(true);
  CHECK(f.Visible() == Strings{"old"});
  f.Refresh();
  CHECK(f.Visible() == Strings{"new"});
}

// The kind is compared as a whole and with regard to case, so "CAB" and "web" give 0, as an empty
// kind does. The ids are told apart by case too: "id-cab" gives 1 and "id-CAB" gives 0 in the same
// list.
TEST_CASE("kinds come from field 14, the install kind of this client being 1") {
  struct Case {
    const char* kind;
    int32_t code;
  };
  const Case cases[] = {{"cab", 1},         {"webapp", 2}, {"midp", 3}, {"kelvo", 4},
                        {"onedaypromo", 5}, {"", 0},       {"CAB", 0},  {"web", 0}};
  InventoryFixture f;
  std::vector<ItemSpec> specs;
  for (const Case& c : cases) specs.push_back({std::string("id-") + c.kind, c.kind, "2009-05-10"});
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes(specs));
  f.Refresh();
  for (const Case& c : cases) {
    CAPTURE(c.kind);
    CHECK(f.manager.GetKind(G(std::string("id-") + c.kind)) == c.code);
  }
}

// A placeholder starts with "${" and ends with "}", with or without anything between, so "${}" is
// the shortest. "${" alone lacks the closing brace and is shown as it is. An empty title stays
// empty and does not turn into the id.
TEST_CASE("a placeholder title shows the id, a placeholder description nothing") {
  struct Case {
    const char* text;
    bool placeholder;
  };
  const Case cases[] = {{"${x}", true}, {"${}", true}, {"${", false}, {"Maps", false},
                        {"${x", false}, {"$x}", false}, {"", false}};
  for (const Case& c : cases) {
    CAPTURE(c.text);
    InventoryFixture f;
    InventoryResponse list;
    AddItem(&list, {"app", "webapp", ""});
    list.item(0)->title = G(c.text);
    list.item(0)->description = G(c.text);
    list.item(0)->has_description = true;
    REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), list));
    f.Refresh();
    CHECK(Utf8(f.manager.GetTitle(G("app"))) == (c.placeholder ? "app" : c.text));
    CHECK(Utf8(f.manager.GetDescription(G("app"))) == (c.placeholder ? "" : c.text));
  }
}

// Web applications, kelvo and one-day promotions use field 8. The kinds cab and midp use it only
// when installed or upgradable, and field 16 otherwise. An unknown kind gets field 16 even if the
// checker would call it installed. The alternatives are fields 13 and 17, and each falls back to
// the main address of the same pair when unset.
TEST_CASE("icon addresses depend on kind and install state") {
  struct Case {
    const char* kind;
    int32_t state;  // of the checker
    const char* icon;
    const char* alternative;
    const char* alternative_unset;  // with fields 13 and 17 unset
  };
  const Case cases[] = {
      {"webapp", kInstallStateNotInstalled, "i8", "i13", "i8"},
      {"kelvo", kInstallStateNotInstalled, "i8", "i13", "i8"},
      {"onedaypromo", kInstallStateNotInstalled, "i8", "i13", "i8"},
      {"cab", kInstallStateInstalled, "i8", "i13", "i8"},
      {"cab", kInstallStateUpgradable, "i8", "i13", "i8"},
      {"cab", kInstallStateNotInstalled, "i16", "i17", "i16"},
      {"midp", kInstallStateInstalled, "i8", "i13", "i8"},
      {"midp", kInstallStateNotInstalled, "i16", "i17", "i16"},
      {"other", kInstallStateInstalled, "i16", "i17", "i16"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.kind);
    CAPTURE(c.state);
    InventoryFixture f;
    InventoryResponse list;
    // Both items get the main addresses. "full" is added first and is therefore item 0, which
    // alone receives the alternatives below; "bare" shows the fallback.
    for (const char* id : {"full", "bare"}) {
      AddItem(&list, {id, c.kind, "2009-05-10"});
      InventoryItem* item = list.item(list.count() - 1);
      item->icon_address = G("i8");
      item->state_icon_address = G("i16");
      item->has_icon_address = item->has_state_icon_address = true;
      f.checker.states[id] = c.state;
    }
    list.item(0)->alt_icon_address = G("i13");
    list.item(0)->alt_state_icon_address = G("i17");
    list.item(0)->has_alt_icon_address = list.item(0)->has_alt_state_icon_address = true;
    REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), list));
    f.Refresh();
    CHECK(Utf8(f.manager.GetIconAddress(G("full"), false)) == c.icon);
    CHECK(Utf8(f.manager.GetIconAddress(G("full"), true)) == c.alternative);
    CHECK(Utf8(f.manager.GetIconAddress(G("bare"), true)) == c.alternative_unset);
  }
}

// For a web application the checker is not even asked: it would answer 6 for "web", but the
// manager reports unknown and the call log has no entry for that id.
TEST_CASE("install states and installed paths come from the checker for kinds 1 and 3 only") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb",
              InventoryFileBytes({{"vrt", "cab", ""}, {"game", "midp", ""}, {"web", "webapp", ""}}));
  f.checker.states = {{"vrt", kInstallStateUpgradable}, {"game", kInstallStateInstalled}, {"web", 6}};
  f.Refresh();
  CHECK(f.manager.GetInstallState(G("vrt")) == kInstallStateUpgradable);
  CHECK(f.manager.GetInstallState(G("game")) == kInstallStateInstalled);
  CHECK(f.manager.GetInstallState(G("web")) == kInstallStateUnknown);
  // Entries are the id and the kind code, in the order of the questions above.
  CHECK(f.checker.calls == Strings{"vrt 1", "game 3"});
  CHECK(Utf8(f.manager.GetInstalledPath(G("vrt"))) == "\\Program Files\\vrt.exe");
  CHECK(f.manager.GetInstalledPath(G("web")).IsEmpty());

  // Without a checker the manager still answers, with the unknown state and an empty path, and
  // does not end the process as it does for an unknown id.
  f.manager.SetInstallStateChecker(nullptr);
  CHECK(f.manager.GetInstallState(G("vrt")) == kInstallStateUnknown);
  CHECK(f.manager.GetInstalledPath(G("vrt")).IsEmpty());
}

// States 6, 7 and 8 count as installed, while 0, 9 and 10 do not. The mask is a sum of bits: vrt
// adds 1 and minividra 2, so the third case gives 16 + 1 + 2 = 19. In the fourth, vidra and quillo
// together add 6, which gives 22.
TEST_CASE("the installed mask marks visible installed programs, with bit 16 always set") {
  struct Case {
    std::map<std::string, int32_t> states;
    int32_t mask;
  };
  const Case cases[] = {
      {{}, 16},
      {{{"vrt", 6}}, 17},
      {{{"vrt", 7}, {"minividra", 8}}, 19},
      {{{"vidra", 6}, {"quillo", 8}}, 22},
      {{{"vrt", 10}, {"vidra", 0}, {"quillo", 9}}, 16},
      // A web application of a known id never counts.
      {{{"webvrt", 6}}, 16},
  };
  for (const Case& c : cases) {
    InventoryFixture f;
    InventoryResponse list;
    for (const char* id : {"vrt", "vidra", "minividra", "quillo"}) AddItem(&list, {id, "cab", ""});
    AddItem(&list, {"webvrt", "webapp", ""});
    REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), list));
    f.checker.states = c.states;
    f.Refresh();
    CHECK(f.manager.GetInstalledMask() == c.mask);
  }
}

// The promotion follows the local calendar day, so the same date covers different UTC times in the
// two zones. The web application carries an old date and stays visible throughout, because the
// date matters for promotions only.
TEST_CASE("a one-day promotion is shown until 23:59:59.999 local time of its day, in two time zones") {
  struct Zone {
    const char* profile;
    int64_t offset_minutes;
  };
  // The bias is what must be added to local time to get UTC, so its sign is opposite to the
  // offset: -120 gives +120 minutes. In the second zone the daylight bias is added first, 300 - 60
  // = 240, which gives -240.
  const Zone zones[] = {
      {"timezone.bias = -120\n", 120},
      {"timezone.bias = 300\ntimezone.daylight_name = D\ntimezone.daylight_bias = -60\ntimezone.in_daylight = 1\n",
       -240},
  };
  for (const Zone& zone : zones) {
    CAPTURE(zone.profile);
    InventoryFixture f(zone.profile);
    CHECK(f.clock.TimeZoneOffsetMinutes() == zone.offset_minutes);
    f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"promo", "onedaypromo", "2009-05-10"},
                                                                 {"web", "webapp", "2001-01-01"}}));
    f.Refresh();
    // Local midnight that starts 2009-05-10, in UTC.
    int64_t day_start = 1241913600000 - zone.offset_minutes * 60000;
    FreezeClockAt(day_start);
    // The start is exclusive: at midnight itself the promotion is still hidden, and one
    // millisecond later it is shown.
    CHECK(f.Visible() == Strings{"web"});
    WinceClockAdvance(1);
    CHECK(f.Visible() == Strings{"promo", "web"});
    FreezeClockAt(day_start + 86399000);
    // This reaches 23:59:59.998, still inside the day. The two further milliseconds land on the
    // next midnight, where the promotion is gone.
    WinceClockAdvance(998);
    CHECK(f.Visible() == Strings{"promo", "web"});
    WinceClockAdvance(2);
    CHECK(f.Visible() == Strings{"web"});
    // Visibility is worked out from the clock at each question, so setting the clock back to the
    // evening before hides the promotion with no refresh in between.
    FreezeClockAt(day_start - 1000);
    CHECK(f.Visible() == Strings{"web"});
  }
}

// The date must be exactly ten characters, with dashes, two-digit month and day, and a day that
// exists in that month. Anything else hides the promotion but keeps the rest of the list, unlike a
// malformed file. "after" has the date "x" and is shown, as it is not a promotion.
TEST_CASE("a malformed or empty date hides its promotion alone") {
  struct Case {
    const char* date;
    bool shown;
  };
  const Case cases[] = {
      {"2009-05-10", true},  {"", false},           {"2009-13-45", false}, {"2009-02-30", false},
      {"2009-00-10", false}, {"2009-05-00", false}, {"2009/05/10", false}, {"2009-5-10", false},
      {"2009-05-10 ", false}, {"20a9-05-10", false}, {"2009-05-1x", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.date);
    InventoryFixture f;
    f.WriteFile("inventory_en_US_de_DE.pb",
                InventoryFileBytes({{"before", "webapp", ""}, {"promo", "onedaypromo", c.date}, {"after", "", "x"}}));
    f.Refresh();
    CHECK(f.Visible() == (c.shown ? Strings{"before", "promo", "after"} : Strings{"before", "after"}));
  }
  // 29 February must pass in a leap year, while 30 February is refused above, so the length of a
  // month depends on the year.
  InventoryFixture leap;
  FreezeClockAt(1204286400000);  // 2008-02-29 12:00 UTC
  leap.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"promo", "onedaypromo", "2008-02-29"}}));
  leap.Refresh();
  CHECK(leap.Visible() == Strings{"promo"});
}

// Both prefs are needed together, and they are read when visibility is asked: the list changes
// after each setting without another refresh. Turning pref 34 off hides the item again although
// the domain in pref 35 is still set.
TEST_CASE("a hosted-domain application stays hidden until pref 34 is on and pref 35 set") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"mail", "kelvo", ""}, {"web", "webapp", ""}}));
  f.Refresh();
  PrefStore prefs(&f.prefs);
  CHECK(f.Visible() == Strings{"web"});
  prefs.SetBool(kPrefUseHostedDomain, true);
  CHECK(f.Visible() == Strings{"web"});
  prefs.SetString(kPrefHostedDomain, G("example.org"));
  CHECK(f.Visible() == Strings{"mail", "web"});
  prefs.SetBool(kPrefUseHostedDomain, false);
  CHECK(f.Visible() == Strings{"web"});
}

// The manager hands the values on without interpreting them: the {{program_files}} part of the
// platform id is not expanded, and a negative size comes back as -5.
TEST_CASE("the plain fields are handed out as stored") {
  InventoryFixture f;
  InventoryResponse list;
  AddItem(&list, {"vrt", "cab", ""});
  InventoryItem* item = list.item(0);
  item->platform_id = G("'path':'{{program_files}}\\Maps\\maps.exe'");
  item->version = G("3.1");
  item->size = -5;
  item->web_address = G("http://w/");
  item->download_address = G("http://d/");
  item->weight = 7;
  item->field11 = G("eleven");
  // These fields are optional and carry a flag of their own; without it a value does not count as
  // set and would not be written with the list.
  item->has_weight = item->has_field11 = item->has_web_address = item->has_download_address = true;
  REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), list));
  f.Refresh();
  GString id = G("vrt");
  CHECK(Utf8(f.manager.GetPlatformId(id)) == "'path':'{{program_files}}\\Maps\\maps.exe'");
  CHECK(Utf8(f.manager.GetVersion(id)) == "3.1");
  CHECK(f.manager.GetSize(id) == -5);
  CHECK(Utf8(f.manager.GetWebAddress(id)) == "http://w/");
  CHECK(Utf8(f.manager.GetDownloadAddress(id)) == "http://d/");
  CHECK(f.manager.GetWeight(id) == 7);
  CHECK(Utf8(f.manager.GetField11(id)) == "eleven");
  CHECK(f.manager.Reserved() == 0);
}

TEST_CASE("domain placeholders take the hosted domain, the hosted one first") {
  GString text = G("http://{{kelvo-domain}}/a?d={{domain}}&e={{domain}}");
  CHECK(Utf8(InventoryManager::ExpandDomainPlaceholders(text, G("ex.org"))) == "http://ex.org/a?d=ex.org&e=ex.org");
  // No exact "{{kelvo-domain}}" is in this text, so the first replacement finds nothing. The
  // second turns the inner "{{domain}}" into x, and the outer braces stay as plain text.
  CHECK(Utf8(InventoryManager::ExpandDomainPlaceholders(G("{{kelvo-{{domain}}}}"), G("x"))) == "{{kelvo-x}}");
}

TEST_CASE("per-application questions without a list or for an unknown id end the process") {
  // The child runs on the device ExpectFatal made, so no fixture of its own.
  struct Bare {
    Bare() : prefs(GetSearchPluginKey()), manager(G("cab"), &clock, &prefs) { manager.AddProvider(&fallback); }
    WinmClock clock;
    WinmPrefStorage prefs;
    DefaultInventoryProvider fallback;
    InventoryManager manager;
  };
  ExpectFatal([] {
    Bare bare;
    bare.manager.GetTitle(G("vrt"));
  });
  // A refresh has run here, unlike in the case above, and there is still no item "vrt" to answer
  // for.
  ExpectFatal([] {
    Bare bare;
    bare.manager.Refresh(G("en_US"), G("de_DE"), false);
    bare.manager.GetKind(G("vrt"));
  });
  ExpectFatal([] {
    Bare bare;
    bare.manager.MoveApplication(0, 1);
  });
}

// Addresses are matched to files by position. Icon 1 is already in the store, so its file is not
// used and the stored bytes stay. A missing file, as for icon 3, is passed over and does not fail
// the fetch.
TEST_CASE("preinstalled icons reach the icon store only when it lacks them, then the store is saved") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
  f.WriteFile("resource-mapping.dat", IconMapping(1, {"http://i/0.png", "http://i/1.png", "http://i/2.png",
                                                      "http://i/3.png"}));
  f.WriteFile("0.res", "png0");
  f.WriteFile("1.res", "png1");
  f.WriteFile("2.res", "png2");
  f.icons.icons["http://i/1.png"] = "kept";
  f.Refresh();
  // Icon 3 has no file: it is left for the server to supply.
  CHECK(f.icons.calls == Strings{"store http://i/0.png", "store http://i/2.png", "save"});
  CHECK(f.icons.icons["http://i/0.png"] == "png0");
  CHECK(f.icons.icons["http://i/1.png"] == "kept");
  CHECK(f.icons.icons["http://i/2.png"] == "png2");
  CHECK(f.Visible() == Strings{"a"});
  f.icons.calls.clear();
  f.Refresh();
  // Icons 0 to 2 are now in the store and icon 3 still has no file, so nothing is stored again.
  // The save runs all the same.
  CHECK(f.icons.calls == Strings{"save"});
}

// The list depends on its icons: it comes into use only after they are stored. The first failure
// stops the work, so icon 1 is not tried and no save follows, although the list file itself is
// readable.
TEST_CASE("a failed icon store fails the fetch and leaves no list") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
  f.WriteFile("resource-mapping.dat", IconMapping(1, {"http://i/0.png", "http://i/1.png"}));
  f.WriteFile("0.res", "png0");
  f.WriteFile("1.res", "png1");
  f.icons.failing.insert("http://i/0.png");
  f.Refresh();
  CHECK(f.icons.calls == Strings{"store http://i/0.png"});
  CHECK(f.manager.Count() == 0);
  CHECK(f.Visible().empty());
  f.icons.failing.clear();
  f.icons.icons.clear();
  // A failed fetch leaves nothing behind that blocks the next one, which starts again from the
  // files.
  f.Refresh();
  CHECK(f.Visible() == Strings{"a"});
}

// A bad mapping counts as no mapping, which is milder than a failed store: the list still comes
// into use and the save still runs. It is also dropped as a whole, since in the last sample the
// first address is complete and has a file, yet is not stored.
TEST_CASE("a malformed icon mapping gives no icons") {
  // In order: a version other than 1; a cut inside the first address, which would end at byte 8 +
  // 2 + 14 = 24; no count at all; and a count of 4294967295 with one address behind it, where
  // reading has to stop at the end of the data.
  const std::string mappings[] = {
      IconMapping(2, {"http://i/0.png"}),
      IconMapping(1, {"http://i/0.png", "http://i/1.png"}).substr(0, 22),
      BigEndian32(1),
      BigEndian32(1) + BigEndian32(0xFFFFFFFFu) + Utf("http://i/0.png"),
  };
  for (const std::string& mapping : mappings) {
    InventoryFixture f;
    f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
    f.WriteFile("resource-mapping.dat", mapping);
    f.WriteFile("0.res", "png0");
    f.Refresh();
    CHECK(f.icons.calls == Strings{"save"});
    CHECK(f.Visible() == Strings{"a"});
  }
}

// Having nothing to store counts as success, so the caller gets true while the file keeps its
// bytes. An empty answer therefore cannot wipe a usable list.
TEST_CASE("an answer without items stores nothing and keeps the stored list") {
  InventoryFixture f;
  std::string stored = InventoryFileBytes({{"a", "webapp", ""}});
  f.WriteFile("inventory_en_US_de_DE.pb", stored);
  InventoryResponse empty;
  CHECK(f.file.StoreResponse(G("en_US"), G("de_DE"), empty));
  CHECK(f.ReadFile("inventory_en_US_de_DE.pb") == stored);
}

TEST_CASE("a stored answer is every item as field 1, in the file for both keys") {
  InventoryFixture f;
  InventoryResponse answer;
  AddItem(&answer, {"a", "webapp", ""});
  AddItem(&answer, {"b", "cab", "2009-01-01"});
  REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), answer));
  CHECK(f.ReadFile("inventory_en_US_de_DE.pb") == InventoryFileBytes({{"a", "webapp", ""}, {"b", "cab", "2009-01-01"}}));
  // No second file with ".new" added to the name may be left beside the list once the store has
  // succeeded.
  CHECK_FALSE(f.HasFile("inventory_en_US_de_DE.pb.new"));
  // A shorter answer leaves nothing of the longer one behind.
  InventoryResponse shorter;
  AddItem(&shorter, {"c", "", ""});
  // The old content has to go completely. Bytes left over from the longer answer would follow the
  // new item and be read as part of the list.
  REQUIRE(f.file.StoreResponse(G("en_US"), G("de_DE"), shorter));
  CHECK(f.ReadFile("inventory_en_US_de_DE.pb") == InventoryFileBytes({{"c", "", ""}}));
}

// The manager keeps two things apart, the list in use and a read in progress, and swaps them only
// when the read has completed. Until then both ids and titles are answered from the old list.
TEST_CASE("the list in use stays while the next read waits for its icons, and is replaced when it completes") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
  f.Refresh();
  REQUIRE(f.Visible() == Strings{"a"});
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"b", "webapp", ""}}));
  f.WriteFile("resource-mapping.dat", IconMapping(1, {"http://i/0.png"}));
  f.WriteFile("0.res", "png0");
  // With hold set, the fake store keeps the request open until the test calls End on it, which
  // stands for a slow icon store.
  f.icons.hold = true;
  f.Refresh();
  REQUIRE(f.icons.held != nullptr);
  CHECK(f.Visible() == Strings{"a"});
  CHECK(Utf8(f.manager.GetTitle(G("a"))) == "Title of a");
  // No second read starts while this one runs.
  f.Refresh();
  // "save" comes from the first refresh, which had no mapping file. The single store entry shows
  // that the third refresh was dropped, not queued.
  CHECK(f.icons.calls == Strings{"save", "store http://i/0.png"});
  // The end of the store completes the read, and the new list is in use at once, without a further
  // refresh.
  f.icons.held->End(true);
  CHECK(f.Visible() == Strings{"b"});
  CHECK(Utf8(f.manager.GetTitle(G("b"))) == "Title of b");
}

// The inner scope ends the manager while the icon store is still open. The request must be
// withdrawn with it, so that no completion is left to report to a manager that no longer exists.
// The log then shows a cancel and no save.
TEST_CASE("a manager that goes while its list is read cancels the read") {
  InventoryFixture f;
  f.WriteFile("inventory_en_US_de_DE.pb", InventoryFileBytes({{"a", "webapp", ""}}));
  f.WriteFile("resource-mapping.dat", IconMapping(1, {"http://i/0.png"}));
  f.WriteFile("0.res", "png0");
  f.icons.hold = true;
  {
    InventoryManager manager(G("cab"), &f.clock, &f.prefs);
    manager.AddProvider(&f.file);
    manager.Refresh(G("en_US"), G("de_DE"), false);
    REQUIRE(f.icons.held != nullptr);
  }
  CHECK(f.icons.held == nullptr);
  CHECK(f.icons.calls == Strings{"store http://i/0.png", "cancel http://i/0.png"});
}
