// The built-in country table, the detection of the device's country from the
// operator and the UI language, and the country in use.
#include "vusk/common/inc/countries.h"

#include <cstring>

#include "common/base/public/logging.h"
#include "vusk/common/inc/prefstore.h"

namespace {

// Settles which country the device counts as being in and looks up what belongs to it. The
// constructor indexes the rows by mobile country code, then fixes the detected row once, from the
// operator first and the UI language second. Calls about the current country go through
// CurrentIndex, which reads the saved choice afresh, so a new choice takes effect without
// rebuilding the object. Rows travel as plain indexes: a lookup without a match answers -1, which
// callers must test for, because the getters treat it as fatal.
struct CountryRow {
  // Two upper-case letters, different in each row; lookups compare it exactly, so "gb" does not
  // find "GB".
  const char* code;
  // Must not be empty: it is the whole display name when there is no native one.
  const char* english_name;
  // Empty, not null, when there is none to show: FormatDisplayName reads its first byte without a
  // null check.
  const char* native_name;
  // Two letters, shared by many rows. A lookup by language takes the first such row, so the order
  // of the rows decides which country stands for a language.
  const char* language;
  // Empty means "com".
  const char* domain_suffix;
  // Mobile country codes, separated by single blanks.
  const char* mccs;
};

// UTF-8 texts. Row 0 is the fall-back country.
const CountryRow kRows[Countries::kRowCount] = {
    {"US", "United States", "", "en", "", "310 311 312 313 314 315 316"},         // 0
    {"CA", "Canada", "", "en", "ca", "302"},                                      // 1
    {"GB", "United Kingdom", "", "en", "co.uk", "234 235"},                       // 2
    {"IE", "Ireland", "", "en", "ie", "272"},                                     // 3
    {"AU", "Australia", "", "en", "com.au", "505"},                               // 4
    {"NZ", "New Zealand", "", "en", "co.nz", "530"},                              // 5
    {"IN", "India", "", "en", "co.in", "404 405"},                                // 6
    {"NG", "Nigeria", "", "en", "com.ng", "621"},                                 // 7
    {"KE", "Kenya", "", "en", "co.ke", "639"},                                    // 8
    {"ZA", "South Africa", "", "en", "co.za", "655"},                             // 9
    {"FR", "France", "", "fr", "fr", "208"},                                      // 10
    {"DE", "Germany", "Deutschland", "de", "de", "262"},                          // 11
    {"AT", "Austria", "Österreich", "de", "at", "232"},                           // 12
    {"CH", "Switzerland", "Schweiz", "de", "ch", "228"},                          // 13
    {"IT", "Italy", "Italia", "it", "it", "222"},                                 // 14
    {"NL", "Netherlands", "Nederland", "nl", "nl", "204"},                        // 15
    {"BE", "Belgium", "België", "nl", "be", "206"},                               // 16
    {"RU", "Russia", "Россия", "ru", "ru", "250"},                                // 17
    {"UA", "Ukraine", "Україна", "uk", "com.ua", "255"},                          // 18
    {"BG", "Bulgaria", "България", "bg", "bg", "284"},                            // 19
    {"TR", "Turkey", "Türkiye", "tr", "com.tr", "286"},                           // 20
    {"GR", "Greece", "Ἑλλάς", "el", "gr", "202"},                                 // 21
    {"PL", "Poland", "Polska", "pl", "pl", "260"},                                // 22
    {"HR", "Croatia", "Hrvatska", "hv", "hr", "219"},                             // 23
    {"CZ", "Czech Republic", "", "cs", "cz", "230"},                              // 24
    {"SK", "Slovakia", "Slovensko", "sk", "sk", "231"},                           // 25
    {"SI", "Slovenia", "Slovenija", "sl", "si", "293"},                           // 26
    {"HU", "Hungary", "Magyarország", "hu", "hu", "216"},                         // 27
    {"RO", "Romania", "România", "ro", "ro", "226"},                              // 28
    {"RS", "Serbia", "Србија", "sr", "rs", "220"},                                // 29
    {"ES", "Spain", "España", "es", "es", "214"},                                 // 30
    {"AR", "Argentina", "", "es", "com.ar", "722"},                               // 31
    {"BO", "Bolivia", "", "es", "com.bo", "736"},                                 // 32
    {"CL", "Chile", "", "es", "cl", "730"},                                       // 33
    {"CO", "Colombia", "", "es", "com.co", "732"},                                // 34
    {"CR", "Costa Rica", "", "es", "co.cr", "712"},                               // 35
    {"DO", "Dominican Republic", "República Dominicana", "es", "com.do", "370"},  // 36
    {"EC", "Ecuador", "", "es", "com.ec", "740"},                                 // 37
    {"GT", "Guatamala", "", "es", "com.gt", "704"},                               // 38
    {"HN", "Honduras", "", "es", "hn", "708"},                                    // 39
    {"MX", "Mexico", "México", "es", "com.mx", "334"},                            // 40
    {"NI", "Nicaragua", "", "es", "com.ni", "710"},                               // 41
    {"PA", "Panama", "Panamá", "es", "com.pa", "714"},                            // 42
    {"PE", "Peru", "Perú", "es", "com.pe", "716"},                                // 43
    {"PR", "Puerto Rico", "", "es", "com.pr", "330"},                             // 44
    {"PY", "Paraguay", "", "es", "com.py", "744"},                                // 45
    {"SV", "El Salvador", "", "es", "com.sv", "706"},                             // 46
    {"UY", "Uruguay", "", "es", "com.uy", "748"},                                 // 47
    {"VE", "Venezuela", "", "es", "com.ve", "734"},                               // 48
    {"PT", "Portugal", "", "pt", "pt", "268"},                                    // 49
    {"BR", "Brazil", "Brasil", "pt", "com.br", "724"},                            // 50
    {"EE", "Estonia", "Eesti", "et", "ee", "248"},                                // 51
    {"LT", "Lithuania", "Lietuva", "lt", "lt", "246"},                            // 52
    {"LV", "Latvia", "Latvija", "lv", "lv", "247"},                               // 53
    {"DK", "Denmark", "Danmark", "da", "dk", "238"},                              // 54
    {"FI", "Finland", "Suomi", "fi", "fi", "244"},                                // 55
    {"IS", "Iceland", "Ísland", "is", "is", "274"},                               // 56
    {"NO", "Norway", "Norge", "no", "no", "242"},                                 // 57
    {"SE", "Sweden", "Sverige", "sv", "se", "240"},                               // 58
    {"TH", "Thailand", "ไทย", "th", "co.th", "520"},                              // 59
    {"PH", "Philippines", "Pilipinas", "tl", "ph", "515"},                        // 60
    {"BN", "Brunei", "", "ms", "com.bn", "528"},                                  // 61
    {"ID", "Indonesia", "", "id", "co.id", "510"},                                // 62
    {"VN", "Vietnam", "Viet Nam", "vi", "vn", "452"},                             // 63
    {"CN", "China", "中国", "zh", "cn", "460 461"},                               // 64
    {"TW", "Taiwan", "台灣", "zh", "com.tw", "466"},                              // 65
    {"MO", "Macao", "澳門", "zh", "mo", "455"},                                   // 66
    {"HK", "Hong Kong", "香港", "zh", "hk", "454"},                               // 67
    {"IL", "Israel", "יִשְׂרָאֵל", "iw", "co.il", "425"},                              // 68
    {"BH", "Bahrain", "البحرين", "ar", "com.bh", "426"},                          // 69
    {"EG", "Egypt", "مصر", "ar", "com.eg", "602"},                                // 70
    {"JO", "Jordan", "الأردن", "ar", "jo", "416"},                                // 71
    {"KW", "Kuwait", "الكويت", "ar", "com.kw", "419"},                            // 72
    {"LB", "Lebanon", "لبنان", "ar", "com.lb", "415"},                            // 73
    {"LY", "Libya", "ليبيا", "ar", "com.ly", "606"},                              // 74
    {"OM", "Oman", "عُمان", "ar", "com.om", "422"},                                // 75
    {"QA", "Qatar", "قطر", "ar", "com.qa", "427"},                                // 76
    {"SA", "KSA", "المملكة العريبة السعودية", "ar", "com.sa", "420"},             // 77
    {"AE", "UAE", "الإمارات العريبة المتحدة", "ar", "ae", "424 430 431"},         // 78
    {"AF", "Afghanistan", "افغانستان", "fa", "com.af", "412"},                    // 79
    {"KR", "South Korea", "대한민국", "ko", "co.kr", "450"},                      // 80
};

// Compared with the row's code rather than its index, so that IsChina survives a reordering of the
// table.
const char kChinaCode[] = "CN";
// The country part at the front of an operator code: "23201" gives "232".
const int kMccLength = 3;
// The length of a UI language with a country, such as "de_AT"; other lengths are looked up by
// language.
const int kCountryCodeLength = 5;

}  // namespace

