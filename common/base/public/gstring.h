// GString: the one string type of the system, a one-pointer handle to a
// shared, reference-counted UTF-16 store.
//
// Copy on write: copies share the store and add a reference (atomically, so
// handles may be copied and dropped on any thread); an edit through the handle
// first makes the store unique (MakeUnique) and then edits it in place. The
// text never ends in a NUL unit, though NUL units inside it are possible, and
// holds no code point above U+FFFF (those become U+FFFD). Text enters and
// leaves as UTF-8.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/base/public/gvector.h"
#include "wince_types.h"

class GString;

// The seven editing operations of a string store.
class GStringBuilder {
 public:
  virtual void AppendCrlf() = 0;
  // Nothing when other is empty.
  virtual void Append(const GString& other) = 0;
  // UTF-8 bytes; length -1 means NUL-terminated. A conversion that yields no
  // characters appends nothing.
  virtual void AppendUtf8(const char* bytes, int length) = 0;
  // One UTF-16 unit; a code above 0xFFFF appends U+FFFD.
  virtual void AppendCodePoint(uint32_t code) = 0;
  // Every unit equal to unit becomes code (above 0xFFFF: U+FFFD).
  virtual void ReplaceCodePoint(WCHAR unit, uint32_t code) = 0;
  // Removes [start, min(end, length)); start in 0..length, end >= start.
  virtual void Erase(int start, int end) = 0;
  // Inserts other before position (0..length).
  virtual void Insert(int position, const GString& other) = 0;
  virtual ~GStringBuilder();

  // Stores live on the base library's heap.
  static void* operator new(size_t size);
  static void operator delete(void* block);
};

// The queries and the reference count of a string store.
class GStringStorage : public GStringBuilder {
 public:
  ~GStringStorage() override;

  virtual bool IsEmpty() const = 0;
  virtual int Length() const = 0;
  // The NUL-terminated units, valid while the store lives unedited.
  virtual const WCHAR* Units() const = 0;
  // bytes is emptied, then receives the UTF-8 form (no terminating 0).
  virtual void ToUtf8(GVector<uint8_t>* bytes) const = 0;
  // ToUtf8 and one 0 byte, counted.
  virtual void ToUtf8WithNul(GVector<uint8_t>* bytes) const;
  // Every unit compared, inner NULs included; false for null.
  virtual bool Equals(const GStringStorage* other) const = 0;
  // Unit by unit, case-folded; null other: 1.
  virtual int CompareIgnoreCase(const GStringStorage* other) const = 0;
  // The system's locale-aware comparison; null other: 1.
  virtual int CompareIgnoreCaseLocale(const GStringStorage* other) const = 0;
  virtual GString ToLower() const = 0;
  virtual GString ToUpper() const = 0;
  // h = 17, then h * 31 + unit for every unit (32-bit wrap-around), cached
  // until the next edit.
  virtual uint32_t Hash() const;
  // -1 when absent.
  virtual int LastIndexOf(WCHAR unit) const;
  // First occurrence at or after from, -1 when absent or when from lies
  // beyond the length; an empty needle gives from.
  virtual int IndexOf(const GString& needle, int from) const;
  virtual int IndexOf(const GString& needle) const;
  virtual int IndexOf(WCHAR unit, int from) const;
  virtual int IndexOf(WCHAR unit) const;
  // start in 0..length, end in start..length + 1 (length + 1 reads as
  // length); the whole text (0, length + 1) shares this store.
  virtual GString Substring(int start, int end) const = 0;
  // start in 0..length; 0 shares this store.
  virtual GString Substring(int start) const = 0;
  // index in 0..length; CharAt(length) is 0.
  virtual WCHAR CharAt(int index) const = 0;
  // A new store holding a copy of the characters.
  virtual GStringStorage* Clone() const = 0;
  virtual LONG AddRef() = 0;
  virtual LONG Release() = 0;
  virtual LONG GetRefCount() const = 0;

 protected:
  // 0: not computed yet. Edits reset it.
  mutable uint32_t cached_hash_ = 0;
};

class GString {
 public:
  // The empty string (shares the process-wide empty store).
  GString();
  GString(const GString& other);
  GString& operator=(const GString& other) { return Assign(other); }
  ~GString();

