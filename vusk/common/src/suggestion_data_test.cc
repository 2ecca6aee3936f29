// Suggestion data: the stored bytes, reading items back (listings and ads
// included), filtering against the typed query, comparison and copies.
#include <doctest/doctest.h>

#include <memory>

#include "common/base/public/datastream.h"
#include "common/base/internal/fatal_test_helper.h"
#include "vusk/common/src/suggest_test_support.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the bytes into a vector of its own, because the writer and its buffer go away on return.
Bytes ItemBytes(const SuggestionData& data) {
  OwningDataWriter writer;
  WriteSuggestionItem(data, &writer);
  return Bytes(writer.bytes_written().begin(), writer.bytes_written().end());
}

}  // namespace

TEST_CASE("suggestion item of a query: kind, signature, length and UTF-8") {
  // Kind 2 in four big-endian bytes, the four-byte signature, the two-byte length 3, then "abc"
  // without a terminator.
  Bytes expected = {0x00, 0x00, 0x00, 0x02, 0x01, 0x32, 0x8D, 0xD0, 0x00, 0x03, 0x61, 0x62, 0x63};
  CHECK(ItemBytes(TextSuggestionData(kSuggestionQuery, G("abc"))) == expected);
}

TEST_CASE("navigation item stores the address before the title and reads back") {
  NavSuggestionData nav(G("http://a.b"), G("T"));
  Bytes expected = {0x00, 0x00, 0x00, 0x04, 0x01, 0x32, 0x8D, 0xD0, 0x00, 0x0A};
  for (char c : std::string("http://a.b")) expected.push_back(static_cast<uint8_t>(c));
  expected.insert(expected.end(), {0x00, 0x01, 'T'});
  CHECK(ItemBytes(nav) == expected);

  // Reads the literal bytes, not the writer's output, so reading is checked even when the
  // comparison above fails.
  GVector<uint8_t> bytes(static_cast<int>(expected.size()), expected.data());
  DataReader reader(&bytes);
  std::unique_ptr<SuggestionData> back(ReadSuggestionData(&reader));
  REQUIRE(back);
  CHECK(back->kind() == kSuggestionNav);
  CHECK(back->Compare(nav) == 0);
  CHECK(Utf8(back->GetKey()) == "T");
  // 4 + 4 + 2 + 10 + 2 + 1 = 23 bytes: the read has to end exactly at the end of the item, where
  // the next one would begin in a list.
  CHECK(reader.position() == bytes.count());
}

TEST_CASE("a list of items with a listing and an ad between others reads back whole") {
  OwningDataWriter writer;
  WriteSuggestionItem(BrnqSuggestionData(G("listing")), &writer);
  WriteSuggestionItem(TextSuggestionData(kSuggestionQuery, G("q")), &writer);
  WriteSuggestionItem(LocalAdSuggestionData(G("ad")), &writer);
  WriteSuggestionItem(ZorapSuggestionData(G("pizza")), &writer);
  WriteSuggestionItem(TextSuggestionData(kSuggestionFixedText, G("egg")), &writer);
  DataReader reader(&writer.bytes_written());
  std::vector<std::pair<int32_t, std::string>> read;
  // Nothing counts or separates the items, so each read must consume exactly its own bytes, or the
  // next kind is taken from the wrong place. REQUIRE leaves the loop on a null item.
  while (reader.position() < writer.bytes_written().count()) {
    std::unique_ptr<SuggestionData> data(ReadSuggestionData(&reader));
    REQUIRE(data);
    read.push_back({data->kind(), Utf8(data->GetText())});
  }
  CHECK_FALSE(reader.failed());
  // The kinds are written as numbers because they are part of the stored bytes: giving a constant
  // another value would make older data unreadable, and fails here.
  std::vector<std::pair<int32_t, std::string>> expected = {
      {16, "listing"}, {2, "q"}, {32, "ad"}, {64, "pizza"}, {8, "egg"}};
  CHECK(read == expected);
}

