// Tests of GString: sharing and copy on write, conversions, the formatter,
// substitution and the text helpers.
#include "common/base/public/gstring.h"

#include <doctest/doctest.h>

#include <string>

#include "common/base/internal/winmgstring.h"
#include "common/base/internal/fatal_test_helper.h"

namespace {

// Covers the string type from its reference counts up to the formatter and text helpers, comparing
// contents as UTF-8 or as UTF-16 units and sharing by store pointer. Comparing storage() is how
// the tests tell a shared string from an equal copy. Misuse that ends the process is run through
// ExpectFatal, which puts it in a child so that the test program carries on.
std::string Utf8(const GString& s) {
  GVector<uint8_t> bytes;
  s.ToUtf8(&bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(bytes.count()));
}

// Built from pointer and length, so NUL units inside the text take part in the comparison.
std::u16string Units(const GString& s) { return std::u16string(s.GetWideString(), static_cast<size_t>(s.Length())); }

GString S(const char* text) { return GString::FromUtf8(text); }

GVector<GString> Strings(std::initializer_list<const char*> texts) {
  GVector<GString> v;
  for (const char* t : texts) v.Append(S(t));
  return v;
}

}  // namespace

TEST_CASE("GString shares storage on copy and copies on write") {
  GString a = S("abc");
  GString b = a;
  CHECK(a.storage() == b.storage());
  CHECK(a.storage()->GetRefCount() == 2);
  // Two handles share the store here, so MakeUnique clones it for b and leaves a as its only
  // holder.
  b.MakeUnique()->AppendCodePoint('d');
  CHECK(a.storage() != b.storage());
  CHECK(Utf8(a) == "abc");
  CHECK(Utf8(b) == "abcd");
  CHECK(a.storage()->GetRefCount() == 1);

  GString empty1, empty2;
  CHECK(empty1.storage() == empty2.storage());
  CHECK(empty1.IsEmpty());
  CHECK(empty1.Length() == 0);
  CHECK(empty1.GetWideString()[0] == 0);
  // Editing the shared empty string never edits the shared store.
  empty1.AppendUtf8("x");
  CHECK(empty2.IsEmpty());

  // Appending to an empty string shares the other's store.
  GString target;
  target.Append(a);
  CHECK(target.storage() == a.storage());
  // Assigning to itself must neither drop the store nor change the count, which stays at two for a
  // and target.
  target = target;
  CHECK(a.storage()->GetRefCount() == 2);
}

TEST_CASE("GString empty store is made again after its last handle goes") {
  {
    GString only;
    // A count of one shows that no other handle is alive and that the global pointer isn't
    // counted.
    CHECK(only.storage()->GetRefCount() == 1);
  }
  GString fresh;
  CHECK(fresh.storage()->GetRefCount() == 1);
  CHECK(fresh.IsEmpty());
}

TEST_CASE("GString code points and NUL units") {
  GString s = S("a");
  // Appending code point 0 adds no unit.
  s.MakeUnique()->AppendCodePoint(0);
  CHECK(Units(s) == u"a");
  s.MakeUnique()->AppendCodePoint(0x10000);
  s.MakeUnique()->AppendCodePoint(0x10FFFF);
  s.MakeUnique()->AppendCodePoint(0xFFFF);
  // Both code points above U+FFFF turn into one U+FFFD each, while U+FFFF itself fits in a unit
  // and is kept.
  CHECK(Units(s) == std::u16string(u"a\uFFFD\uFFFD") + char16_t(0xFFFF));

  // UTF-8 above U+FFFF is stored as U+FFFD.
  CHECK(Units(S("\xF0\x9F\x98\x80")) == u"\uFFFD");

  // The two NULs at the end are dropped and the one in the middle stays, which makes the length 3.
  const char16_t trailing[] = {u'a', 0, u'b', 0, 0};
  GString t = GString::FromWideChars(trailing, 5);
  CHECK(t.Length() == 3);
  CHECK(t.CharAt(1) == 0);
  // Index 3 equals the length and reads the terminator, which is allowed.
  CHECK(t.CharAt(3) == 0);
  CHECK(GString::FromWideVector(GVector<WCHAR>(5, trailing)).Equals(t));
  CHECK(GString::FromWide(u"ab").Length() == 2);

  // Inner NULs take part in comparisons.
  const char16_t other[] = {u'a', 0, u'c'};
  GString u = GString::FromWideChars(other, 3);
  CHECK_FALSE(t.Equals(u));
  // The texts differ only after the NUL, so a comparison that stopped there would call them equal.
  CHECK(t.CompareIgnoreCase(u) < 0);
  CHECK(u.CompareIgnoreCase(t) > 0);
  CHECK(t.Equals(GString::FromWideChars(trailing, 3)));

  // Erase and insert keep exactly one terminator.
  GString e = S("hello");
  // The arguments are start and end, and an end past the text is cut back to its length.
  e.MakeUnique()->Erase(1, 100);
  CHECK(Utf8(e) == "h");
  e.MakeUnique()->Insert(1, S("ey"));
  // Inserting a string into itself has to use the text as it was: "hey" becomes "heyhey".
  e.MakeUnique()->Insert(0, e);
  CHECK(Utf8(e) == "heyhey");
  e.MakeUnique()->Append(e);
  CHECK(Utf8(e) == "heyheyheyhey");
  e.MakeUnique()->ReplaceCodePoint('e', 0x1F600);
  CHECK(Units(e) == u"h\uFFFDyh\uFFFDyh\uFFFDyh\uFFFDy");
}

