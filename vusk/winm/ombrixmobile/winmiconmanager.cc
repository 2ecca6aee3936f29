// The icon manager: the icon store on file, decoded icons and badged ones.
#include "vusk/winm/ombrixmobile/winmiconmanager.h"

#include <algorithm>

#include "common/base/public/datastream.h"
#include "common/base/public/logging.h"
#include "common/base/public/scopedptr.h"
#include "common/codec/winm/public/nativewinmimageconverter.h"
#include "common/platform/winm/public/winmresourceloader.h"

IconSource::~IconSource() = default;

namespace {

constexpr int kInitialIcons = 30;
constexpr COLORREF kIconBackground = 0xFFFFFF;
// Screens with a side of this many pixels or fewer are small.
constexpr int kSmallScreenSide = 240;
// The part of a badge's width and height that lies outside the icon's corner.
constexpr int kBadgeOverhangDivisor = 4;

// The answer of StoreIcon: completes on the first alarm tick after its start.
class IconStoredRequest : public AsyncRequest, private AlarmCallback {
 public:
  explicit IconStoredRequest(Alarm* alarm) : alarm_(alarm) {}
  ~IconStoredRequest() override {
    if (alarm_ != nullptr) alarm_->Cancel();
  }
  void Start(RequestListener* listener) override {
    listener_ = listener;
    alarm_->Schedule(this);
  }
  void Cancel() override { delete this; }

 private:
  void OnAlarm(Alarm*) override {
    // The list takes the alarm back once this returns.
    alarm_ = nullptr;
    listener_->OnComplete(this);
    delete this;
  }

