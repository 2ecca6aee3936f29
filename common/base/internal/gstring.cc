// The GString handle: sharing and copy on write, conversions, the formatter,
// placeholder substitution and the text helpers built on the store.
#include "common/base/public/gstring.h"

#include <cmath>
#include <cstring>

#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"
#include "windows.h"

namespace {

// Created by the first default construction; cleared by its destructor.
GStringStorage* g_empty_storage = nullptr;

// Release only counts down; deleting the store at zero is the job of this function, so handles
// should give up their reference through it.
void ReleaseStorage(GStringStorage* storage) {
  if (storage->Release() == 0) delete storage;
}

}  // namespace

// ---- Store bases ---------------------------------------------------------------

GStringBuilder::~GStringBuilder() = default;

// Paired with the operator delete below: a block from GAllocate has to go back through GFree.
void* GStringBuilder::operator new(size_t size) { return GAllocate(size); }

void GStringBuilder::operator delete(void* block) { GFree(block); }

GStringStorage::~GStringStorage() {
  // The global pointer holds no reference of its own, so it must be cleared when the shared empty
  // store dies. The next default construction then makes a new one.
  if (g_empty_storage == this) g_empty_storage = nullptr;
}

void GStringStorage::ToUtf8WithNul(GVector<uint8_t>* bytes) const {
  ToUtf8(bytes);
  bytes->Append(0);
}

// Computes h * 31 + unit from a start of 17, wrapping at 32 bits; "a" gives 17 * 31 + 97 = 624.
// Zero in cached_hash_ means not computed, so a text that really hashes to zero is just computed
// again. Whatever edits the units has to reset the cache.
uint32_t GStringStorage::Hash() const {
  if (cached_hash_ != 0) return cached_hash_;
  uint32_t h = 17;
  const WCHAR* units = Units();
  for (int i = 0, n = Length(); i < n; ++i) h = h * 31 + units[i];
  cached_hash_ = h;
  return h;
}

int GStringStorage::LastIndexOf(WCHAR unit) const {
  const WCHAR* found = wcsrchr(Units(), unit);
  return found == nullptr ? -1 : static_cast<int>(found - Units());
}

int GStringStorage::IndexOf(const GString& needle, int from) const {
  // A start equal to the length is allowed: it points at the terminator, where only an empty
  // needle is found.
  if (from < 0 || from > Length()) return -1;
  if (needle.IsEmpty()) return from;
  const WCHAR* found = wcsstr(Units() + from, needle.GetWideString());
  // The result counts from the start of the string, not from the search start.
  return found == nullptr ? -1 : static_cast<int>(found - Units());
}

int GStringStorage::IndexOf(const GString& needle) const { return IndexOf(needle, 0); }

int GStringStorage::IndexOf(WCHAR unit, int from) const {
  if (from < 0 || from > Length()) return -1;
  const WCHAR* found = wcschr(Units() + from, unit);
  return found == nullptr ? -1 : static_cast<int>(found - Units());
}

int GStringStorage::IndexOf(WCHAR unit) const { return IndexOf(unit, 0); }

// ---- Construction and lifetime ---------------------------------------------------

GString::GString() {
  if (g_empty_storage == nullptr) g_empty_storage = NewGStringStorage(nullptr, 0);
  KDASSERT(g_empty_storage->IsEmpty());
  storage_ = g_empty_storage;
  // A new store starts without references, and each handle adds its own.
  storage_->AddRef();
}

GString::GString(GStringStorage* storage) : storage_(storage) {
  KDASSERT(storage_ != nullptr);
  storage_->AddRef();
}

GString::GString(const GString& other) : GString(other.storage_) {}

GString::~GString() { ReleaseStorage(storage_); }

GString GString::FromStorage(GStringStorage* storage) { return GString(storage); }

GString GString::FromStorageOrEmpty(GStringStorage* storage) {
  return storage == nullptr ? GString() : GString(storage);
}

GString GString::FromUtf8(const char* text) {
  GString s;
  s.AppendUtf8(text);
  return s;
}