TEST_CASE("GString formatter") {
  struct Case {
    GString actual;
    const char* expected;
  };
  GString name = S("n\xC3\xA9");
  int marker = 0;
  Case cases[] = {
      {GString::Format("%x", 255u), "0x000000ff"},
      {GString::Format("%X", static_cast<uint64_t>(255)), "0x00000000000000ff"},
      {GString::Format("%d%%", -5), "-5%"},
      {GString::Format("a\nb"), "a\r\nb"},
      {GString::Format("%S|%s|%s|%c", &name, "x", static_cast<const char*>(nullptr), 'Z'), "n\xC3\xA9|x||Z"},
      {GString::Format("%ld %lld %D", -7, -8000000000LL, static_cast<int64_t>(9)), "-7 -8000000000 9"},
      {GString::Format("%u %U", 4294967295u, static_cast<uint64_t>(18446744073709551615ull)),
       "4294967295 18446744073709551615"},
      {GString::Format("%d", -2147483647 - 1), "-2147483648"},
  };
  for (const Case& c : cases) CHECK(Utf8(c.actual) == c.expected);
  CHECK(Utf8(GString::Format("%p", &marker)).rfind("0x", 0) == 0);
  GString appended = S("v=");
  appended.AppendInt(-9223372036854775807LL - 1);
  appended.AppendHex(0xAB, 4);
  // The lowest 64-bit integer is followed directly by the hex value, padded to four digits.
  CHECK(Utf8(appended) == "v=-92233720368547758080x00ab");
}

TEST_CASE("GString formatter misuse is fatal") {
  // Each misuse has a child of its own, since the first failed assertion ends the process.
  ExpectFatal([] { GString::Format("50%"); });
  ExpectFatal([] { GString::Format("%q", 1); });
  ExpectFatal([] { GString::Format("%lx", 1); });
  // The format ends right after the l, so neither d nor ld can match.
  ExpectFatal([] { GString::Format("%l"); });
}

TEST_CASE("GString substitution") {
  GVector<GString> ab = Strings({"a", "b"});
  // {x} has no digit and the last brace has nothing after it, so both are copied as they stand.
  CHECK(Utf8(GString::Substitute(S("{1}-{0}-{x}-{"), ab)) == "b-a-{x}-{");
  // A digit beyond the vector appends nothing and reads nothing past it.
  CHECK(Utf8(GString::Substitute(S("[{2}]{9}"), ab)) == "[]");
  // The outer braces are literal and the inner {0} becomes "{1}", which is not expanded further.
  // The newline turns into CR LF.
  CHECK(Utf8(GString::Substitute(S("{{0}}\n{0}"), Strings({"{1}"}))) == "{{1}}\r\n{1}");
  GString s = S(">");
  s.AppendSubstituted(S("{0}"), ab);
  CHECK(Utf8(s) == ">a");
}

