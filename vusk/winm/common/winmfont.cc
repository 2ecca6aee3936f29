// The UI's font object over a system font handle.
#include "vusk/winm/common/winmfont.h"

#include <cstring>
#include <limits>

#include "common/base/public/gstring.h"
#include "common/base/public/logging.h"

namespace {

// The face name field holds 31 characters and the terminator.
constexpr int kFaceCharacters = LF_FACESIZE - 1;

// Saturates instead of wrapping. Negating INT32_MIN in 64 bits gives 2147483648, which becomes
// INT32_MAX.
int32_t Clamped(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The description's height of a size: its negation (a size received from
// another process may be any number).
LONG HeightOf(int32_t size) { return Clamped(-int64_t{size}); }

// Compares unit by unit, so a difference in case counts as another face. The face must already be
// cut to 31 characters, or the index would leave the array. The last check rejects a mere prefix:
// "DejaVu" does not match "DejaVu Sans".
bool FaceIs(const LOGFONTW& description, const GString& face) {
  const WCHAR* units = face.GetWideString();
  for (int i = 0; i < face.Length(); ++i) {
    if (description.lfFaceName[i] != units[i]) return false;
  }
  return description.lfFaceName[face.Length()] == 0;
}

}  // namespace

FontListener::~FontListener() = default;

Font::~Font() = default;

WinmFont::WinmFont() {
  // The zeroed description stays in use if the system font cannot be described in full.
  std::memset(&description_, 0, sizeof description_);
  LOGFONTW system{};
  if (GetObjectW(GetStockObject(SYSTEM_FONT), sizeof system, &system) == sizeof system) description_ = system;
  Recreate();
}

WinmFont::WinmFont(const LOGFONTW& description) : description_(description) { Recreate(); }

WinmFont::~WinmFont() {
  if (handle_ != nullptr) DeleteObject(handle_);
}

WinmFont* WinmFont::Clone() const { return new WinmFont(description_); }

int32_t WinmFont::GetSize() const { return Clamped(-int64_t{description_.lfHeight}); }

// The product is taken in 64 bits and the division drops the fraction: size 13 gives 1560 / 100 =
// 15, plus 1 is 16.
int32_t WinmFont::GetLineHeight() const { return Clamped(int64_t{GetSize()} * 120 / 100 + 1); }

void WinmFont::SetFont(const WCHAR* face, int32_t weight, int32_t size) {
  GString name = GString::FromWide(face != nullptr ? face : u"");
  if (name.Length() > kFaceCharacters) {
    LogWarningIfEnabled("Font face %S is longer than 31 characters", &name);
    name = name.Substring(0, kFaceCharacters);
  }
  // The comparison uses the name after the cut, so repeating an overlong face does not rebuild. An
  // unchanged call also leaves the underline as it was.
  if (description_.lfHeight == HeightOf(size) && description_.lfWeight == weight && FaceIs(description_, name)) {
    return;
  }
  description_.lfHeight = HeightOf(size);
  description_.lfWidth = 0;
  description_.lfEscapement = 0;
  description_.lfOrientation = 0;
  description_.lfWeight = weight;
  description_.lfItalic = 0;
  description_.lfUnderline = 0;
  description_.lfStrikeOut = 0;
  description_.lfCharSet = DEFAULT_CHARSET;
  description_.lfOutPrecision = 0;
  description_.lfQuality = CLEARTYPE_QUALITY;
  description_.lfPitchAndFamily = 0;
  // The whole field is zeroed because the copy brings no terminator; at most 31 units are copied,
  // so a zero always follows them.
  std::memset(description_.lfFaceName, 0, sizeof description_.lfFaceName);
  std::memcpy(description_.lfFaceName, name.GetWideString(), sizeof(WCHAR) * static_cast<size_t>(name.Length()));
  Recreate();
}

void WinmFont::SetSize(int32_t size) {
  if (description_.lfHeight == HeightOf(size)) return;
  description_.lfHeight = HeightOf(size);
  Recreate();
}

void WinmFont::SetUnderline(bool on) {
  if ((description_.lfUnderline == 1) == on) return;
  description_.lfUnderline = on ? 1 : 0;
  Recreate();
}

void WinmFont::AddListener(FontListener* listener) { listeners_.Append(listener); }

void WinmFont::RemoveListener(FontListener* listener) {
  for (FontListener*& l : listeners_) {
    if (l == listener) {
      // The erase shifts the list under the loop, so the method must return at once.
      listeners_.Erase(&l, 1);
      return;
    }
  }
}

void WinmFont::Recreate() {
  // The old handle must outlive the notifications, since widgets may still be using it until they
  // apply the new one. If creation fails, handle_ is null and the listeners are told all the same.
  HFONT old = handle_;
  handle_ = CreateFontIndirectW(&description_);
  // The count is read again after each call: a listener may leave the list.
  for (int i = 0; i < listeners_.count(); ++i) listeners_[i]->OnFontChanged();
  if (old != nullptr) DeleteObject(old);
}