GString GString::FromUtf8Bytes(const GVector<uint8_t>& bytes) {
  GString s;
  // The byte count is passed along because the vector need not end in NUL.
  if (bytes.count() > 0) s.MakeUnique()->AppendUtf8(reinterpret_cast<const char*>(bytes.data()), bytes.count());
  return s;
}

GString GString::FromWide(const WCHAR* text) {
  return text == nullptr ? GString() : FromWideChars(text, static_cast<int>(wcslen(text)));
}

GString GString::FromWideChars(const WCHAR* text, int count) { return GString(NewGStringStorage(text, count)); }

GString GString::FromWideVector(const GVector<>& units) {
  // The units are reinterpreted as WCHAR below, so a vector of any other element width would be
  // misread.
  KDASSERT(units.element_size() == 2);
  return FromWideChars(static_cast<const WCHAR*>(units.data()), units.count());
}

GString& GString::Assign(const GString& other) {
  KDASSERT(storage_ != nullptr);
  KDASSERT(other.storage_ != nullptr);
  // Also covers assigning a string to itself.
  if (storage_ == other.storage_) return *this;
  GStringStorage* old = storage_;
  storage_ = other.storage_;
  storage_->AddRef();
  // Released last, when storage_ already points at the counted new store, so the handle doesn't
  // refer to a deleted one in between.
  ReleaseStorage(old);
  return *this;
}

// ---- Access ----------------------------------------------------------------------

GVector<WCHAR> GString::WideView() const { return GVector<WCHAR>::Borrow(GetWideString(), Length()); }

bool GString::EqualsUtf8(const char* text) const { return Equals(FromUtf8(text)); }

bool GString::StartsWith(const GString& prefix) const {
  int n = prefix.Length();
  if (n > Length()) return false;
  return n == 0 || std::memcmp(GetWideString(), prefix.GetWideString(), static_cast<size_t>(n) * sizeof(WCHAR)) == 0;
}

GString GString::ToLower() const { return storage_->ToLower(); }

GString GString::ToUpper() const { return storage_->ToUpper(); }

GString GString::Substring(int start, int end) const { return storage_->Substring(start, end); }

GString GString::Substring(int start) const { return storage_->Substring(start); }

// ---- Editing ---------------------------------------------------------------------

GStringStorage* GString::MakeUnique() {
  KDASSERT(storage_->GetRefCount() >= 1);
  // The shared empty store is cloned even at a count of one, since later default constructions
  // will hand it out. The temporary handle holds the clone until Assign has taken its own
  // reference.
  if (storage_ == g_empty_storage || storage_->GetRefCount() > 1) Assign(GString(storage_->Clone()));
  return storage_;
}

void GString::Append(const GString& other) {
  if (other.IsEmpty()) return;
  if (IsEmpty()) {
    // Sharing the other store saves a copy; a later edit of either string will clone it.
    Assign(other);
    return;
  }
  // Matters when other is this very string: the extra reference forces MakeUnique to clone, so the
  // text being appended stays unchanged while the clone grows.
  GString kept(other);
  MakeUnique()->Append(kept);
}

void GString::AppendUtf8(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  MakeUnique()->AppendUtf8(text, -1);
}

namespace {

// Digits of value in radix, zero-padded to min_digits, after prefix and sign.
void AppendDigits(GString* s, uint64_t value, int radix, int min_digits, const char* prefix) {
  // Room for 64 binary digits, a short prefix and the terminator.
  char buffer[80];
  char* end = buffer + sizeof buffer - 1;
  char* first = FormatIntegerDigits(value, end, radix);
  // Keeps the zero padding inside the buffer.
  if (min_digits > 64) min_digits = 64;
  while (end - first < min_digits) *--first = '0';
  size_t prefix_length = std::strlen(prefix);
  // Digits are laid down from the back, so the prefix goes in front of them without moving
  // anything.
  first -= prefix_length;
  std::memcpy(first, prefix, prefix_length);
  s->AppendUtf8(first);
}

}  // namespace