// Answers false when nothing is saved or the saved text is empty, and then leaves *code alone. The
// text is not checked against the table, so a caller must still expect a code that no row has.
bool GetChosenCountryCode(PrefStorage* storage, GString* code) {
  GString chosen;
  // Read into a local first, so that an empty saved value does not overwrite the caller's string.
  if (!PrefStore(storage).GetString(kPrefCountry, &chosen) || chosen.IsEmpty()) return false;
  *code = chosen;
  return true;
}

// Both texts are UTF-8 and neither may be null. "Schweiz" and "Switzerland" give "Schweiz
// (Switzerland)"; an empty native name gives the English one without parentheses.
GString FormatDisplayName(const char* native_name, const char* english_name) {
  if (native_name[0] == 0) return GString::FromUtf8(english_name);
  return GString::Format("%s (%s)", native_name, english_name);
}

namespace {

// The range check behind the getters that take a row. A -1 from a failed lookup ends here as a
// fatal error instead of reading before the table.
const CountryRow& Row(int row) {
  KDASSERT(row >= 0 && row < Countries::kRowCount, "country row out of range");
  return kRows[row];
}

// The first row whose field equals text, or -1.
int FindRow(const GString& text, const char* CountryRow::*field) {
  // The count includes the closing NUL, hence the + 1 below: "GB" has size 3, while "GB", a NUL
  // and "X" have size 5 and so fail on length before the bytes are compared.
  GVector<uint8_t> utf8;
  text.ToUtf8WithNul(&utf8);
  // By length as well, so that a text with a NUL after a field's value
  // does not match it.
  size_t size = static_cast<size_t>(utf8.count());
  // Runs from the top and stops at the first match, which matters for languages: "de" gives
  // Germany in row 11, not Austria in row 12.
  for (int row = 0; row < Countries::kRowCount; ++row) {
    const char* value = kRows[row].*field;
    if (std::strlen(value) + 1 == size && std::memcmp(value, utf8.data(), size) == 0) return row;
  }
  return -1;
}

}  // namespace

