// WinmIconManager: the icons of the launch bar. Their PNG bytes are kept in
// the data folder's "icon_store", decoded into device bitmaps at start and
// when they arrive, and handed out by address, with badges on request.
//
// "icon_store" is a sequence of records up to the end of the file: key
// length (2 bytes, big-endian), the key (the icon's address, UTF-8), data
// length (2 bytes, big-endian), the PNG bytes. A later record of a key wins.
#pragma once

#include <cstdint>

#include "common/base/public/asynccall.h"
#include "common/base/public/ghashmap.h"
#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/persistence/public/file.h"
#include "vusk/common/inc/iconstore.h"
#include "vusk/winm/ombrixmobile/iconsource.h"
#include "windows.h"

// The store's file in the data folder.
constexpr char kIconStoreFile[] = "icon_store";
// "RES_IMG" badges: the first goes at the top-right corner, the second at the
// bottom-left; icons under kSmallIconLimit pixels high get the small ones.
constexpr UINT kSmallFirstBadge = 13008;
constexpr UINT kSmallSecondBadge = 13009;
constexpr UINT kLargeSecondBadge = 13021;
constexpr UINT kLargeFirstBadge = 13022;
constexpr int32_t kSmallIconLimit = 25;

class WinmIconManager : public IconStore, public IconSource {
 public:
  // Neither is owned. Loads the store.
  WinmIconManager(FileFactory* files, AlarmList* alarms);
  ~WinmIconManager() override;
  WinmIconManager(const WinmIconManager&) = delete;
  WinmIconManager& operator=(const WinmIconManager&) = delete;

  // IconStore.
  bool HasIcon(const GString& key) override;
  // Decodes the icon at once and keeps its bytes until the next save; the
  // request answered completes on the first alarm tick after its start.
  AsyncRequest* StoreIcon(const GString& key, const GVector<uint8_t>& bytes) override;
  void FirstUnsupported() override;
  void SecondUnsupported() override;
  void ThirdUnsupported() override;
  void SaveIfDirty() override;
  // Both sides of the screen 241 pixels or more.
  bool IsLargeScreen() override;

  // IconSource. An address may hold "{{resolution}}": "48" on a large
  // screen (falling back to nothing), nothing on a small one.
  const IconRecord* GetIcon(const GString& address) override;
  const IconRecord* GetBadgedIcon(const GString& address, bool first_badge, bool second_badge) override;

  // Decodes every icon of the store; fatal while icons wait to be saved.
  void Load();
  // Writes the store with the waiting icons in place of older ones; false
  // (the icons still waiting) when the store cannot be read or written. An
  // icon too long for a record stays in memory but is not written.
  bool Save();
  int32_t largest_height() const { return largest_height_; }
  int pending_count() const { return pending_.map().count(); }

  // The PNG resource "RES_IMG" id over background, with an empty key; the
  // caller owns it. Null when it cannot be decoded.
  static IconRecord* LoadResourceIcon(UINT id, COLORREF background);

 private:
  struct RawIcon {
    GString key;
    GVector<uint8_t> bytes;  // owned
  };
  typedef OwningHashMap<IconRecord, GStringKeys<IconRecord>> IconMap;
  typedef OwningHashMap<RawIcon, GStringKeys<RawIcon>> RawIconMap;
  typedef GHashMap<RawIcon, GStringKeys<RawIcon>>::Iterator RawIconIterator;

  // Adds every record of the store to map; false when the store exists but
  // cannot be read.
  bool ReadStore(RawIconMap* map);
  void AddIcon(const GString& key, const GVector<uint8_t>& bytes);
  // Null when the bytes cannot be decoded; the caller owns the record.
  IconRecord* Decode(const GString& key, const GVector<uint8_t>& bytes, bool first_badge, bool second_badge);
  // The raw bytes of key, waiting or stored; false when there are none.
  bool FindBytes(const GString& key, GVector<uint8_t>* bytes);
  // Writes the bytes as the whole store.
  bool WriteStore(const GVector<uint8_t>& bytes);

  IconMap icons_;
  // Keyed by the badges asked for and the icon's key.
  IconMap badged_icons_;
  RawIconMap pending_;
  int32_t largest_height_ = 0;
  FileFactory* files_;
  AlarmList* alarms_;
};