TEST_CASE("GString split, trim and replace") {
  struct SplitCase {
    const char* text;
    std::vector<std::string> pieces;
  };
  SplitCase cases[] = {{"a,,b", {"a", "", "b"}}, {"", {""}}, {",", {"", ""}}, {"abc", {"abc"}}};
  for (const SplitCase& c : cases) {
    GVector<GString> pieces = S(c.text).Split(',');
    REQUIRE(pieces.count() == static_cast<int>(c.pieces.size()));
    for (int i = 0; i < pieces.count(); ++i) CHECK(Utf8(pieces[i]) == c.pieces[static_cast<size_t>(i)]);
  }

  CHECK(Utf8(S(" \tx \r\n").Trim()) == "x");
  CHECK(S("   ").Trim().IsEmpty());
  GString x = S("x");
  // With nothing to trim, the very same store comes back.
  CHECK(x.Trim().storage() == x.storage());
  // The no-break space is not trimmed, as its bytes, C2 A0, lie above 0x20; only the plain space
  // goes.
  CHECK(Utf8(S("\xC2\xA0y\xC2\xA0 ").Trim()) == "\xC2\xA0y\xC2\xA0");

  CHECK(Utf8(GString::ReplaceAll(S("aaa"), S("aa"), S("b"))) == "ba");
  GString text = S("abc");
  CHECK(GString::ReplaceAll(text, GString(), S("z")).storage() == text.storage());
  // Would never end if the inserted dots were searched again.
  CHECK(Utf8(GString::ReplaceAll(S("a.b.c"), S("."), S(".."))) == "a..b..c");
}

TEST_CASE("GString hash is cached and dropped by an edit") {
  // With no units the start value 17 is the result.
  CHECK(GString().Hash() == 17);
  GString a = S("a");
  CHECK(a.Hash() == 624);
  GString edited = S("a");
  // Hashing before the edit fills the cache, so a stale value would show up in the checks that
  // follow.
  CHECK(edited.Hash() == 624);
  edited.MakeUnique()->AppendCodePoint('b');
  CHECK(edited.Hash() == (624u * 31 + 'b'));
  edited.MakeUnique()->Erase(1, 2);
  CHECK(edited.Hash() == 624);
  // ReplaceChar is called on the concrete store class, hence the cast; the length stays the same,
  // but the hash has to change.
  static_cast<WinmGStringStorage*>(edited.MakeUnique())->ReplaceChar('a', 'c');
  CHECK(edited.Hash() == 17u * 31 + 'c');
}

TEST_CASE("GString queries") {
  GString s = S("abcabc");
  CHECK(s.IndexOf(S("ca")) == 2);
  CHECK(s.IndexOf(S("bc"), 2) == 4);
  CHECK(s.IndexOf(S("x")) == -1);
  CHECK(s.IndexOf(GString(), 3) == 3);
  // The text has six units, so a start of 7 is out of range, even for the empty needle below.
  CHECK(s.IndexOf(S("a"), 7) == -1);
  CHECK(s.IndexOf(GString(), 7) == -1);
  CHECK(s.IndexOf('c', 3) == 5);
  CHECK(s.IndexOf('c', 99) == -1);
  CHECK(s.LastIndexOf('a') == 3);
  CHECK(s.LastIndexOf('z') == -1);
  CHECK(s.CharAt(6) == 0);

  // An end one past the length is accepted and cut back, so this is the whole string and shares
  // its store. Two past the length is fatal, as tested further down.
  CHECK(s.Substring(0, 7).storage() == s.storage());
  CHECK(s.Substring(0).storage() == s.storage());
  CHECK(Utf8(s.Substring(1, 7)) == "bcabc");
  CHECK(Utf8(s.Substring(2, 4)) == "ca");
  CHECK(s.Substring(3, 3).IsEmpty());
  CHECK(s.Substring(6).IsEmpty());
  CHECK(Utf8(s.Substring(4)) == "bc");

  CHECK(S("abc").CompareIgnoreCase(S("ABCD")) < 0);
  CHECK(S("B").CompareIgnoreCase(S("a")) > 0);
  // Upper and lower case a with diaeresis: case folding has to reach beyond ASCII.
  CHECK(S("\xC3\x84x").CompareIgnoreCase(S("\xC3\xA4X")) == 0);
  CHECK(S("abc").CompareIgnoreCaseLocale(S("ABC")) == 0);
  CHECK(Utf8(S("AbC").ToLower()) == "abc");
  CHECK(Utf8(S("AbC").ToUpper()) == "ABC");
  GString empty;
  CHECK(empty.ToLower().storage() == empty.storage());

  CHECK(s.StartsWith(S("abca")));
  CHECK(s.StartsWith(GString()));
  CHECK_FALSE(s.StartsWith(S("abcabcd")));
  CHECK_FALSE(s.StartsWith(S("b")));
  CHECK(s.EqualsUtf8("abcabc"));

  GVector<uint8_t> bytes;
  S("h\xC3\xA9").ToUtf8WithNul(&bytes);
  // One byte for h, two for the accented letter and the terminator.
  CHECK(bytes.count() == 4);
  CHECK(bytes[3] == 0);
  // The NUL at the end of the bytes doesn't become part of the string.
  CHECK(GString::FromUtf8Bytes(bytes).EqualsUtf8("h\xC3\xA9"));
  GVector<WCHAR> view = s.WideView();
  CHECK(view.IsBorrowed());
  CHECK(view.count() == 6);
  CHECK(view[5] == u'c');
}

