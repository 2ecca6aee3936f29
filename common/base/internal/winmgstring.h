// The platform's string store: UTF-16 units in a GVector, always ending in
// exactly one NUL unit, with an interlocked reference count.
#pragma once

#include "common/base/public/gstring.h"

class WinmGStringStorage : public GStringStorage {
 public:
  // A copy of count units (null with 0 for the empty text); trailing NUL
  // units are dropped.
  WinmGStringStorage(const WCHAR* units, int count);

  void AppendCrlf() override;
  void Append(const GString& other) override;
  void AppendUtf8(const char* bytes, int length) override;
  void AppendCodePoint(uint32_t code) override;
  void ReplaceCodePoint(WCHAR unit, uint32_t code) override;
  void Erase(int start, int end) override;
  void Insert(int position, const GString& other) override;
  ~WinmGStringStorage() override;

  bool IsEmpty() const override;
  int Length() const override;
  const WCHAR* Units() const override;
  void ToUtf8(GVector<uint8_t>* bytes) const override;
  bool Equals(const GStringStorage* other) const override;
  int CompareIgnoreCase(const GStringStorage* other) const override;
  int CompareIgnoreCaseLocale(const GStringStorage* other) const override;
  GString ToLower() const override;
  GString ToUpper() const override;
  GString Substring(int start, int end) const override;
  GString Substring(int start) const override;
  WCHAR CharAt(int index) const override;
  GStringStorage* Clone() const override;
  LONG AddRef() override;
  LONG Release() override;
  LONG GetRefCount() const override;

  void ReplaceChar(WCHAR unit, WCHAR replacement);

 private:
  // Scope of every edit: strips the terminator (and any trailing NUL units)
  // on entry; on exit strips trailing NUL units again, appends exactly one
  // NUL and drops the cached hash, which the edit made stale.
  class NulTerminatorGuard {
   public:
    explicit NulTerminatorGuard(WinmGStringStorage* storage);
    ~NulTerminatorGuard();

   private:
    WinmGStringStorage* storage_;
  };

  void StripTrailingNuls();
  // Capacity for added more units and the terminator.
  void ReserveFor(int added);
  // units must not point into this store.
  void InsertUnits(int position, const WCHAR* units, int count);
  void InsertText(int position, const GString& other);
  GString Mapped(WCHAR* (*map)(WCHAR*)) const;

  GVector<WCHAR> chars_;
  LONG volatile ref_count_ = 0;
};
