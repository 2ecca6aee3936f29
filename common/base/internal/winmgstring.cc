// The platform's string store over the system's UTF-8 conversion and wide
// string helpers.
#include "common/base/internal/winmgstring.h"

#include <climits>
#include <cstring>

#include "common/base/public/gmemory.h"
#include "common/base/public/logging.h"
#include "windows.h"

namespace {

// Stores a string as 16-bit units followed by one terminating NUL, which the length leaves out.
// Each edit of an existing text runs under a NulTerminatorGuard: it takes the terminator off, lets
// the edit work on the bare units, then puts one back and clears the cached hash. Lengths must
// therefore be read before the guard starts. Read operations leave the units alone and return new
// storages, or this same one when the whole text is wanted. Code points above 0xFFFF are stored as
// the single unit 0xFFFD.
WCHAR ToStoredUnit(uint32_t code) { return code > 0xFFFF ? static_cast<WCHAR>(0xFFFD) : static_cast<WCHAR>(code); }

}  // namespace

GStringStorage* NewGStringStorage(const WCHAR* units, int count) { return new WinmGStringStorage(units, count); }

WinmGStringStorage::NulTerminatorGuard::NulTerminatorGuard(WinmGStringStorage* storage) : storage_(storage) {
  // With the terminator gone, appended units follow the text directly instead of landing behind a
  // NUL.
  storage_->StripTrailingNuls();
}

WinmGStringStorage::NulTerminatorGuard::~NulTerminatorGuard() {
  // Stripped again because the edit itself may have left NULs at the end: appending code point 0
  // changes nothing in the text.
  storage_->StripTrailingNuls();
  storage_->chars_.Append(0);
  storage_->cached_hash_ = 0;
}

// What the edit guard would leave, built at once: the units without their
// trailing NULs and one terminator, in a buffer of exactly that size.
WinmGStringStorage::WinmGStringStorage(const WCHAR* units, int count) {
  while (count > 0 && units[count - 1] == 0) --count;
  if (count < 0) count = 0;
  // The extra unit is there for an empty text too, so Units() has a terminator to point at.
  chars_.Resize(count + 1);
  if (count > 0) std::memcpy(chars_.data(), units, static_cast<size_t>(count) * sizeof(WCHAR));
  chars_[count] = 0;
}

WinmGStringStorage::~WinmGStringStorage() = default;

void WinmGStringStorage::StripTrailingNuls() {
  int n = chars_.count();
  while (n > 0 && chars_[n - 1] == 0) --n;
  if (n != chars_.count()) chars_.Resize(n);
}

// Growth is geometric and counts the terminator that ends every edit, so an
// edit reallocates at most once. It also stays below twice the new count, so
// that taking the terminator off at the next edit never shrinks the buffer.
void WinmGStringStorage::ReserveFor(int added) {
  // Summed in 64 bits so that a large addition cannot overflow int. The 1 is for the terminator
  // that the guard has taken off and will put back.
  int64_t needed = static_cast<int64_t>(chars_.count()) + added + 1;
  int64_t capacity = chars_.capacity();
  if (needed <= capacity) return;
  int64_t grown = needed > 2 * capacity ? needed : 2 * capacity;
  // For 10 units in a capacity of 11, adding one needs 12. Doubling would give 22, and this limit
  // makes it 21.
  if (needed >= 3 && grown > 2 * needed - 3) grown = 2 * needed - 3;
  chars_.Reserve(static_cast<int>(grown < INT_MAX ? grown : INT_MAX));
}

void WinmGStringStorage::InsertUnits(int position, const WCHAR* units, int count) {
  NulTerminatorGuard guard(this);
  ReserveFor(count);
  // The insertion point is computed after ReserveFor, which may move the buffer.
  chars_.Insert(chars_.data() + position, count, units);
}

void WinmGStringStorage::InsertText(int position, const GString& other) {
  // Returns before any guard, so the cached hash stays valid.
  if (other.IsEmpty()) return;
  if (other.storage() == this) {
    // Growing the buffer would free the units being copied.
    GVector<WCHAR> copy(other.Length(), other.GetWideString());
    InsertUnits(position, copy.data(), copy.count());
    return;
  }
  InsertUnits(position, other.GetWideString(), other.Length());
}