TEST_CASE("FormatFixedPoint, FormatIntegerDigits and MakeStringVector") {
  CHECK(Utf8(FormatFixedPoint(1.5)) == "1.50000");
  // The sign is written before rounding, so a value that rounds to zero keeps its minus.
  CHECK(Utf8(FormatFixedPoint(-0.000004)) == "-0.00000");
  CHECK(Utf8(FormatFixedPoint(12.3456789)) == "12.34568");
  // 37.4219999 plus 0.000005 is 37.4220049, cut to five decimals.
  CHECK(Utf8(FormatFixedPoint(-37.4219999)) == "-37.42200");

  char buffer[70];
  // The end pointer is the last element, where the terminator goes, leaving 69 places for digits.
  CHECK(std::string(FormatIntegerDigits(0, buffer + 69, 10)) == "0");
  CHECK(std::string(FormatIntegerDigits(35, buffer + 69, 36)) == "z");
  CHECK(std::string(FormatIntegerDigits(5, buffer + 69, 2)) == "101");
  ExpectFatal([] {
    char digits[8];
    FormatIntegerDigits(1, digits + 7, 37);
  });

  // Starts with one element to show that the vector is extended, not replaced.
  GVector<GString> v = Strings({"0"});
  GString a = S("a"), b = S("b");
  MakeStringVector(&v, 2, &a, &b);
  REQUIRE(v.count() == 3);
  CHECK(v[2].storage() == b.storage());
  ExpectFatal([] { MakeStringVector(nullptr, 0); });
}

TEST_CASE("GString misuse is fatal") {
  ExpectFatal([] { GString::FromStorage(nullptr); });
  ExpectFatal([] { S("abc").MakeUnique()->Erase(4, 4); });
  ExpectFatal([] { S("abc").MakeUnique()->Erase(2, 1); });
  ExpectFatal([] { S("abc").MakeUnique()->Insert(4, S("x")); });
  // The end lies before the start.
  ExpectFatal([] { S("abc").Substring(2, 1); });
  ExpectFatal([] { S("abc").Substring(0, 5); });
  ExpectFatal([] { S("abc").Substring(4); });
  // The index is one past the terminator. The message box text must name the source file of the
  // failed assertion.
  CHECK(ExpectFatal([] { S("abc").CharAt(4); }).find("winmgstring.cc:") != std::string::npos);
  ExpectFatal([] { S("abc").CharAt(-1); });
  ExpectFatal([] { S("abc").ToUtf8(nullptr); });
  // Elements of one byte can't be read as UTF-16 units.
  ExpectFatal([] { GString::FromWideVector(GVector<uint8_t>(2)); });
  std::string text = ExpectFatal([] {
    GString s = S("a");
    // Takes the count from one to zero without deleting the store, because Release only counts.
    // The second call goes below zero and is what must fail.
    s.storage()->Release();
    s.storage()->Release();
  });
  CHECK(text.find("winmemory.cc:") != std::string::npos);
}

TEST_CASE("GString grown a unit or a piece at a time keeps every unit") {
  GString built;
  std::u16string expected;
  // Growing in small steps makes the store enlarge its buffer repeatedly, and the std::u16string
  // built alongside shows any unit lost on the way.
  for (int i = 0; i < 1000; ++i) {
    char16_t unit = static_cast<char16_t>(u'a' + i % 26);
    built.MakeUnique()->AppendCodePoint(unit);
    expected.push_back(unit);
    if (i % 100 == 99) {
      // NUL units inside the text stay.
      built.Append(GString::FromWideChars(u"-\0-", 3));
      expected += std::u16string(u"-\0-", 3);
    }
  }
  REQUIRE(built.Length() == static_cast<int>(expected.size()));
  CHECK(std::u16string(built.GetWideString(), static_cast<size_t>(built.Length())) == expected);
  CHECK(built.GetWideString()[built.Length()] == 0);
  // Appends the 1030 units to themselves; the second half is then compared with the original text.
  built.Append(built);
  CHECK(built.Length() == 2 * static_cast<int>(expected.size()));
  CHECK(std::u16string(built.GetWideString() + expected.size(), expected.size()) == expected);
}
