// Page addresses on a touch device with the test page library: the results
// address with its tracking tail and position, the cut to length, the start,
// products and privacy pages, and the trusted-address test.
#include "vusk/winm/common/searchurlbuilder.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "common/base/winm/public/winmgtime.h"
#include "vusk/common/inc/searchpluginsettings.h"
#include "vusk/common/inc/smartphonelayoutfiles.h"
#include "vusk/common/src/country_test_support.h"
#include "vusk/winm/common/url_test_support.h"

namespace {

// Runs the address code on a simulated device and compares address texts. A Builder sets up the
// device from a profile, then the fakes, and hands them to one SearchUrlBuilder; WriteSetting puts
// values in the registry, which the builder reads again for each address. The device clock stands
// still unless a test moves it, so the expected text can ask it for the same time afterwards.
// BuildSearchUrl and BuildProductsPageUrl reset the tracking state, so a test sets origin, kind
// and times again before the next address that should show them.
const char kProfile[] = "platform.oem = Acme Phone 1\nclock.frozen = 1\nclock.utc_ms = 1300000000000\n";

GString G(const char* text) { return GString::FromUtf8(text); }

// Uses an editor of its own, yet the builder's editor sees the value. REQUIRE ends the test case
// on a failed write, since the addresses after it would differ for that reason alone.
void WriteSetting(const char* name, const char* text) {
  WinmRegistryEditor registry;
  REQUIRE(registry.WriteString(GetSearchPluginValue(name), G(text)));
}

// A touch device's builder over fakes, the country table and the device
// clock.
struct Builder {
  // Members are made in the order of their declaration: the device first, so that its profile
  // applies to what follows, and the builder last, after everything it points to. Destruction runs
  // the other way, so the builder goes before its targets.
  explicit Builder(const std::string& profile = kProfile)
      : device(profile), tracking(G("2.1.1880")), countries("en_US"),
        builder(&tracking, &countries.countries, &fix, &keys, &inventory, &registry, &clock) {}

  std::string Now() { return std::to_string(clock.CurrentMillisSinceEpoch()); }

  PagesDevice device;
  TrackingState tracking;
  TestCountries countries;
  FakeFix fix;
  FakeLocationKeys keys;
  FakeInstalledMask inventory;
  WinmRegistryEditor registry;
  WinmClock clock;
  SearchUrlBuilder builder;
};

}  // namespace

TEST_CASE("the results address carries the query, the client, the mask and the tracking tail, then resets") {
  Builder b;
  WriteSetting(kDistributionChannelValue, "DC");
  WriteSetting(kTvkValue, "T");
  b.tracking.origin = 2;
  b.tracking.entry_kind = 2;
  b.tracking.typing_start_time = static_cast<uint64_t>(b.clock.CurrentMillisSinceEpoch());
  // Moves the clock so that the search time set next is also the present time: "ltime" lies 1500
  // ms after the typing began, and "qttime" is that difference.
  WinceClockAdvance(1500);
  b.tracking.search_time = b.tracking.typing_start_time + 1500;
  CHECK(Utf8Text(b.builder.BuildSearchUrl(G("a b&c"))) ==
        "http://www.ombrix.com/m/search?source=pocketquery&q=a+b%26c&client=DC&tvk=T&oapps=16&v=2.1.1880"
        "&uaction=DT&hsid=WP_Acme+Phone+1&ltime=" +
            b.Now() + "&qttime=1500");
  CHECK(b.tracking.typing_start_time == 0);
  CHECK(b.tracking.search_time == 0);
  CHECK(b.tracking.entry_kind == 0);
  CHECK(b.tracking.origin == 0);
  CHECK(Utf8Text(b.tracking.version) == "2.1.1880");

  // No typing (a history entry chosen by tapping), shown as a program.
  b.tracking.origin = 1;
  b.tracking.entry_kind = 3;
  // The reset left the typing start at 0, which must give "qttime=0" and not the whole search
  // time.
  b.tracking.search_time = static_cast<uint64_t>(b.clock.CurrentMillisSinceEpoch());
  b.inventory.mask = 16 | 4 | 1;
  CHECK(Utf8Text(b.builder.BuildSearchUrl(G("x"))) ==
        "http://www.ombrix.com/m/search?source=pocketquery&q=x&client=DC&tvk=T&oapps=21&v=2.1.1880"
        "&uaction=AH&hsid=WP_Acme+Phone+1&ltime=" +
            b.Now() + "&qttime=0");
  // Typing that started after the search counts as none.
  b.tracking.typing_start_time = 2000;
  // Unguarded, 1000 - 2000 would wrap round in 64 unsigned bits.
  b.tracking.search_time = 1000;
  CHECK(Utf8Text(b.builder.BuildSearchUrl(G("x"))).find("&qttime=0") != std::string::npos);
}