void WinmGStringStorage::AppendCrlf() { AppendUtf8("\r\n", 2); }

// Length() is evaluated while the terminator is still in place, and so gives the position just
// behind the last unit.
void WinmGStringStorage::Append(const GString& other) { InsertText(Length(), other); }

void WinmGStringStorage::AppendUtf8(const char* bytes, int length) {
  if (bytes == nullptr) return;
  // A negative length means that the bytes end at a NUL.
  int n = length < 0 ? static_cast<int>(std::strlen(bytes)) : length;
  if (n == 0) return;
  int units = MultiByteToWideChar(CP_UTF8, 0, bytes, n, nullptr, 0);
  // Measured before the guard exists, so input that cannot be converted leaves the string as it
  // was.
  if (units <= 0) return;
  NulTerminatorGuard guard(this);
  // The guard has removed the terminator, so this is the index where the new units begin.
  int old_count = chars_.count();
  ReserveFor(units);
  chars_.Resize(old_count + units);
  int converted = MultiByteToWideChar(CP_UTF8, 0, bytes, n, chars_.data() + old_count, units);
  KDASSERT(converted == units);
}

void WinmGStringStorage::AppendCodePoint(uint32_t code) {
  NulTerminatorGuard guard(this);
  ReserveFor(1);
  chars_.Append(ToStoredUnit(code));
}

void WinmGStringStorage::ReplaceCodePoint(WCHAR unit, uint32_t code) {
  NulTerminatorGuard guard(this);
  WCHAR replacement = ToStoredUnit(code);
  // The terminator is off during the loop, so only units of the text can match. Replacing with 0
  // can shorten the string: "abb" with b replaced becomes "a", since the guard strips NULs at the
  // end.
  for (WCHAR& c : chars_) {
    if (c == unit) c = replacement;
  }
}

void WinmGStringStorage::ReplaceChar(WCHAR unit, WCHAR replacement) { ReplaceCodePoint(unit, replacement); }

void WinmGStringStorage::Erase(int start, int end) {
  int length = Length();
  KDASSERT(start >= 0);
  KDASSERT(start <= length);
  KDASSERT(end >= start);
  // An end beyond the text is cut back rather than refused, unlike a start beyond it.
  if (end > length) end = length;
  if (start == end) return;
  // Created only now, because Length() above subtracts a terminator that the guard removes.
  NulTerminatorGuard guard(this);
  chars_.Erase(chars_.data() + start, end - start);
}

void WinmGStringStorage::Insert(int position, const GString& other) {
  KDASSERT(position >= 0);
  KDASSERT(position <= Length());
  InsertText(position, other);
}

bool WinmGStringStorage::IsEmpty() const { return chars_.count() < 2; }

int WinmGStringStorage::Length() const { return chars_.count() < 2 ? 0 : chars_.count() - 1; }

const WCHAR* WinmGStringStorage::Units() const { return chars_.data(); }

