// The icon manager on a device: "icon_store" byte for byte, loading, saving,
// look-ups by screen size, badges placed in the bitmap's pixels, and the
// store under every single file fault.
#include "vusk/winm/ombrixmobile/winmiconmanager.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/base/internal/fatal_test_helper.h"
#include "common/codec/winm/internal/png_fixture_test_support.h"
#include "common/persistence/public/winmfile.h"
#include "common/platform/winm/internal/resource_loader_test_support.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "testing/fault_sweep.h"
#include "wince_device.h"
#include "wince_errors.h"

namespace {

using png_fixture::Rgba;

// Reads the text up to its first zero byte, so it suits keys; icon data goes through Bytes.
GString Text(const std::string& text) { return GString::FromUtf8(text.c_str()); }

// Takes the length from the string, so zero bytes inside PNG data are kept.
GVector<uint8_t> Bytes(const std::string& bytes) {
  return GVector<uint8_t>(static_cast<int>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
}

// The length goes first as two bytes, high byte first: 300 bytes give 0x01 0x2C. The casts drop
// higher bits, so a field must stay at 65535 bytes or fewer to match the store's format.
std::string Field(const std::string& bytes) {
  return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size())} + bytes;
}

// One record of "icon_store".
std::string Record(const std::string& key, const std::string& data) { return Field(key) + Field(data); }

// A square icon of one opaque colour.
std::string Icon(int side, Rgba colour = {100, 100, 100, 255}) { return png_fixture::Solid(side, side, colour); }

// Colours as PixelOf answers them, 0x00RRGGBB. White is the background the manager decodes icons
// over, grey is Icon's default of 100 (0x64) per channel, and the other four tell the badges
// apart: red 13008, green 13009, blue 13022, yellow 13021.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x646464;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kYellow = 0xFFFF00;

// A device with the badge library as its plug-in library and the resource
// loader over it, and the data folder's files.
class IconDevice : public PluginLibraryDevice {
 public:
  explicit IconDevice(const std::string& profile = "") : PluginLibraryDevice(OMBRIX_TEST_BADGES_LIB, profile) {}