TEST_CASE("an item of a kind never stored gives no data and reads nothing past its kind") {
  for (uint32_t kind : {1u, 3u, 99u}) {
    OwningDataWriter writer;
    writer.WriteUint32(kind);
    // Signature and text are valid, so the kind alone can be the reason for the null result.
    // Position 4 means that a caller cannot simply read on to the next item.
    writer.WriteUint32(kTextDataSignature);
    writer.WriteUtf(G("x"));
    DataReader reader(&writer.bytes_written());
    CHECK(ReadSuggestionData(&reader) == nullptr);
    CHECK(reader.position() == 4);
  }
}

TEST_CASE("a foreign signature leaves the data unchanged and the strings unread") {
  OwningDataWriter writer;
  writer.WriteUint32(kServerDataSignature);
  writer.WriteUtf(G("x"));
  // Read on a data object starts at the signature; in a whole item, ReadSuggestionData has taken
  // the kind before it.
  DataReader reader(&writer.bytes_written());
  TextSuggestionData text(kSuggestionQuery, G("kept"));
  CHECK_FALSE(text.Read(&reader));
  CHECK(Utf8(text.GetText()) == "kept");
  CHECK(reader.position() == 4);

  // The failed Read has consumed the four signature bytes, so the second kind, which accepts this
  // signature, needs a reader at the start.
  DataReader again(&writer.bytes_written());
  ZorapSuggestionData zorap(G(""));
  CHECK(zorap.Read(&again));
  CHECK(Utf8(zorap.GetText()) == "x");
}

TEST_CASE("ExcludedBy for each kind") {
  struct Case {
    const char* name;
    // Shared ownership lets one table hold different data classes and still be copied out of its
    // initializer list.
    std::shared_ptr<SuggestionData> data;
    const char* query;
    bool excluded;
  };
  auto text = [](const char* t) { return std::make_shared<TextSuggestionData>(kSuggestionQuery, G(t)); };
  auto egg = [](const char* t) { return std::make_shared<TextSuggestionData>(kSuggestionFixedText, G(t)); };
  auto nav = [](const char* a, const char* t) { return std::make_shared<NavSuggestionData>(G(a), G(t)); };
  std::vector<Case> cases = {
      {"text extends the query", text("weather"), "wea", false},
      {"text lower-cased first", text("Weather"), "wea", false},
      {"text equal to the query", text("weather"), "weather", true},
      {"text equal ignoring case", text("Weather"), "weather", true},
      {"text not extending", text("news"), "wea", true},
      {"text with empty query", text("news"), "", false},
      {"fixed text like a query", egg("rocks"), "ro", false},
      {"nav title prefix", nav("http://x.com", "News Today"), "news", false},
      {"nav host after ://", nav("http://news.com", "Daily"), "new", false},
      {"nav host after ://www.", nav("http://www.news.com", "Daily"), "news", false},
      {"nav no match", nav("http://www.x.com/news", "Daily"), "news", true},
      {"zorap as stored", std::make_shared<ZorapSuggestionData>(G("pizza")), "piz", false},
      {"zorap not lower-cased", std::make_shared<ZorapSuggestionData>(G("Pizza")), "piz", true},
      {"local ad never", std::make_shared<LocalAdSuggestionData>(G("ad")), "zzz", false},
      {"listing always", std::make_shared<BrnqSuggestionData>(G("listing")), "", true},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK(c.data->ExcludedBy(G(c.query)) == c.excluded);
    // The same question through the wrapping Suggestion must give the answer of the data it holds.
    Suggestion s;
    s.Set(1.0, G("t"), nullptr, 0, G(""), 0, c.data.get());
    CHECK(s.ExcludedBy(G(c.query)) == c.excluded);
  }
}