void WinmGStringStorage::ToUtf8(GVector<uint8_t>* bytes) const {
  KDASSERT(bytes != nullptr);
  // Emptied first, so an empty text or a failed conversion leaves no old bytes behind.
  bytes->Resize(0);
  int length = Length();
  if (length == 0) return;
  // Passing the length keeps the terminator out, so the bytes do not end in a NUL.
  int n = WideCharToMultiByte(CP_UTF8, 0, Units(), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  bytes->Resize(n);
  int converted = WideCharToMultiByte(CP_UTF8, 0, Units(), length, reinterpret_cast<char*>(bytes->data()), n,
                                      nullptr, nullptr);
  KDASSERT(converted == n);
}

// Counts include the terminator, so every unit of both texts is compared,
// NUL units inside the text too.
bool WinmGStringStorage::Equals(const GStringStorage* other) const {
  if (other == nullptr) return false;
  int count = Length() + 1;
  if (count != other->Length() + 1) return false;
  if (other == this || count == 0) return true;
  return std::memcmp(Units(), other->Units(), static_cast<size_t>(count) * sizeof(WCHAR)) == 0;
}

int WinmGStringStorage::CompareIgnoreCase(const GStringStorage* other) const {
  if (other == nullptr) return 1;
  if (other == this) return 0;
  // With the terminator included, a shorter text differs inside the loop: "ab" against "abc"
  // compares 0 with c and gives -1.
  int count = Length() + 1;
  int other_count = other->Length() + 1;
  int n = count < other_count ? count : other_count;
  const WCHAR* a = Units();
  const WCHAR* b = other->Units();
  for (int i = 0; i < n; ++i) {
    WCHAR x = WinceToLower(a[i]);
    WCHAR y = WinceToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // Decides only when one text continues behind a NUL: "a" against "a", NUL, "b" has counts 2 and
  // 4 and gives -2.
  return count - other_count;
}

int WinmGStringStorage::CompareIgnoreCaseLocale(const GStringStorage* other) const {
  if (other == nullptr) return 1;
  if (other == this) return 0;
  // Stops at the first NUL, so units behind one inside the text play no part here, unlike in
  // CompareIgnoreCase.
  return lstrcmpiW(Units(), other->Units());
}

GString WinmGStringStorage::Mapped(WCHAR* (*map)(WCHAR*)) const {
  if (IsEmpty()) return GString();
  // The mapping functions write in place, so they get a copy and this storage, which others may
  // share, keeps its text. They stop at the first NUL, leaving units behind it unmapped.
  WinmGStringStorage* copy = new WinmGStringStorage(Units(), Length());
  map(copy->chars_.data());
  return GString::FromStorage(copy);
}

GString WinmGStringStorage::ToLower() const { return Mapped(_wcslwr); }

GString WinmGStringStorage::ToUpper() const { return Mapped(_wcsupr); }

GString WinmGStringStorage::Substring(int start, int end) const {
  int length = Length();
  KDASSERT(start >= 0);
  KDASSERT(start <= length);
  KDASSERT(end >= start);
  // The end may count the terminator, which makes length + 1 the largest value allowed.
  KDASSERT(end <= length + 1);
  if (start == end) return GString();
  // Only an end that includes the terminator shares this storage: for five units, 0 to 6 shares
  // and 0 to 5 copies.
  if (start == 0 && end == length + 1) return GString::FromStorage(const_cast<WinmGStringStorage*>(this));
  if (end > length) end = length;
  return GString::FromStorage(new WinmGStringStorage(Units() + start, end - start));
}

GString WinmGStringStorage::Substring(int start) const {
  int length = Length();
  KDASSERT(start >= 0);
  KDASSERT(start <= length);
  // Tested before the check against length, so an empty text also returns its own storage.
  if (start == 0) return GString::FromStorage(const_cast<WinmGStringStorage*>(this));
  if (start == length) return GString();
  return GString::FromStorage(new WinmGStringStorage(Units() + start, length - start));
}

WCHAR WinmGStringStorage::CharAt(int index) const {
  KDASSERT(index >= 0);
  // The index may equal the length, which reads the terminator and gives 0.
  KDASSERT(index <= Length());
  return chars_[index];
}

GStringStorage* WinmGStringStorage::Clone() const { return new WinmGStringStorage(Units(), Length()); }

LONG WinmGStringStorage::AddRef() { return InterlockedIncrement(&ref_count_); }

// Only lowers the count and returns the new value; nothing is freed here.
LONG WinmGStringStorage::Release() { return GReleaseReference(&ref_count_); }

// Read atomically: other threads change the count of a shared storage (the
// process-wide empty one above all) while this thread looks at it.
LONG WinmGStringStorage::GetRefCount() const {
  // Exchanging 0 for 0 never changes the count, so this acts as a pure read. The cast is needed
  // because the function takes a pointer it could write through.
  return InterlockedCompareExchange(const_cast<LONG volatile*>(&ref_count_), 0, 0);
}