  Alarm* alarm_;
  RequestListener* listener_ = nullptr;
};

GString ExpandResolutionTemplate(const GString& address, bool large_screen) {
  return GString::ReplaceAll(address, GString::FromUtf8("{{resolution}}"), large_screen ? GString::FromUtf8("48") : GString());
}

// Badged variants are kept apart by the badges asked for.
GString BadgedKey(const GString& key, bool first_badge, bool second_badge) {
  GString badged = GString::FromUtf8(first_badge ? "1" : "0");
  badged.AppendUtf8(second_badge ? "1" : "0");
  badged.Append(key);
  return badged;
}

// Puts entry in place of the map's entry of the same key.
template <typename Entry>
void Replace(OwningHashMap<Entry, GStringKeys<Entry>>* map, Entry* entry) {
  if (map->map().Find(entry->key) != nullptr) delete map->map().Erase(entry->key);
  map->map().Insert(entry);
}

// Where the icon lies inside an image that badges have grown.
struct IconPlace {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};

enum class Corner { kTopRight, kBottomLeft };

// The badge covers the corner with a quarter of its width and height
// reaching past it.
RECT BadgeRect(const IconPlace& icon, Corner corner, int32_t width, int32_t height) {
  int32_t out_x = width / kBadgeOverhangDivisor;
  int32_t out_y = height / kBadgeOverhangDivisor;
  RECT rect;
  if (corner == Corner::kTopRight) {
    rect.left = icon.left + icon.width - (width - out_x);
    rect.top = icon.top - out_y;
  } else {
    rect.left = icon.left - out_x;
    rect.top = icon.top + icon.height - (height - out_y);
  }
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

// Decodes the PNG resource "RES_IMG" id; false when there is none or it is
// not a PNG image.
bool DecodeResource(UINT id, RawImage* image) {
  WinmResourceLoader* loader = GetResourceLoader();
  if (loader == nullptr) return false;
  GVector<uint8_t> data = loader->LoadImageData(id);
  DecodePng(data.data(), data.count(), image);
  return image->pixels != nullptr;
}

void DrawBadge(UINT id, Corner corner, IconPlace* icon, RawImage* image) {
  RawImage badge;
  // Badges are drawn with their alpha; one without cannot be.
  if (!DecodeResource(id, &badge) || !badge.has_alpha) {
    LogError("Failed to decompress the image");
    return;
  }
  RECT rect = BadgeRect(*icon, corner, badge.width, badge.height);
  RawImage out;
  DrawImageOver(badge, *image, rect, &out);
  icon->left += std::max<int32_t>(0, -rect.left);
  icon->top += std::max<int32_t>(0, -rect.top);
  image->Swap(&out);
}

// A record of image over background; null when the system gives no bitmap.
IconRecord* NewRecord(const GString& key, RawImage* image, COLORREF background) {
  int32_t width = image->width;
  int32_t height = image->height;
  HBITMAP bitmap = ImageToBitmap(image, background);
  if (bitmap == nullptr) return nullptr;
  IconRecord* record = new IconRecord;
  record->key = key;
  record->bitmap = bitmap;
  record->width = width;
  record->height = height;
  return record;
}

}  // namespace

WinmIconManager::WinmIconManager(FileFactory* files, AlarmList* alarms)
    : icons_(kInitialIcons), badged_icons_(kInitialIcons), pending_(kInitialIcons), files_(files), alarms_(alarms) {
  Load();
}

WinmIconManager::~WinmIconManager() = default;

void WinmIconManager::Load() {
  KDASSERT(pending_.map().count() == 0, "icons are waiting to be saved");
  RawIconMap stored(kInitialIcons);
  ReadStore(&stored);
  ScopedPtr<RawIconIterator> it(stored.map().Begin());
  while (RawIcon* icon = it->Next()) AddIcon(icon->key, icon->bytes);
}

bool WinmIconManager::ReadStore(RawIconMap* map) {
  GString name = GString::FromUtf8(kIconStoreFile);
  // A store that cannot be opened is missing only when the folder agrees.
  ScopedPtr<File> file(files_->Open(name, false));
  if (file.IsEmpty()) {
    if (!files_->Exists(name)) return true;
    LogError("Couldn't open icon file %s", kIconStoreFile);
    return false;
  }
  uint64_t length = file->GetLength();
  GVector<uint8_t> bytes;
  if (file->GetLastError() != kFileErrorNone || length > static_cast<uint64_t>(INT32_MAX) ||
      !file->Read(&bytes, static_cast<int>(length), false)) {
    LogError("Couldn't open icon file %s", kIconStoreFile);
    return false;
  }
  DataReader reader(&bytes);
  while (reader.position() < reader.size()) {
    GString key = reader.ReadUtf();
    int high = reader.ReadByte();
    int low = reader.ReadByte();
    GVector<uint8_t> data = reader.ReadBytes(high << 8 | low);
    // A record cut short ends the store; the ones before it stay.
    if (reader.failed()) break;
    RawIcon* icon = new RawIcon{key, GVector<uint8_t>(data.count(), data.data())};
    Replace(map, icon);
  }
  return true;
}

void WinmIconManager::AddIcon(const GString& key, const GVector<uint8_t>& bytes) {
  IconRecord* record = Decode(key, bytes, false, false);
  if (record == nullptr) return;
  largest_height_ = std::max(largest_height_, record->height);
  Replace(&icons_, record);
}

IconRecord* WinmIconManager::Decode(const GString& key, const GVector<uint8_t>& bytes, bool first_badge,
                                    bool second_badge) {
  RawImage image;
  DecodePng(bytes.data(), bytes.count(), &image);
  if (image.pixels == nullptr) {
    LogError("Failed to decompress the image");
    return nullptr;
  }
  bool small = image.height < kSmallIconLimit;
  IconPlace icon{0, 0, image.width, image.height};
  if (first_badge) DrawBadge(small ? kSmallFirstBadge : kLargeFirstBadge, Corner::kTopRight, &icon, &image);
  if (second_badge) DrawBadge(small ? kSmallSecondBadge : kLargeSecondBadge, Corner::kBottomLeft, &icon, &image);
  return NewRecord(key, &image, kIconBackground);
}

bool WinmIconManager::HasIcon(const GString& key) { return icons_.map().Find(key) != nullptr; }

AsyncRequest* WinmIconManager::StoreIcon(const GString& key, const GVector<uint8_t>& bytes) {
  AddIcon(key, bytes);
  // A copy: the caller's bytes may be a view of memory it lets go.
  Replace(&pending_, new RawIcon{key, GVector<uint8_t>(bytes.count(), bytes.data())});
  return new IconStoredRequest(alarms_->NewAlarm(0));
}

void WinmIconManager::FirstUnsupported() { KDASSERT(false, "not supported"); }

void WinmIconManager::SecondUnsupported() { KDASSERT(false, "not supported"); }

void WinmIconManager::ThirdUnsupported() { KDASSERT(false, "not supported"); }

void WinmIconManager::SaveIfDirty() {
  if (pending_.map().count() > 0) Save();
}

bool WinmIconManager::Save() {
  // What the store holds now is written again: an unreadable store is left
  // alone rather than replaced by the waiting icons alone.
  RawIconMap all(kInitialIcons);
  if (!ReadStore(&all)) return false;
  ScopedPtr<RawIconIterator> waiting(pending_.map().Begin());
  while (RawIcon* icon = waiting->Next()) Replace(&all, new RawIcon{icon->key, icon->bytes});
  OwningDataWriter writer;
  GVector<uint8_t>* buffer = writer.buffer();
  ScopedPtr<RawIconIterator> it(all.map().Begin());
  while (RawIcon* icon = it->Next()) {
    // A record whose length cannot be counted in its field is left out
    // whole, key included, so that the records after it stay readable.
    if (icon->bytes.count() > kMaxUtfBytes) continue;
    int start = buffer->count();
    if (!writer.WriteUtf(icon->key) || !writer.WriteUtfBytes(icon->bytes)) buffer->Resize(start);
  }
  if (!WriteStore(writer.bytes_written())) {
    LogError("Couldn't write to icon file %s", kIconStoreFile);
    return false;
  }
  pending_.map().DeleteAll();
  return true;
}

bool WinmIconManager::WriteStore(const GVector<uint8_t>& bytes) {
  // Written beside the store and moved over it, so that a failure leaves the
  // old store whole.
  GString name = GString::FromUtf8(kIconStoreFile);
  GString written = name;
  written.AppendUtf8(".new");
  bool ok;
  {
    ScopedPtr<File> file(files_->Open(written, true));
    // The file is opened as it was: a longer one left behind is cut to what
    // was written.
    ok = !file.IsEmpty() && file->Write(bytes) && file->SetLength(static_cast<uint64_t>(bytes.count())) &&
         file->Flush();
  }
  if (ok && files_->Rename(written, name, true)) return true;
  files_->Delete(written);
  return false;
}

bool WinmIconManager::IsLargeScreen() {
  return std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) > kSmallScreenSide;
}