  // The host's view of the file the manager opens as plain "icon_store"; the folder here has to
  // match the name given to files below.
  std::string StorePath() const { return device().HostPath("Application Data/Ombrix Mobile/icon_store"); }
  void WriteStore(const std::string& bytes) {
    // Opening this way empties an existing file, so the bytes become the whole store. The stream
    // closes on return, which lets a manager built next read them.
    std::ofstream out(StorePath(), std::ios::binary);
    out << bytes;
  }
  // A missing file also reads as an empty string; HasStore tells the two apart.
  std::string ReadStore() const {
    std::ifstream in(StorePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool HasStore() const { return std::ifstream(StorePath()).good(); }

  // The manager keeps bare pointers to this and to alarms, so tests declare the device before the
  // manager and it is destroyed after it.
  WinmFileFactory files{GString::FromUtf8("Ombrix Mobile")};
  AlarmList alarms;
};

// The 0x00RRGGBB value of a bitmap pixel.
uint32_t PixelOf(const IconRecord& icon, int x, int y) {
  // Reads the bitmap's memory directly, which needs a bitmap with 32 bits a pixel whose bits are
  // reachable through bmBits. Rows are counted from the start of that memory.
  BITMAP b;
  REQUIRE(GetObjectW(icon.bitmap, sizeof b, &b) == static_cast<int>(sizeof b));
  REQUIRE(x < b.bmWidth);
  REQUIRE(y < std::abs(b.bmHeight));
  uint32_t value;
  // Rows are bmWidthBytes apart. The bytes lie blue, green, red, spare, which a little-endian load
  // turns into 0xXXRRGGBB; the mask below drops the spare byte.
  memcpy(&value, static_cast<const uint8_t*>(b.bmBits) + b.bmWidthBytes * y + 4 * x, sizeof value);
  return value & 0xFFFFFF;
}

// Counts the answers and keeps no request pointer, since a request deletes itself right after
// OnComplete.
class Listener : public RequestListener {
 public:
  void OnComplete(AsyncRequest*) override { ++completed; }
  void OnFailed(AsyncRequest*) override { ++failed; }
  int completed = 0;
  int failed = 0;
};

// Stores an icon and lets its request run to its end.
void Store(WinmIconManager* icons, AlarmList* alarms, const std::string& key, const std::string& bytes) {
  // The request holds a pointer to this local, so it has to finish before the function returns.
  // Start schedules the alarm and firing the due alarms completes the request, which then deletes
  // itself.
  Listener listener;
  icons->StoreIcon(Text(key), Bytes(bytes))->Start(&listener);
  alarms->FireDueAlarms();
  REQUIRE(listener.completed == 1);
}

}  // namespace

TEST_CASE("a stored icon is written as key length, key, data length, data") {
  IconDevice d;
  WinmIconManager icons(&d.files, &d.alarms);
  Listener listener;
  // Not a PNG image: decoding fails and no bitmap is kept, yet the raw bytes still wait for the
  // save and reach the file unchanged.
  const uint8_t data[] = {0xAA, 0xBB, 0xCC};
  AsyncRequest* request = icons.StoreIcon(Text("http://a/i.png"), GVector<uint8_t>(3, data));
  request->Start(&listener);
  // Start merely schedules the alarm; a listener called from within Start would be counted here.
  CHECK(listener.completed == 0);
  // Completes on the next tick of the alarms.
  d.alarms.FireDueAlarms();
  CHECK(listener.completed == 1);
  CHECK(listener.failed == 0);
  // Storing changes memory alone; the file first appears with the save.
  CHECK_FALSE(d.HasStore());
  icons.SaveIfDirty();
  // The explicit length is needed because the text holds zero bytes: 2 + 14 + 2 + 3 = 21.
  CHECK(d.ReadStore() == std::string("\x00\x0E" "http://a/i.png" "\x00\x03\xAA\xBB\xCC", 21));
  CHECK(icons.pending_count() == 0);
}

TEST_CASE("a store request cancelled before its tick tells nobody") {
  IconDevice d;
  WinmIconManager icons(&d.files, &d.alarms);
  Listener listener;
  AsyncRequest* request = icons.StoreIcon(Text("k"), Bytes(Icon(4)));
  request->Start(&listener);
  // Cancel deletes the request, whose destructor takes the alarm back, so the pointer is dead from
  // here on. The icon itself stays stored.
  request->Cancel();
  d.alarms.FireDueAlarms();
  CHECK(listener.completed + listener.failed == 0);
  CHECK(d.alarms.scheduled_count() == 0);
}

TEST_CASE("the store loads: empty, missing, cut short, and a key twice") {
  struct Case {
    const char* name;
    bool write;
    std::string store;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    int largest;
  };
  // Three bytes short, the record's data length promises more than the file holds. The reader
  // fails there and the two records before it stay.
  std::string cut = Record("c", Icon(9));
  const Case cases[] = {
      {"missing", false, "", {}, {"a"}, 0},
      {"empty", true, "", {}, {"a"}, 0},
      {"last record cut short", true, Record("a", Icon(5)) + Record("b", Icon(7)) + cut.substr(0, cut.size() - 3),
       {"a", "b"}, {"c"}, 7},
      {"cut inside a length", true, Record("a", Icon(5)) + "\x00", {"a"}, {}, 5},
      {"undecodable bytes", true, Record("a", "not a png") + Record("b", Icon(3)), {"b"}, {"a"}, 3},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    IconDevice d;
    if (c.write) d.WriteStore(c.store);
    WinmIconManager icons(&d.files, &d.alarms);
    for (const std::string& key : c.present) CHECK(icons.HasIcon(Text(key)));
    for (const std::string& key : c.absent) CHECK_FALSE(icons.HasIcon(Text(key)));
    // Only decoded icons count towards the height: the 9-pixel icon of the cut record leaves it at
    // 7, and bytes that are no PNG add nothing.
    CHECK(icons.largest_height() == c.largest);
  }
}

TEST_CASE("a key twice in the file: the later record wins") {
  IconDevice d;
  // Both records go through one map while the file is read, so the 5-pixel icon is replaced before
  // decoding starts.
  d.WriteStore(Record("k", Icon(5)) + Record("k", Icon(11)));
  WinmIconManager icons(&d.files, &d.alarms);
  const IconRecord* icon = icons.GetIcon(Text("k"));
  REQUIRE(icon != nullptr);
  CHECK(icon->height == 11);
  CHECK(icon->width == 11);
}

TEST_CASE("a key stored twice before a save is written once with the newer bytes") {
  IconDevice d;
  WinmIconManager icons(&d.files, &d.alarms);
  Store(&icons, &d.alarms, "k", Icon(5));
  Store(&icons, &d.alarms, "k", Icon(6));
  // The second store replaces the waiting entry of the same key instead of adding one.
  CHECK(icons.pending_count() == 1);
  CHECK(icons.Save());
  // With a single record the file can be compared whole. Tests with several compare sizes and
  // search for each record, since the map's order is not promised.
  CHECK(d.ReadStore() == Record("k", Icon(6)));
}

TEST_CASE("a save after a smaller replacement leaves no trailing bytes, and keeps the other records") {
  IconDevice d;
  d.WriteStore(Record("big", Icon(40, {1, 2, 3, 4})) + Record("other", Icon(3)));
  WinmIconManager icons(&d.files, &d.alarms);
  // These bytes do not decode, but the save copies them as they are: the record shrinks to 2 + 3 +
  // 2 + 4 = 11 bytes.
  Store(&icons, &d.alarms, "big", "tiny");
  CHECK(icons.Save());
  WinmIconManager reopened(&d.files, &d.alarms);
  CHECK(reopened.HasIcon(Text("other")));
  std::string store = d.ReadStore();
  // The exact size together with both records being found leaves no room for bytes of the older,
  // longer store.
  CHECK(store.size() == Record("big", "tiny").size() + Record("other", Icon(3)).size());
  CHECK(store.find(Record("big", "tiny")) != std::string::npos);
  CHECK(store.find(Record("other", Icon(3))) != std::string::npos);
}

TEST_CASE("an icon over 65535 bytes stays in memory but its whole record is left out of the store") {
  IconDevice d;
  png_fixture::Picture picture = png_fixture::FromRgba(2, 2, std::vector<Rgba>(4, {5, 6, 7, 255}));
  // A valid 2 x 2 image made too long by a 70000-byte chunk. The lower-case first letter of its
  // type marks it as ancillary, so a decoder may skip it and the icon still decodes.
  std::string huge = png_fixture::Prologue(picture) + png_fixture::Chunk("IDAT", png_fixture::ImageData(picture)) +
                     png_fixture::Chunk("zzPd", std::string(70000, 'x')) + png_fixture::Chunk("IEND", "");
  WinmIconManager icons(&d.files, &d.alarms);
  Store(&icons, &d.alarms, "huge", huge);
  Store(&icons, &d.alarms, "small", Icon(3));
  CHECK(icons.HasIcon(Text("huge")));
  // Leaving out the oversized record does not count as a failure, and the small icon is still
  // written.
  CHECK(icons.Save());
  CHECK(d.ReadStore() == Record("small", Icon(3)));
  CHECK(icons.GetIcon(Text("huge")) != nullptr);
}

TEST_CASE("GetIcon looks for the \"48\" variant on a large screen only") {
  struct Case {
    const char* profile;
    bool with_large_variant;
    int expected_height;  // 0: none
  };
  // The second case shows the fallback: "a48.png" is missing, so "a.png" answers. In the third the
  // variant exists, but a 240-pixel side makes the screen small and it is not looked for.
  const Case cases[] = {
      {"screen.width = 480\nscreen.height = 640\n", true, 48},
      {"screen.width = 480\nscreen.height = 640\n", false, 22},
      {"screen.width = 240\nscreen.height = 400\n", true, 22},
      {"screen.width = 240\nscreen.height = 320\n", false, 22},
  };
  for (const Case& c : cases) {
    CAPTURE(c.profile);
    CAPTURE(c.with_large_variant);
    IconDevice d(c.profile);
    std::string store = Record("http://x/a.png", Icon(22));
    if (c.with_large_variant) store += Record("http://x/a48.png", Icon(48));
    d.WriteStore(store);
    WinmIconManager icons(&d.files, &d.alarms);
    const IconRecord* icon = icons.GetIcon(Text("http://x/a{{resolution}}.png"));
    REQUIRE(icon != nullptr);
    CHECK(icon->height == c.expected_height);
    // On a large screen this misses twice, with "48" and with nothing in its place, before null is
    // answered.
    CHECK(icons.GetIcon(Text("http://x/b{{resolution}}.png")) == nullptr);
  }
}

TEST_CASE("a large screen has both sides over 240 pixels") {
  struct Case {
    int width;
    int height;
    bool large;
  };
  // The shorter side decides and has to exceed 240: 240 x 400 is small, while 241 x 241 is just
  // large.
  const Case cases[] = {{240, 320, false}, {320, 240, false}, {240, 400, false}, {241, 241, true}, {480, 640, true}, {640, 480, true}};
  for (const Case& c : cases) {
    CAPTURE(c.width);
    CAPTURE(c.height);
    IconDevice d("screen.width = " + std::to_string(c.width) + "\nscreen.height = " + std::to_string(c.height) + "\n");
    WinmIconManager icons(&d.files, &d.alarms);
    CHECK(icons.IsLargeScreen() == c.large);
  }
}

TEST_CASE("a 22-pixel icon gets the small badges at its corners, reaching a quarter of their size past them") {
  IconDevice d;
  d.WriteStore(Record("i", Icon(22)));
  WinmIconManager icons(&d.files, &d.alarms);
  const IconRecord* both = icons.GetBadgedIcon(Text("i"), true, true);
  REQUIRE(both != nullptr);
  // 13008 (16 x 16) from (10, -4) at the top-right; then, with the icon at
  // (0, 4), 13009 (18 x 8) from (-4, 20) at the bottom-left: the icon ends
  // at (4, 4) in a 30 x 28 bitmap.
  CHECK(both->width == 30);
  CHECK(both->height == 28);
  CHECK(PixelOf(*both, 4, 4) == kGrey);
  CHECK(PixelOf(*both, 25, 25) == kGrey);
  // Drawing the second badge moved everything 4 pixels right, so the red square runs from (14, 0)
  // to (29, 15). The point just left of it, above the icon, shows the background.
  CHECK(PixelOf(*both, 14, 0) == kRed);
  CHECK(PixelOf(*both, 29, 15) == kRed);
  CHECK(PixelOf(*both, 13, 0) == kWhite);
  CHECK(PixelOf(*both, 0, 20) == kGreen);
  CHECK(PixelOf(*both, 17, 27) == kGreen);
  CHECK(PixelOf(*both, 3, 19) == kWhite);
  CHECK(PixelOf(*both, 29, 27) == kWhite);

  const IconRecord* first = icons.GetBadgedIcon(Text("i"), true, false);
  REQUIRE(first != nullptr);
  CHECK(first != both);
  // With this badge alone the image grows by 4 pixels at the right and 4 at the top; the icon's
  // bottom-left pixel is then (0, 25).
  CHECK(first->width == 26);
  CHECK(first->height == 26);
  CHECK(PixelOf(*first, 25, 0) == kRed);
  CHECK(PixelOf(*first, 0, 25) == kGrey);
  const IconRecord* second = icons.GetBadgedIcon(Text("i"), false, true);
  REQUIRE(second != nullptr);
  // An 18 x 8 badge reaches 18 / 4 = 4 pixels past the left and 8 / 4 = 2 past the bottom: 22 + 4
  // = 26 by 22 + 2 = 24.
  CHECK(second->width == 26);
  CHECK(second->height == 24);
  CHECK(PixelOf(*second, 0, 23) == kGreen);
  // Each pair keeps its own variant.
  CHECK(icons.GetBadgedIcon(Text("i"), true, true) == both);
  CHECK(icons.GetBadgedIcon(Text("i"), true, false) == first);
}

TEST_CASE("a 48-pixel icon gets the large badges") {
  IconDevice d;
  // At 25 pixels or more the large badges are chosen.
  d.WriteStore(Record("i", Icon(48)));
  WinmIconManager icons(&d.files, &d.alarms);
  const IconRecord* both = icons.GetBadgedIcon(Text("i"), true, true);
  REQUIRE(both != nullptr);
  // 13022 (18 x 18) from (34, -4); 13021 (31 x 12) from (-7, 43): the icon at
  // (7, 4) in 59 x 55.
  CHECK(both->width == 59);
  CHECK(both->height == 55);
  // The yellow badge reaches 31 / 4 = 7 pixels past the left, rounded down, so the blue one moves
  // from column 34 to 41 and ends at 58.
  CHECK(PixelOf(*both, 58, 0) == kBlue);
  CHECK(PixelOf(*both, 41, 17) == kBlue);
  CHECK(PixelOf(*both, 0, 54) == kYellow);
  CHECK(PixelOf(*both, 30, 43) == kYellow);
  CHECK(PixelOf(*both, 7, 4) == kGrey);
  CHECK(PixelOf(*both, 54, 51) == kGrey);
  CHECK(PixelOf(*both, 58, 54) == kWhite);
}

TEST_CASE("a badged icon is found for an icon stored but not saved yet, and for none nothing") {
  IconDevice d;
  WinmIconManager icons(&d.files, &d.alarms);
  Store(&icons, &d.alarms, "fresh", Icon(22));
  // There is no store file yet, so the bytes to decode again with the badge come from the icons
  // waiting to be saved.
  const IconRecord* badged = icons.GetBadgedIcon(Text("fresh"), true, false);
  REQUIRE(badged != nullptr);
  CHECK(badged->width == 26);
  CHECK(icons.GetBadgedIcon(Text("unknown"), true, true) == nullptr);
}

TEST_CASE("LoadResourceIcon decodes a badge resource, and nothing for an id without one") {
  IconDevice d;
  // A static call that needs no manager, but it does need the device above, which sets up the
  // resource loader.
  IconRecord* icon = WinmIconManager::LoadResourceIcon(kSmallFirstBadge, RGB(0, 0, 0));
  REQUIRE(icon != nullptr);
  CHECK(icon->key.IsEmpty());
  CHECK(icon->width == 16);
  CHECK(icon->height == 16);
  CHECK(PixelOf(*icon, 15, 15) == kRed);
  // The caller owns the record; no map holds it.
  delete icon;
  CHECK(WinmIconManager::LoadResourceIcon(13999, RGB(0, 0, 0)) == nullptr);
}

namespace {

// The icons differ in height (3, 5, 6 and 7), so a height alone tells which version of which icon
// was loaded.
const std::string kKept = Record("kept", Icon(3));
const std::string kOld = Record("changed", Icon(5));

// Replaces one icon and adds another, then saves; answers what Save said.
bool ChangeAndSave(IconDevice* d, WinmIconManager* icons) {
  // Both stores stay in memory, so the file calls of this function all come from Save.
  Store(icons, &d->alarms, "changed", Icon(6));
  Store(icons, &d->alarms, "added", Icon(7));
  return icons->Save();
}

// The store holds the kept record, the changed one and the added one.
void CheckSaved(const std::string& store) {
  std::string changed = Record("changed", Icon(6));
  std::string added = Record("added", Icon(7));
  CHECK(store.size() == kKept.size() + changed.size() + added.size());
  CHECK(store.find(kKept) != std::string::npos);
  CHECK(store.find(changed) != std::string::npos);
  CHECK(store.find(added) != std::string::npos);
}

// The height of key's icon in a manager that reads the store afresh; 0
// when it has none.
int HeightAfterReopen(IconDevice* d, const char* key) {
  WinmIconManager reopened(&d->files, &d->alarms);
  const IconRecord* icon = reopened.GetIcon(Text(key));
  // Zero cannot be mistaken for an icon here, as the icons used are at least 3 pixels high.
  return icon == nullptr ? 0 : icon->height;
}

}  // namespace

TEST_CASE("each file call of a save failing in turn loses nothing but the icons being saved, and a retry saves them") {
  IconDevice d;
  std::unique_ptr<WinmIconManager> icons;
  bool saved = false;
  FaultSweep sweep;
  sweep.prepare = [&] {
    // A file left beside the store by the previous run would change what this run starts from.
    std::filesystem::remove(d.StorePath() + ".new");
    d.WriteStore(kKept + kOld);
    // Built after the store is written, because the constructor loads it, and before the scenario,
    // so that loading is not part of the save under test.
    icons.reset(new WinmIconManager(&d.files, &d.alarms));
  };
  sweep.scenario = [&] { saved = ChangeAndSave(&d, icons.get()); };
  sweep.check = [&] {
    if (!saved) {
      // The old store stays whole, and the icons wait for the next save.
      CHECK(d.ReadStore() == kKept + kOld);
      // The waiting icons are dropped only once the new file has been moved over the store, so a
      // failure at an earlier step keeps both.
      CHECK(icons->pending_count() == 2);
      // The retry reads the old store again and merges the two waiting icons into it, so both
      // outcomes meet the same checks below.
      CHECK(icons->Save());
    }
    CheckSaved(d.ReadStore());
    CHECK(icons->pending_count() == 0);
    CHECK(HeightAfterReopen(&d, "kept") == 3);
    CHECK(HeightAfterReopen(&d, "changed") == 6);
    CHECK(HeightAfterReopen(&d, "added") == 7);
  };
  // Opening, reading, writing and moving at the least.
  CHECK(RunFaultSweep(sweep) >= 6);
}

TEST_CASE("a save that cannot read the store it would replace writes nothing") {
  IconDevice d;
  d.WriteStore(kKept + kOld);
  WinmIconManager icons(&d.files, &d.alarms);
  // Armed after the constructor, whose own load reads the file too. The fault therefore meets the
  // read at the start of Save, which gives up before it opens the new file.
  WinceFaultArm("ReadFile", 1, ERROR_READ_FAULT, false);
  CHECK_FALSE(ChangeAndSave(&d, &icons));
  CHECK(d.ReadStore() == kKept + kOld);
  CHECK(icons.pending_count() == 2);
}

TEST_CASE("the store's unsupported operations and a load over waiting icons are fatal") {
  // A plain function pointer is enough, since the lambdas below capture nothing.
  typedef void (*Operation)(WinmIconManager* icons, AlarmList* alarms);
  const Operation operations[] = {
      [](WinmIconManager* icons, AlarmList*) { icons->FirstUnsupported(); },
      [](WinmIconManager* icons, AlarmList*) { icons->SecondUnsupported(); },
      [](WinmIconManager* icons, AlarmList*) { icons->ThirdUnsupported(); },
      [](WinmIconManager* icons, AlarmList* alarms) {
        // Leaves one icon waiting, which is what Load's assertion refuses.
        Store(icons, alarms, "k", Icon(3));
        icons->Load();
      },
  };
  for (Operation operation : operations) {
    // The files, alarms and manager are built inside the callback, so each operation starts with a
    // manager of its own.
    ExpectFatal([operation] {
      WinmFileFactory files(GString::FromUtf8("Ombrix Mobile"));
      AlarmList alarms;
      WinmIconManager icons(&files, &alarms);
      operation(&icons, &alarms);
    });
  }
}