TEST_CASE("on a key-only device the version carries the home layout and hsid says WS_") {
  Builder b(std::string(kProfile) + "platform.type = SmartPhone\n");
  b.tracking.entry_kind = 1;
  // With no home scheme written the layout code is "_UU"; the location written below turns it into
  // "_DB".
  CHECK(Utf8Text(b.builder.BuildSearchUrl(G("a"))) ==
        "http://www.ombrix.com/m/search?source=pocketquery&q=a&client=&tvk=&oapps=16&v=2.1.1880_UU&uaction=DM"
        "&hsid=WS_Acme+Phone+1&ltime=" +
            b.Now() + "&qttime=0");
  REQUIRE(b.registry.WriteString(GetHomeSchemeLocation(), G("\\Application Data\\Home\\ombrix_adapted2_bottom.home.xml")));
  CHECK(Utf8Text(b.builder.BuildTrackingTail(false)) ==
        "&v=2.1.1880_DB&uaction=DU&hsid=WS_Acme+Phone+1&ltime=" + b.Now());
}

TEST_CASE("entry kinds and origins become the two letters of uaction") {
  Builder b;
  struct Case {
    int32_t origin;
    int32_t entry_kind;
    const char* uaction;
  };
  // Kinds 1 to 4 each have a letter; 0 and 9 stand for the rest and give "U". Origins 0 and 2 both
  // give "D", as only 1 gives "A".
  const Case cases[] = {{1, 1, "AM"}, {2, 2, "DT"}, {0, 3, "DH"}, {1, 4, "AS"}, {2, 0, "DU"}, {1, 9, "AU"}};
  for (const Case& c : cases) {
    CAPTURE(c.uaction);
    b.tracking.origin = c.origin;
    b.tracking.entry_kind = c.entry_kind;
    CHECK(Utf8Text(b.builder.BuildTrackingTail(false)) ==
          "&v=2.1.1880&uaction=" + std::string(c.uaction) + "&hsid=WP_Acme+Phone+1&ltime=" + b.Now());
  }
}

TEST_CASE("missing tvk and channel give empty values, the channel without its placeholder, server texts encoded") {
  Builder b;
  CHECK(Utf8Text(b.builder.BuildTrackingTail(true)) ==
        "&client=&tvk=&v=2.1.1880&uaction=DU&hsid=WP_Acme+Phone+1&ltime=" + b.Now());
  WriteSetting(kDistributionChannelValue, "abcCOUNTRY_CODE");
  WriteSetting(kTvkValue, "t&x=1");
  // rfind from position 0 can match only at the start, so this checks how the tail begins and
  // leaves the rest open.
  CHECK(Utf8Text(b.builder.BuildTrackingTail(true)).rfind("&client=abc&tvk=t%26x%3D1&v=", 0) == 0);
}

TEST_CASE("with a fix and usable keys the masked position goes before the mask, else nothing") {
  Builder b;
  WriteSetting(kDistributionChannelValue, "CS1");
  b.fix.has_fix = true;
  b.fix.fix.latitude = 51.5;
  b.fix.fix.longitude = -0.125;
  // 51.5 degrees is 51500000 millionths, and 51500000 XOR 305419896 (0x12345678) is 287671704. Key
  // -1 flips every bit, so -125000 becomes 124999.
  b.keys.latitude_key = 0x12345678;
  b.keys.longitude_key = -1;
  b.keys.check = G("CS");
  b.keys.id = G("ID");
  std::string address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&q=q&client=CS1&tvk=&csll=287671704,124999,,CS&action=devloc&id=ID&oapps=16&v=") !=
        std::string::npos);
  CHECK(b.keys.key_reads == 2);

  // The server's texts cannot add parameters; an empty id is left out.
  b.keys.check = G("a&b=c");
  // Unencoded, this id would end early and add a second "action" to the address.
  b.keys.id = G("i d&action=x");
  address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&csll=287671704,124999,,a%26b%3Dc&action=devloc&id=i+d%26action%3Dx&oapps=16") !=
        std::string::npos);
  b.keys.id = GString();
  address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&csll=287671704,124999,,a%26b%3Dc&action=devloc&oapps=16") != std::string::npos);

  // Keys that need a refresh, or no fix: no position, and the keys unread.
  b.keys.key_reads = 0;
  b.keys.needs_refresh = true;
  address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&tvk=&oapps=16&v=") != std::string::npos);
  // Undone before the fix is taken away, so each condition is seen to suppress the position by
  // itself.
  b.keys.needs_refresh = false;
  b.fix.has_fix = false;
  address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&tvk=&oapps=16&v=") != std::string::npos);
  CHECK(b.keys.key_reads == 0);

  // Positions beyond 32 bits of millionths stay within them.
  b.fix.has_fix = true;
  // 1e10 degrees would be 1e16 millionths. The zero keys leave the numbers unmasked, so the 32-bit
  // bounds themselves show in the address.
  b.fix.fix.latitude = 1e10;
  b.fix.fix.longitude = -1e10;
  b.keys.latitude_key = 0;
  b.keys.longitude_key = 0;
  address = Utf8Text(b.builder.BuildSearchUrl(G("q")));
  CHECK(address.find("&csll=2147483647,-2147483648,,") != std::string::npos);
}