  // storage must not be null.
  static GString FromStorage(GStringStorage* storage);
  // The empty string for null.
  static GString FromStorageOrEmpty(GStringStorage* storage);
  static GString FromUtf8(const char* text);
  static GString FromUtf8Bytes(const GVector<uint8_t>& bytes);
  // The wide forms drop trailing NUL units.
  static GString FromWide(const WCHAR* text);
  static GString FromWideChars(const WCHAR* text, int count);
  // element size must be 2.
  static GString FromWideVector(const GVector<>& units);

  GString& Assign(const GString& other);

  GStringStorage* storage() const { return storage_; }
  const WCHAR* GetWideString() const { return storage_->Units(); }
  // A borrowed view of the units without the terminator.
  GVector<WCHAR> WideView() const;

  bool Equals(const GString& other) const { return storage_->Equals(other.storage_); }
  bool EqualsUtf8(const char* text) const;
  bool StartsWith(const GString& prefix) const;

  bool IsEmpty() const { return storage_->IsEmpty(); }
  int Length() const { return storage_->Length(); }
  void ToUtf8(GVector<uint8_t>* bytes) const { storage_->ToUtf8(bytes); }
  void ToUtf8WithNul(GVector<uint8_t>* bytes) const { storage_->ToUtf8WithNul(bytes); }
  int CompareIgnoreCase(const GString& other) const { return storage_->CompareIgnoreCase(other.storage_); }
  int CompareIgnoreCaseLocale(const GString& other) const {
    return storage_->CompareIgnoreCaseLocale(other.storage_);
  }
  GString ToLower() const;
  GString ToUpper() const;
  uint32_t Hash() const { return storage_->Hash(); }
  int LastIndexOf(WCHAR unit) const { return storage_->LastIndexOf(unit); }
  int IndexOf(const GString& needle, int from) const { return storage_->IndexOf(needle, from); }
  int IndexOf(const GString& needle) const { return storage_->IndexOf(needle); }
  int IndexOf(WCHAR unit, int from) const { return storage_->IndexOf(unit, from); }
  int IndexOf(WCHAR unit) const { return storage_->IndexOf(unit); }
  GString Substring(int start, int end) const;
  GString Substring(int start) const;
  WCHAR CharAt(int index) const { return storage_->CharAt(index); }

  // Gives this handle a store of its own (a clone when it is shared or the
  // empty store) and returns it for editing.
  GStringStorage* MakeUnique();
  void Append(const GString& other);
  void AppendUtf8(const char* text);
  void AppendInt(int64_t value);
  // "0x" and lower-case digits, zero-padded to min_digits.
  void AppendHex(uint64_t value, int min_digits);
  // The format is UTF-8; a line feed appends CR LF. Conversions (no widths or
  // flags): %% '%'; %S const GString*; %s UTF-8 C string (null: nothing);
  // %c int code point; %d and %ld int32; %lld and %D int64; %u uint32;
  // %U uint64; %x uint32 and %X uint64 as 0x and 8 or 16 digits; %p a
  // pointer as 0x and at least 8 digits. Anything else is fatal.
  void AppendFormat(const char* format, ...);
  void AppendFormatV(const char* format, va_list args);
  // Copies pattern, replacing "{d}" (d one ASCII digit) by values[d]; a digit
  // beyond the vector appends nothing; a line feed appends CR LF; any other
  // '{' is literal. Substituted text is not scanned again.
  void AppendSubstituted(const GString& pattern, const GVector<GString>& values);

  static GString Format(const char* format, ...);
  static GString Substitute(const GString& pattern, const GVector<GString>& values);
  // Cuts bytes 0x00..0x20 of the UTF-8 form from both ends; shares the store
  // when nothing is cut.
  GString Trim() const;
  // The pieces between occurrences of unit, empty ones included.
  GVector<GString> Split(WCHAR unit) const;
  // Every occurrence of pattern replaced, left to right, without rescanning.
  static GString ReplaceAll(const GString& text, const GString& pattern, const GString& replacement);

 private:
  explicit GString(GStringStorage* storage);

  GStringStorage* storage_;
};

// Five fraction digits, rounded half up: 1.5 -> "1.50000".
GString FormatFixedPoint(double value);

// Appends count strings, given as count const GString* arguments, to vector.
void MakeStringVector(GVector<GString>* vector, int count, ...);

// Writes a 0 byte at end and the digits of value (radix 2..36, letters in
// lower case) backwards in front of it; returns the first digit.
char* FormatIntegerDigits(uint64_t value, char* end, int radix);

// A new, unshared store holding the units (defined by the platform's store).
GStringStorage* NewGStringStorage(const WCHAR* units, int count);