const IconRecord* WinmIconManager::GetIcon(const GString& address) {
  bool large = IsLargeScreen();
  GString key = ExpandResolutionTemplate(address, large);
  const IconRecord* record = icons_.map().Find(key);
  if (record == nullptr && large) record = icons_.map().Find(ExpandResolutionTemplate(address, false));
  if (record == nullptr) LogWarningIfEnabled("Missing icon for %S", &key);
  return record;
}

bool WinmIconManager::FindBytes(const GString& key, GVector<uint8_t>* bytes) {
  // An icon stored since the last save is not in the file yet.
  if (const RawIcon* waiting = pending_.map().Find(key)) {
    *bytes = GVector<uint8_t>(waiting->bytes.count(), waiting->bytes.data());
    return true;
  }
  RawIconMap stored(kInitialIcons);
  ReadStore(&stored);
  const RawIcon* icon = stored.map().Find(key);
  if (icon == nullptr) return false;
  *bytes = GVector<uint8_t>(icon->bytes.count(), icon->bytes.data());
  return true;
}

const IconRecord* WinmIconManager::GetBadgedIcon(const GString& address, bool first_badge, bool second_badge) {
  const IconRecord* base = GetIcon(address);
  if (base == nullptr) return nullptr;
  GString badged_key = BadgedKey(base->key, first_badge, second_badge);
  if (const IconRecord* badged = badged_icons_.map().Find(badged_key)) return badged;
  GVector<uint8_t> bytes;
  if (!FindBytes(base->key, &bytes)) return nullptr;
  IconRecord* record = Decode(badged_key, bytes, first_badge, second_badge);
  if (record == nullptr) return nullptr;
  badged_icons_.map().Insert(record);
  return record;
}

IconRecord* WinmIconManager::LoadResourceIcon(UINT id, COLORREF background) {
  RawImage image;
  IconRecord* record = DecodeResource(id, &image) ? NewRecord(GString(), &image, background) : nullptr;
  if (record == nullptr) {
    LogError("Failed to decompress the image");
    KDEXPECT(false);
  }
  return record;
}