TEST_CASE("a long results address loses whole parameters at its end, never the query") {
  Builder b;
  WriteSetting(kDistributionChannelValue, "DC");
  WriteSetting(kTvkValue, std::string(150, 't').c_str());
  // About 300 characters: the cut falls before the last "&" of the first 257.
  std::string address = Utf8Text(b.builder.BuildSearchUrl(G("weather")));
  std::string whole = "http://www.ombrix.com/m/search?source=pocketquery&q=weather&client=DC&tvk=" +
                      std::string(150, 't') + "&oapps=16&v=2.1.1880&uaction=DU&hsid=WP_Acme+Phone+1&ltime=" +
                      b.Now() + "&qttime=0";
  // Guards the premise: a text within the limit would not be cut at all. Here the last "&" in
  // reach is the one before "hsid", at index 255, so the address ends with "uaction=DU" and has
  // 255 characters.
  REQUIRE(whole.size() >= 290);
  std::string expected = whole.substr(0, whole.substr(0, 257).rfind('&'));
  CHECK(address == expected);
  CHECK(address.size() <= 256);

  // A query longer than the limit is kept whole, with nothing after it.
  std::string query(300, 'x');
  // The query ends at 352, while the last "&" of the first 257 characters stands before "q=", at
  // index 49. The end of the query wins, so the result is longer than the limit.
  address = Utf8Text(b.builder.BuildSearchUrl(G(query.c_str())));
  CHECK(address == "http://www.ombrix.com/m/search?source=pocketquery&q=" + query);
}

TEST_CASE("the cut to length, case by case") {
  std::string head = "http://h/m/search?source=pocketquery&q=";
  struct Case {
    std::string address;
    size_t query_end;
    std::string expected;
  };
  std::string at256 = head + std::string(256 - head.size() - 3, 'a') + "&b=";
  // Here the "&" is the 257th character, at index 256. The whole text has 260, and cutting at that
  // "&" keeps 256.
  std::string at257 = head + std::string(256 - head.size(), 'a') + "&b=1";
  std::string long_query = head + std::string(300, 'a') + "&b=1&c=2";
  // The query ends at 42 and the second "&" after it is at index 243, the last in reach; the run
  // of "b" stays whole and "c" goes.
  std::string query_then_tail = head + "abc&" + std::string(200, 'b') + "&c=" + std::string(40, 'c');
  // The last "&" in reach stands at 42, right where the query ends, so the 300 letters go and
  // nothing is left after the query.
  std::string no_amp_in_reach = head + "abc&" + std::string(300, 'b');
  const Case cases[] = {
      {at256, head.size() + 256 - head.size() - 3, at256},  // 256 characters stay whole
      {at257, head.size() + 256 - head.size(), at257.substr(0, 256)},
      {long_query, head.size() + 300, head + std::string(300, 'a')},
      {query_then_tail, head.size() + 3, head + "abc&" + std::string(200, 'b')},
      {no_amp_in_reach, head.size() + 3, head + "abc"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.address.size());
    GString cut = CutSearchUrl(G(c.address.c_str()), static_cast<int>(c.query_end));
    CHECK(Utf8Text(cut) == c.expected);
  }
  CHECK(at256.size() == 256);
  CHECK(at257.size() == 260);
}