void GString::AppendInt(int64_t value) {
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude,
  // 9223372036854775808, has no signed form.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  AppendDigits(this, magnitude, 10, 1, value < 0 ? "-" : "");
}

void GString::AppendHex(uint64_t value, int min_digits) { AppendDigits(this, value, 16, min_digits, "0x"); }

void GString::AppendFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendFormatV(format, args);
  va_end(args);
}

// Copies literal runs and expands conversions from left to right, each taking its argument from
// args with the type named in its case. The letters differ from printf: S takes a pointer to a
// GString, and D, U and X take 64-bit values. A caller passing another type gets undefined
// behaviour. Each newline in the format becomes CR LF.
void GString::AppendFormatV(const char* format, va_list args) {
  const char* p = format;
  while (*p != '\0') {
    const char* run = p;
    while (*p != '\0' && *p != '%' && *p != '\n') ++p;
    if (p > run) MakeUnique()->AppendUtf8(run, static_cast<int>(p - run));
    if (*p == '\0') break;
    // Steps past the newline or the '%', so p is then at the next literal or at the conversion
    // letter.
    if (*p++ == '\n') {
      MakeUnique()->AppendCrlf();
      continue;
    }
    KDASSERT(*p != '\0', "format ends in '%'");
    switch (*p++) {
      case '%':
        MakeUnique()->AppendCodePoint('%');
        break;
      case 'S':
        Append(*va_arg(args, const GString*));
        break;
      case 's':
        AppendUtf8(va_arg(args, const char*));
        break;
      case 'c':
        // A char argument arrives as int through the default promotions.
        MakeUnique()->AppendCodePoint(static_cast<uint32_t>(va_arg(args, int)));
        break;
      case 'd':
        AppendInt(va_arg(args, int32_t));
        break;
      case 'l':
        if (p[0] == 'd') {
          p += 1;
          // Takes 32 bits, the same as %d; only %lld and %D read a 64-bit integer.
          AppendInt(va_arg(args, int32_t));
        } else if (p[0] == 'l' && p[1] == 'd') {
          p += 2;
          AppendInt(va_arg(args, long long));
        } else {
          KDASSERT(false, "bad %l conversion");
        }
        break;
      case 'D':
        AppendInt(va_arg(args, int64_t));
        break;
      case 'u':
        AppendDigits(this, va_arg(args, uint32_t), 10, 1, "");
        break;
      case 'U':
        AppendDigits(this, va_arg(args, uint64_t), 10, 1, "");
        break;
      case 'x':
        // Padded to the full width: 255 gives 0x000000ff.
        AppendHex(va_arg(args, uint32_t), 8);
        break;
      case 'p':
        // Eight digits are the minimum, so a wider address prints in full.
        AppendHex(reinterpret_cast<uintptr_t>(va_arg(args, void*)), 8);
        break;
      case 'X':
        AppendHex(va_arg(args, uint64_t), 16);
        break;
      default:
        KDASSERT(false, "bad conversion");
    }
  }
}

// Replaces {0} to {9} by the values at those indexes and newlines by CR LF. Scanning UTF-8 bytes
// is sound because '{' and '\n' never occur inside a multi-byte sequence. Inserted values are not
// scanned again, so a value "{1}" stays as it is.
void GString::AppendSubstituted(const GString& pattern, const GVector<GString>& values) {
  GVector<uint8_t> bytes;
  pattern.ToUtf8(&bytes);
  const char* s = reinterpret_cast<const char*>(bytes.data());
  int n = bytes.count();
  int i = 0;
  while (i < n) {
    int run = i;
    while (i < n && s[i] != '{' && s[i] != '\n') ++i;
    if (i > run) MakeUnique()->AppendUtf8(s + run, i - run);
    if (i == n) break;
    if (s[i] == '\n') {
      MakeUnique()->AppendCrlf();
      ++i;
    } else if (i + 2 < n && s[i + 1] >= '0' && s[i + 1] <= '9' && s[i + 2] == '}') {
      int digit = s[i + 1] - '0';
      // An index past the vector appends nothing, but the placeholder is still consumed.
      if (digit < values.count()) Append(values[digit]);
      i += 3;
    } else {
      MakeUnique()->AppendCodePoint('{');
      // Only the brace is skipped, so in "{{0}}" the second brace still starts a placeholder.
      ++i;
    }
  }
}