TEST_CASE("Suggestion::Compare orders kinds before texts") {
  Suggestion query(kSuggestionQuery, G("zzz"), 1.0, G("h"), nullptr);
  Suggestion egg(kSuggestionFixedText, G("aaa"), 1.0, G("f"), nullptr);
  NavSuggestionData nav_data(G("http://a"), G("aaa"));
  Suggestion nav;
  nav.Set(1.0, G("0"), nullptr, 0, G(""), 0, &nav_data);
  // The kinds are 2, 4 and 8 for query, navigation and fixed text, so "zzz" as a query still comes
  // before "aaa" as either of the others.
  CHECK(query.Compare(nav) < 0);
  CHECK(nav.Compare(egg) < 0);
  CHECK(query.Compare(egg) < 0);
  CHECK(egg.Compare(query) > 0);
  // Score, tag and letter case all differ here, and none of them counts in Compare. The
  // de-duplication in the service relies on that.
  CHECK(query.Compare(Suggestion(kSuggestionQuery, G("ZZZ"), 0.0, G(""), nullptr)) == 0);
}

TEST_CASE("navigation data compare the title first, then the address") {
  NavSuggestionData a(G("http://b"), G("Same"));
  NavSuggestionData b(G("http://a"), G("same"));
  NavSuggestionData c(G("http://a"), G("Other"));
  CHECK(a.Compare(b) > 0);
  CHECK(a.CompareIgnoreCase(b) > 0);
  CHECK(c.Compare(a) < 0);
  CHECK(NavSuggestionData(G("HTTP://A"), G("X")).CompareIgnoreCase(NavSuggestionData(G("http://a"), G("x"))) == 0);
}

TEST_CASE("comparing data of different kinds ends the process") {
  // Both objects are of one class, so it is the kind that must match. Suggestion::Compare
  // therefore has to settle the kinds before it compares data.
  ExpectFatal([] {
    TextSuggestionData a(kSuggestionQuery, G("a"));
    TextSuggestionData b(kSuggestionFixedText, G("a"));
    a.Compare(b);
  });
}

TEST_CASE("a suggestion without data asked for its kind ends the process") {
  // A default-made Suggestion holds no data; Set or the longer constructor has to supply it before
  // the kind is asked for.
  ExpectFatal([] { Suggestion().GetType(); });
}

TEST_CASE("GetText answers for queries, fixed texts and local pins only") {
  CHECK(Utf8(Suggestion(kSuggestionQuery, G("q"), 0, G(""), nullptr).GetText()) == "q");
  CHECK(Utf8(Suggestion(kSuggestionFixedText, G("f"), 0, G(""), nullptr).GetText()) == "f");
  ZorapSuggestionData zorap(G("z"));
  NavSuggestionData nav(G("http://n"), G("n"));
  Suggestion s;
  s.Set(0, G(""), nullptr, 0, G(""), 0, &zorap);
  CHECK(Utf8(s.GetText()) == "z");
  s.Set(0, G(""), nullptr, 0, G(""), 0, &nav);
  // The title "n" is not offered through this call; a caller that wants it has to go to the data
  // itself.
  CHECK(s.GetText().IsEmpty());
}

TEST_CASE("copies of suggestions and vectors own clones of the data") {
  SuggestionVector list;
  list.Append(Suggestion(kSuggestionQuery, G("one"), 2.0, G("h"), nullptr));
  SuggestionVector copy = list;
  // Emptying the source first shows that the copy does not lean on the data of the original.
  list.Clear();
  REQUIRE(copy.count() == 1);
  CHECK(Utf8(copy[0].GetText()) == "one");
  CHECK(copy[0].score() == 2.0);
  CHECK(Utf8(copy[0].tag()) == "h");
  Suggestion other = copy[0];
  CHECK(other.data() != copy[0].data());
  // Clone hands over a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<SuggestionData> clone(copy[0].data()->Clone());
  CHECK(clone->kind() == kSuggestionQuery);
  CHECK(clone->Compare(*copy[0].data()) == 0);
}
