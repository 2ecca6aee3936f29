// The UI's font object: its description, rebuilds and listeners, over the
// device's fonts.
#include "vusk/winm/common/winmfont.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/test_device.h"
#include "wince_device.h"

namespace {

// Exercises the font object by looking at its handles through the system as well as through its
// own getters. The helpers read a handle's description back, or ask whether the handle still
// exists, and the recording listener notes the state of both handles at the moment it is told.
// Cases compare handles before and after a call to see whether a rebuild took place. Each case
// creates its TestDevice before the font, because the font asks the system for its description and
// handle on construction.
LOGFONTW DescriptionOf(HFONT font) {
  LOGFONTW description{};
  REQUIRE(GetObjectW(font, sizeof description, &description) == sizeof description);
  return description;
}

std::u16string FaceOf(HFONT font) { return DescriptionOf(font).lfFaceName; }

// With a null buffer GetObjectW returns the size it would need, so a positive answer means the
// handle still exists.
bool Alive(HFONT font) { return font != nullptr && GetObjectW(font, 0, nullptr) > 0; }

// Records each notification: who was told, whether the handle it was told
// about replaced the one before, and whether that one still existed.
struct Notice {
  int listener;
  bool new_handle;
  bool old_handle_alive;
};

class RecordingListener : public FontListener {
 public:
  // The old handle is passed by address, so a test can update its variable between rebuilds and
  // the listener compares against the new value.
  RecordingListener(int id, const Font* font, HFONT* old_handle, std::vector<Notice>* notices)
      : id_(id), font_(font), old_handle_(old_handle), notices_(notices) {}
  void OnFontChanged() override {
    // Both handles are examined inside the callback, because the old one is deleted as soon as the
    // listeners have been told.
    notices_->push_back(Notice{id_, font_->GetHandle() != *old_handle_, Alive(*old_handle_)});
  }

 private:
  int id_;
  const Font* font_;
  HFONT* old_handle_;
  std::vector<Notice>* notices_;
};

}  // namespace