// ---- Producing new strings -------------------------------------------------------

GString GString::Format(const char* format, ...) {
  GString s;
  va_list args;
  va_start(args, format);
  s.AppendFormatV(format, args);
  va_end(args);
  return s;
}

GString GString::Substitute(const GString& pattern, const GVector<GString>& values) {
  GString s;
  s.AppendSubstituted(pattern, values);
  return s;
}

GString GString::Trim() const {
  GVector<uint8_t> bytes;
  ToUtf8(&bytes);
  int start = 0;
  int end = bytes.count();
  while (start < end && bytes[start] <= 0x20) ++start;
  while (end > start && bytes[end - 1] <= 0x20) --end;
  // Nothing to trim, so the result shares this string's store.
  if (start == 0 && end == bytes.count()) return *this;
  GString trimmed;
  if (end > start) trimmed.MakeUnique()->AppendUtf8(reinterpret_cast<const char*>(bytes.data()) + start, end - start);
  return trimmed;
}

// Yields one piece more than there are separators: "a,,b" gives "a", "" and "b", and an empty
// string gives one empty piece.
GVector<GString> GString::Split(WCHAR unit) const {
  GVector<GString> pieces;
  const WCHAR* units = GetWideString();
  int start = 0;
  for (int i = 0, n = Length(); i < n; ++i) {
    if (units[i] != unit) continue;
    pieces.Append(Substring(start, i));
    start = i + 1;
  }
  // The rest after the last separator, empty if the text ends in one.
  pieces.Append(Substring(start));
  return pieces;
}

GString GString::ReplaceAll(const GString& text, const GString& pattern, const GString& replacement) {
  // An empty pattern would match at from again and again without moving on.
  if (pattern.IsEmpty()) return text;
  GString result;
  int from = 0;
  for (int i = text.IndexOf(pattern); i >= 0; i = text.IndexOf(pattern, from)) {
    result.Append(text.Substring(from, i));
    result.Append(replacement);
    // Resumes after the match in the source text, so matches don't overlap and replacements are
    // not searched: "aaa" with "aa" to "b" gives "ba".
    from = i + pattern.Length();
  }
  result.Append(text.Substring(from));
  return result;
}

GString FormatFixedPoint(double value) {
  GString s;
  if (value < 0) {
    s.AppendUtf8("-");
    value = -value;
  }
  // Adds half of the fifth decimal before the split, so that a carry reaches the integer part:
  // 0.999996 prints as 1.00000.
  value += 0.5 / 100000;
  double integer_part = std::trunc(value);
  AppendDigits(&s, static_cast<uint64_t>(integer_part), 10, 1, "");
  // Five padded digits keep leading zeros, as in .00012. The integer part above must fit in 64
  // bits.
  AppendDigits(&s, static_cast<uint64_t>(std::trunc((value - integer_part) * 100000)), 10, 5, ".");
  return s;
}

// Adds to whatever the vector already holds. The variable arguments must be exactly count pointers
// to GString, which nothing here can check.
void MakeStringVector(GVector<GString>* vector, int count, ...) {
  KDASSERT(vector != nullptr);
  va_list args;
  va_start(args, count);
  for (int i = 0; i < count; ++i) vector->Append(*va_arg(args, const GString*));
  va_end(args);
}

// Writes the terminator at end and the digits backwards before it, then returns the first digit.
// The caller needs writable room before end for the longest result, which is 64 digits in radix 2.
char* FormatIntegerDigits(uint64_t value, char* end, int radix) {
  KDASSERT(radix >= 2);
  KDASSERT(radix <= 36);
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char* p = end;
  *p = '\0';
  // The body runs at least once, so zero comes out as "0".
  do {
    *--p = kDigits[value % static_cast<uint64_t>(radix)];
    value /= static_cast<uint64_t>(radix);
  } while (value != 0);
  return p;
}
