// The inventory interface: the applications the launch bar offers, asked
// about one by one by id, and the refresh of the list.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"

// Told when the applications or their order changed.
class InventoryListener {
 public:
  virtual ~InventoryListener();
  virtual void OnInventoryChanged() = 0;
};

// What GetKind answers.
enum InventoryKind {
  kInventoryKindNone = 0,
  kInventoryKindInstallable = 1,  // the install kind of this client
  kInventoryKindWebApp = 2,
  kInventoryKindMidp = 3,
  kInventoryKindHosted = 4,  // shown only with hosted-domain apps on
  kInventoryKindOneDayPromo = 5,  // shown only on its date
};

// What GetInstallState answers.
enum InventoryInstallState {
  kInstallStateUnknown = 0,
  kInstallStateInstalled = 6,
  kInstallStateUpgradable = 7,
  kInstallStateNotInstalled = 10,
};

// Bits of GetInstalledMask.
enum InstalledMaskBit {
  kInstalledMaskVrt = 1,
  kInstalledMaskVidra = 2,  // "vidra" or "minividra"
  kInstalledMaskQuillo = 4,
  kInstalledMaskAlwaysSet = 16,
};

// The per-application operations need a loaded list and an id of it; they
// end the process otherwise.
class Inventory {
 public:
  virtual ~Inventory();
  // 0 while no list is loaded.
  virtual int Count() = 0;
  // The ids to show now, in list order (out is emptied first).
  virtual void GetVisibleIds(GVector<GString>* out) = 0;
  virtual int32_t GetInstalledMask() = 0;
  // The launch spec of an installable program.
  virtual GString GetPlatformId(const GString& id) = 0;
  virtual GString GetTitle(const GString& id) = 0;
  virtual GString GetDescription(const GString& id) = 0;
  virtual GString GetIconAddress(const GString& id, bool alternative) = 0;
  virtual int32_t GetInstallState(const GString& id) = 0;
  virtual int32_t GetKind(const GString& id) = 0;
  // The installed program's executable, or empty.
  virtual GString GetInstalledPath(const GString& id) = 0;
  virtual GString GetVersion(const GString& id) = 0;
  // Answers 0.
  virtual int32_t Reserved() = 0;
  virtual int32_t GetSize(const GString& id) = 0;
  virtual GString GetWebAddress(const GString& id) = 0;
  virtual GString GetDownloadAddress(const GString& id) = 0;
  virtual int32_t GetWeight(const GString& id) = 0;
  virtual GString GetField11(const GString& id) = 0;
  // key_a: the UI language code; key_b: the search locale.
  virtual void Refresh(const GString& key_a, const GString& key_b, bool force) = 0;
  virtual void AddListener(InventoryListener* listener) = 0;
  virtual void RemoveListener(InventoryListener* listener) = 0;
  virtual void MoveApplication(int from, int to) = 0;
};