// Neither pointer may be null, and both are kept: the storage is read again whenever the current
// country is asked for.
Countries::Countries(UiLanguageProvider* ui_language, PrefStorage* storage)
    : ui_language_(ui_language), storage_(storage), mcc_rows_(kRowCount) {
  KDASSERT(ui_language_ != nullptr);
  KDASSERT(storage_ != nullptr);
  // Has to come before DetectFromOperator, which searches this map.
  FillMccMap();
  int by_operator = DetectFromOperator();
  // Runs even when the operator has already given a row, so a malformed UI language is fatal in
  // that case too.
  int by_language = DetectFromUiLanguage();
  // The operator wins over the language. When both answer -1, the detected row stays at the
  // fall-back, row 0.
  if (by_operator >= 0) {
    detected_index_ = by_operator;
  } else if (by_language >= 0) {
    detected_index_ = by_language;
  }
}

// Frees the entries that FillMccMap allocated; the provider and the storage are left to their
// owners.
Countries::~Countries() { mcc_rows_.DeleteAll(); }

// Makes one entry for each code, not for each row: the 81 rows give 92 entries, because five of
// them list more than one code.
void Countries::FillMccMap() {
  for (int row = 0; row < kRowCount; ++row) {
    // The codes are kept as text, so the keys can be compared directly with the front of an
    // operator code.
    for (const GString& mcc : GString::FromUtf8(kRows[row].mccs).Split(' ')) {
      mcc_rows_.Insert(new MccRow{mcc, row});
    }
  }
}