TEST_CASE("the start page is the Chinese one for the domain cn, the products page resets the tracking") {
  Builder b;
  WriteSetting(kDistributionChannelValue, "DC");
  std::string tail = "&client=DC&tvk=&v=2.1.1880&uaction=DU&hsid=WP_Acme+Phone+1&ltime=";
  struct Case {
    const char* accepted;  // null: none accepted yet
    const char* address;
  };
  const Case cases[] = {
      {"CN", "http://www.ombrix.cn/m?source=pocketquery"},
      {"DE", "http://www.ombrix.de/m/simple?source=pocketquery"},
      {"GB", "http://www.ombrix.co.uk/m/simple?source=pocketquery"},
      {"XX", "http://www.ombrix.com/m/simple?source=pocketquery"},  // not in the table: the current country
      {"cn", "http://www.ombrix.com/m/simple?source=pocketquery"},  // codes are upper case
  };
  // Asked before any country is written; the current one gives "com", as do the codes in the table
  // that match nothing.
  CHECK(Utf8Text(b.builder.BuildHomePageUrl()) == "http://www.ombrix.com/m/simple?source=pocketquery" + tail + b.Now());
  for (const Case& c : cases) {
    CAPTURE(c.accepted);
    // Each write replaces the country before it. The start page leaves the tracking state alone,
    // so one tail fits every row.
    WriteSetting(kAcceptedTermsCountryValue, c.accepted);
    CHECK(Utf8Text(b.builder.BuildHomePageUrl()) == c.address + tail + b.Now());
  }

  WriteSetting(kAcceptedTermsCountryValue, "DE");
  // Values other than 0, so that the checks at the end can tell a reset from fields never set.
  b.tracking.origin = 1;
  b.tracking.entry_kind = 1;
  CHECK(Utf8Text(b.builder.FormatPageUrl(kResultsPageTextId)) == "http://www.ombrix.de/m/search");
  CHECK(Utf8Text(b.builder.BuildProductsPageUrl()) ==
        "http://www.ombrix.de/m/products?source=pocketquery&client=DC&tvk=&v=2.1.1880&uaction=AM"
        "&hsid=WP_Acme+Phone+1&ltime=" +
            b.Now());
  CHECK(b.tracking.origin == 0);
  CHECK(b.tracking.entry_kind == 0);
}

TEST_CASE("the privacy page opens directly in the UI language of the resource modules") {
  PagesDevice device("user.lcid = 0x0407\n");
  WinmPrefStorage storage(GetSearchPluginKey());
  WinmRegistryEditor registry;
  REQUIRE(registry.WriteString(GetAcceptedTermsCountryValue(), G("AT")));
  CHECK(OpenPrivacyPage(&storage));
  // Comparing the whole journal also shows that there was a single launch. The accepted country
  // sets the domain and the device language sets "hl", so "at" goes with "de_DE".
  CHECK(WinceReadJournal("launch") ==
        std::vector<std::string>{"address\thttp://www.ombrix.at/m/privacy?hl=de_DE\t\t0x400\topen\tok"});
  REQUIRE(registry.WriteString(GetAcceptedTermsCountryValue(), G("ZZ")));
  CHECK(OpenPrivacyPage(&storage));
  CHECK(WinceReadJournal("launch").back() == "address\thttp://www.ombrix.de/m/privacy?hl=de_DE\t\t0x400\topen\tok");
}

TEST_CASE("only addresses on the maker's web domain are trusted") {
  struct Case {
    const char* address;
    bool trusted;
  };
  // The rows reach different checks: a wrong or missing scheme, a character refused before the
  // domain, a name running straight into it, and a character refused after it, such as ":" or the
  // "." in "ombrix.com.evil.org". Capitals pass in a sub-domain ("B2") but not in the scheme.
  const Case cases[] = {
      {"https://www.m.ombrix.com/x", true},
      {"http://www.ombrix.com/x", true},
      {"http://ombrix.com", true},
      {"http://ombrix.com?q=1", true},
      {"https://a1.B2.ombrix.com/", true},
      {"https://www.m-x.ombrix.com/x", false},   // a hyphen in the sub-domain
      {"https://www.ombrix.com:8080/x", false},  // a port
      {"ftp://www.ombrix.com/x", false},         // another scheme
      {"HTTP://www.ombrix.com/x", false},
      {"https://evilombrix.com/x", false},       // a look-alike ending in the domain
      {"https://www.evilombrix.com/x", false},
      {"http://ombrix.com.evil.org/", false},
      {"http://user@ombrix.com/", false},
      {"http://www.ombrix.community/", false},
      {"http://www.ombrix.de/", false},
      {"http:///ombrix.com/", false},
      {"http://x/?u=ombrix.com", false},
      {"ombrix.com", false},
      {"", false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.address);
    CHECK(IsTrustedResponseUrl(G(c.address)) == c.trusted);
  }
}
