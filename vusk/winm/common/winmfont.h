// WinmFont: the UI's font object. It owns one system font handle together
// with the description it was made from, and tells its listeners (the widgets
// and layouts that use it) whenever the handle is rebuilt.
#pragma once

#include <cstdint>

#include "common/base/public/gvector.h"
#include "windows.h"

// Told by a font after it rebuilt its handle, while the old handle still
// exists: the listener re-applies the new one.
class FontListener {
 public:
  virtual ~FontListener();
  virtual void OnFontChanged() = 0;
};

// The font as the toolkit uses it.
class Font {
 public:
  virtual ~Font();
  // A new font of the same description with its own handle; no listeners.
  virtual Font* Clone() const = 0;
  // The character height in pixels.
  virtual int32_t GetSize() const = 0;
  // The size times 1.2, plus 1 (12 gives 15).
  virtual int32_t GetLineHeight() const = 0;
  // Applies a description received from the home screen: the face (cut to 31
  // characters), the weight and the size. Rebuilds, clearing an underline,
  // when any of the three differs from the current description.
  virtual void SetFont(const WCHAR* face, int32_t weight, int32_t size) = 0;
  virtual void SetSize(int32_t size) = 0;
  virtual void SetUnderline(bool on) = 0;
  // Owned by the font; null when the system could not create it.
  virtual HFONT GetHandle() const = 0;
  // A listener added twice is told twice; it is not owned.
  virtual void AddListener(FontListener* listener) = 0;
  // Removes the first occurrence; nothing when absent.
  virtual void RemoveListener(FontListener* listener) = 0;
};

class WinmFont : public Font {
 public:
  // The description of the system font.
  WinmFont();
  // Deletes the handle; listeners are not told.
  ~WinmFont() override;
  WinmFont(const WinmFont&) = delete;
  WinmFont& operator=(const WinmFont&) = delete;

  WinmFont* Clone() const override;
  int32_t GetSize() const override;
  int32_t GetLineHeight() const override;
  void SetFont(const WCHAR* face, int32_t weight, int32_t size) override;
  void SetSize(int32_t size) override;
  void SetUnderline(bool on) override;
  HFONT GetHandle() const override { return handle_; }
  void AddListener(FontListener* listener) override;
  void RemoveListener(FontListener* listener) override;

 private:
  explicit WinmFont(const LOGFONTW& description);
  // A new handle from the description; the listeners are told before the
  // old handle is deleted.
  void Recreate();

  HFONT handle_ = nullptr;
  LOGFONTW description_;
  GVector<FontListener*> listeners_;
};