// Answers -1 when there is no operator code or its country is not in the table, which lets the UI
// language decide. "4310" is cut to "431" and gives row 78; "99901" is cut to "999" and gives -1.
int Countries::DetectFromOperator() const {
  GString code = ui_language_->GetOperatorCode();
  if (code.IsEmpty()) return -1;
  // The code must go on after the country part: "310" alone is fatal.
  KDASSERT(code.Length() > kMccLength, "operator code too short");
  const MccRow* found = mcc_rows_.Find(code.Substring(0, kMccLength));
  return found == nullptr ? -1 : found->row;
}

// "de_AT" is looked up by its country and gives row 12; "de" and "zh_CHS" are looked up by their
// first two letters and give rows 11 and 64.
int Countries::DetectFromUiLanguage() const {
  GString language = ui_language_->GetUiLanguage();
  if (language.IsEmpty()) return -1;
  if (language.Length() == kCountryCodeLength) {
    KDASSERT(language.CharAt(2) == u'_', "language code without '_'");
    // Final even without a match: "fr_ZZ" gives -1 and is not tried again as "fr".
    return FindByCode(language.Substring(3));
  }
  KDASSERT(language.Length() >= 2, "language code too short");
  return FindByLanguage(language.Substring(0, 2));
}

// The saved choice counts only when the device was not detected as being in China and the choice
// names a row; otherwise the detected row stands. The result is therefore always a valid row.
int Countries::CurrentIndex() const {
  if (IsChina()) return detected_index_;
  GString chosen;
  if (GetChosenCountryCode(storage_, &chosen)) {
    // The saved text may name no row, as "XX" or "gb" do, and is then passed over without an
    // error.
    int row = FindByCode(chosen);
    if (row >= 0) return row;
  }
  return detected_index_;
}

int Countries::Count() const { return kRowCount; }

GString Countries::GetDisplayName(int row) const {
  const CountryRow& country = Row(row);
  return FormatDisplayName(country.native_name, country.english_name);
}

GString Countries::GetEnglishName(int row) const { return GString::FromUtf8(Row(row).english_name); }

GString Countries::GetCurrentDomainSuffix() const { return GetDomainSuffix(CurrentIndex()); }

// Row 0 has the empty suffix and so answers "com".
GString Countries::GetDomainSuffix(int row) const {
  const char* suffix = Row(row).domain_suffix;
  return GString::FromUtf8(suffix[0] == 0 ? "com" : suffix);
}

GString Countries::GetCode(int row) const { return GString::FromUtf8(Row(row).code); }

GString Countries::GetCurrentLanguage() const { return GetLanguage(CurrentIndex()); }

GString Countries::GetLanguage(int row) const { return GString::FromUtf8(Row(row).language); }

int Countries::FindByCode(const GString& code) const { return FindRow(code, &CountryRow::code); }

int Countries::FindByLanguage(const GString& language) const { return FindRow(language, &CountryRow::language); }

// The number is turned into text without padding to match the map's keys, so 310 finds row 0,
// while 0 and -310 find nothing.
int Countries::FindByMcc(int mcc) const {
  const MccRow* found = mcc_rows_.Find(GString::Format("%d", mcc));
  return found == nullptr ? -1 : found->row;
}

// The row fixed at construction, whatever the user has chosen since.
int Countries::GetDetectedIndex() const { return detected_index_; }

// Goes by the detected row, not the current one: choosing CN elsewhere does not make this true,
// and choosing GB in China does not make it false. CurrentIndex relies on that, and asking for the
// current row here would recurse.
bool Countries::IsChina() const { return std::strcmp(kRows[detected_index_].code, kChinaCode) == 0; }