TEST_CASE("a new font has the system font's description and its own handle") {
  TestDevice device;
  WinmFont font;
  REQUIRE(font.GetHandle() != nullptr);
  // The stock font only lends its description; the font must own a handle that it may delete.
  CHECK(font.GetHandle() != reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  CHECK(font.GetSize() == 12);
  CHECK(font.GetLineHeight() == 15);
  LOGFONTW description = DescriptionOf(font.GetHandle());
  CHECK(description.lfHeight == -12);
  CHECK(description.lfWeight == FW_NORMAL);
  CHECK(FaceOf(font.GetHandle()) == u"DejaVu Sans");
}

TEST_CASE("GetLineHeight is the size times 1.2, plus 1") {
  TestDevice device;
  WinmFont font;
  // The fraction is dropped before the 1 is added: 26 gives 3120 / 100 = 31, then 32; 1 gives 120
  // / 100 = 1, then 2; 0 still gives 1.
  const int cases[][2] = {{12, 15}, {13, 16}, {20, 25}, {26, 32}, {1, 2}, {0, 1}};
  for (const auto& c : cases) {
    CAPTURE(c[0]);
    font.SetSize(c[0]);
    CHECK(font.GetSize() == c[0]);
    CHECK(font.GetLineHeight() == c[1]);
    CHECK(DescriptionOf(font.GetHandle()).lfHeight == -c[0]);
  }
}

TEST_CASE("SetFont keeps a face of 31 characters whole and cuts a longer one to 31") {
  TestDevice device;
  WinmFont font;
  std::u16string face31(31, u'f');
  font.SetFont(face31.c_str(), FW_NORMAL, 12);
  CHECK(FaceOf(font.GetHandle()) == face31);
  // 12 characters and 28 more make 40, so the cut keeps the name and the first 19 of the filler.
  std::u16string face40 = u"DejaVu Serif" + std::u16string(28, u'x');
  font.SetFont(face40.c_str(), FW_NORMAL, 12);
  CHECK(FaceOf(font.GetHandle()) == face40.substr(0, 31));
  // The cut face is the current one: the same long face again changes nothing.
  HFONT handle = font.GetHandle();
  font.SetFont(face40.c_str(), FW_NORMAL, 12);
  CHECK(font.GetHandle() == handle);
}

TEST_CASE("SetSize to the current size creates no font and tells no listener") {
  TestDevice device;
  WinmFont font;
  HFONT old = font.GetHandle();
  std::vector<Notice> notices;
  RecordingListener listener(1, &font, &old, &notices);
  font.AddListener(&listener);
  // Counted after the constructor has made its own font, so the three calls below must add
  // nothing.
  int created = WinceFaultCount("CreateFontIndirectW");
  font.SetSize(12);
  // The system font's description has no underline, so switching it off is no change either.
  font.SetUnderline(false);
  font.SetFont(u"DejaVu Sans", FW_NORMAL, 12);
  CHECK(WinceFaultCount("CreateFontIndirectW") == created);
  CHECK(font.GetHandle() == old);
  CHECK(notices.empty());
  font.RemoveListener(&listener);
}

TEST_CASE("a rebuild tells every listener in order, before the old handle is deleted") {
  TestDevice device;
  WinmFont font;
  HFONT old = font.GetHandle();
  std::vector<Notice> notices;
  RecordingListener first(1, &font, &old, &notices);
  RecordingListener second(2, &font, &old, &notices);
  font.AddListener(&first);
  font.AddListener(&second);
  // The first listener is added twice on purpose, which gives the notification order 1, 2, 1.
  font.AddListener(&first);
  font.SetSize(20);
  REQUIRE(notices.size() == 3);
  const int order[] = {1, 2, 1};
  for (size_t i = 0; i < notices.size(); ++i) {
    CAPTURE(i);
    CHECK(notices[i].listener == order[i]);
    CHECK(notices[i].new_handle);
    CHECK(notices[i].old_handle_alive);
  }
  // The old handle was alive in each notice and is gone once SetSize has returned.
  CHECK_FALSE(Alive(old));
  CHECK(Alive(font.GetHandle()));

  // Removing takes the first occurrence only; an absent listener is ignored.
  font.RemoveListener(&first);
  font.RemoveListener(&first);
  // The first two removals take both entries of this listener; the third finds none and must leave
  // the second listener in place.
  font.RemoveListener(&first);
  notices.clear();
  // The variable must follow the current handle, or the next notice would compare against one that
  // is already deleted.
  old = font.GetHandle();
  font.SetUnderline(true);
  REQUIRE(notices.size() == 1);
  CHECK(notices[0].listener == 2);
  CHECK(DescriptionOf(font.GetHandle()).lfUnderline == 1);
  font.RemoveListener(&second);
}

TEST_CASE("SetFont rebuilds when the size, the weight or the face differs") {
  TestDevice device;
  WinmFont font;
  struct Step {
    const char16_t* face;
    int32_t weight;
    int32_t size;
    bool rebuilds;
  };
  // The steps build on each other: each is compared with the description left by the one before.
  // The last row differs from its predecessor in case alone and still rebuilds.
  const Step steps[] = {
      {u"DejaVu Sans", FW_NORMAL, 12, false}, {u"DejaVu Sans", FW_NORMAL, 14, true},
      {u"DejaVu Sans", FW_BOLD, 14, true},    {u"DejaVu Serif", FW_BOLD, 14, true},
      {u"DejaVu Serif", FW_BOLD, 14, false},  {u"dejavu serif", FW_BOLD, 14, true},
  };
  for (const Step& step : steps) {
    CAPTURE(std::u16string(step.face).size());
    CAPTURE(step.weight);
    CAPTURE(step.size);
    HFONT before = font.GetHandle();
    font.SetFont(step.face, step.weight, step.size);
    CHECK((font.GetHandle() != before) == step.rebuilds);
    LOGFONTW description = DescriptionOf(font.GetHandle());
    CHECK(description.lfHeight == -step.size);
    CHECK(description.lfWeight == step.weight);
    CHECK(std::u16string(description.lfFaceName) == step.face);
    CHECK(font.GetSize() == step.size);
  }
}

TEST_CASE("SetFont with a new size applies it and clears an underline") {
  TestDevice device;
  WinmFont font;
  font.SetUnderline(true);
  REQUIRE(DescriptionOf(font.GetHandle()).lfUnderline == 1);
  // The same description keeps the underline.
  font.SetFont(u"DejaVu Sans", FW_NORMAL, 12);
  CHECK(DescriptionOf(font.GetHandle()).lfUnderline == 1);
  // The new size alone makes the description differ, and the rebuild then resets the remaining
  // style fields, the underline among them.
  font.SetFont(u"DejaVu Sans", FW_NORMAL, 16);
  LOGFONTW description = DescriptionOf(font.GetHandle());
  CHECK(description.lfHeight == -16);
  CHECK(description.lfUnderline == 0);
  CHECK(description.lfItalic == 0);
  CHECK(description.lfCharSet == DEFAULT_CHARSET);
  CHECK(description.lfQuality == CLEARTYPE_QUALITY);
  CHECK(font.GetSize() == 16);
  // 16 * 120 / 100 is 19, plus 1 makes 20.
  CHECK(font.GetLineHeight() == 20);
}

TEST_CASE("Clone copies the description into a font with its own handle and no listeners") {
  TestDevice device;
  WinmFont font;
  font.SetFont(u"DejaVu Serif", FW_BOLD, 18);
  HFONT old = font.GetHandle();
  std::vector<Notice> notices;
  RecordingListener listener(1, &font, &old, &notices);
  font.AddListener(&listener);
  // The clone belongs to the caller, here through the unique_ptr.
  std::unique_ptr<WinmFont> copy(font.Clone());
  REQUIRE(copy->GetHandle() != nullptr);
  CHECK(copy->GetHandle() != font.GetHandle());
  CHECK(FaceOf(copy->GetHandle()) == u"DejaVu Serif");
  CHECK(copy->GetSize() == 18);
  // This rebuilds the copy. Had the listener list been cloned too, the recorder would now hold a
  // notice.
  copy->SetSize(10);
  CHECK(notices.empty());
  CHECK(font.GetSize() == 18);
  HFONT copy_handle = copy->GetHandle();
  // Destroying the copy deletes its own handle.
  copy.reset();
  CHECK_FALSE(Alive(copy_handle));
  font.RemoveListener(&listener);
}

TEST_CASE("a font the system cannot create leaves a null handle") {
  TestDevice device;
  WinmFont font;
  WinceFaultArm("CreateFontIndirectW", 1, ERROR_NOT_ENOUGH_MEMORY, false);
  font.SetSize(30);
  CHECK(font.GetHandle() == nullptr);
  // The description changes before the handle is made, so the size is kept even though creation
  // failed.
  CHECK(font.GetSize() == 30);
  // A different size triggers another creation, which recovers from the null handle.
  font.SetSize(12);
  CHECK(Alive(font.GetHandle()));
}

TEST_CASE("sizes from another process never overflow") {
  TestDevice device;
  WinmFont font;
  font.SetFont(u"DejaVu Sans", FW_NORMAL, INT32_MIN);
  // The height is the clamped negation, INT32_MAX, and negating that again gives -INT32_MAX, one
  // off the size passed in.
  CHECK(font.GetSize() == -INT32_MAX);
  font.SetSize(INT32_MAX);
  CHECK(font.GetSize() == INT32_MAX);
  // The 64-bit product is far above the range, so the line height is clamped as well.
  CHECK(font.GetLineHeight() == INT32_MAX);
}
