// The CHome layer values.
#include "vusk/winm/common/homelayervalues.h"

#include "common/base/winm/public/winmlib.h"
#include "common/platform/winm/public/winmresourceloader.h"
#include "vusk/winm/common/winmtools.h"

namespace {

// Turns tables of page, name and data into string values and writes them, row by row, through the
// caller's registry editor. A row's page picks the key its value goes under, captions come from
// the resource loader, and the icon and shortcut paths are built from special folders. The common
// table goes first, and the key-device table follows only when there is no soft input panel.
const char kIconFolder[] = "Ombrix Mobile";
const char kShortcutName[] = "Ombrix Mobile App.lnk";
const char kKeyLayoutGuid[] = "{2F710F22-9F19-43fa-8F35-9927D246B078}";

enum class Page { kLayer, kCustom, kCondensed };

struct LayerValue {
  Page page;
  const char* name;
  GString data;
};

RegistryLocation Locate(Page page, const char* name) {
  GString value_name = GString::FromUtf8(name);
  switch (page) {
    case Page::kCustom:
      return GetHomeLayerCustomPageLocation(value_name);
    case Page::kCondensed:
      return GetHomeLayerCondensedPageLocation(value_name);
    case Page::kLayer:
      break;
  }
  return GetHomeLayerLocation(value_name);
}

// Without a resource loader the text is empty; the rows that use it are still written, with empty
// data.
GString LoadText(UINT id) {
  const WinmResourceLoader* loader = GetResourceLoader();
  return loader == nullptr ? GString() : loader->LoadString(id);
}

// The result of WriteString is dropped, so a failed row does not stop the ones after it.
void WriteAll(RegistryEditor* registry, const LayerValue* values, int count) {
  for (int i = 0; i < count; ++i) registry->WriteString(Locate(values[i].page, values[i].name), values[i].data);
}

}  // namespace

void WriteHomeLayerValues(RegistryEditor* registry) {
  bool touch = HasSoftInputPanel();
  GString icon88 = GetSpecialFolderFile(CSIDL_APPDATA, kIconFolder, "omx_icon_88x88.png");
  GString icon44 = GetSpecialFolderFile(CSIDL_APPDATA, kIconFolder, "omx_icon_44x44.png");
  GString icon22 = GetSpecialFolderFile(CSIDL_APPDATA, kIconFolder, "omx_icon_22x22.png");
  // SK2URL and ActionURL both take this path; its folder is Programs with a soft input panel and
  // the Start menu itself without one.
  GString shortcut = GetSpecialFolderFile(touch ? CSIDL_PROGRAMS : CSIDL_STARTMENU, "", kShortcutName);
  GString app_name = LoadText(kLayerAppNameTextId);
  GString title = LoadText(kLayerTitleTextId);
  GString launch = LoadText(kLayerLaunchTextId);

  const LayerValue every_device[] = {
      {Page::kCustom, "OmbrixIcon44", icon44},
      {Page::kCustom, "OmbrixIcon88", icon88},
      {Page::kCustom, "LineOneText", app_name},
      {Page::kCustom, "ExpandedTitle", title},
      {Page::kCustom, "SK2Text", launch},
      {Page::kCustom, "SK2URL", shortcut},
      {Page::kCustom, "ActionURL", shortcut},
      {Page::kCondensed, "OmbrixIcon22", icon22},
      {Page::kCondensed, "OmbrixIcon44", icon44},
      {Page::kCondensed, "CondensedText", title},
      {Page::kLayer, "Pages", GString::FromUtf8("CustomPage1")},
      {Page::kLayer, "Updated", GString::FromUtf8("1")},
  };
  // Dividing by the size of one row gives the count, 12 here, so a row added to the table needs no
  // second edit.
  WriteAll(registry, every_device, sizeof every_device / sizeof every_device[0]);
  if (touch) return;
  const LayerValue key_devices[] = {
      {Page::kLayer, "CONDENSEDTITLE", app_name},
      {Page::kLayer, "LocName", title},
      {Page::kLayer, "ICONPATHS", GString::Format("%S;%S", &icon22, &icon22)},
      {Page::kCustom, "TEXT1", app_name},
      {Page::kCustom, "TEXT2", GString()},
      {Page::kCustom, "TITLETEXT", title},
      {Page::kCustom, "SK2TEXT", launch},
      {Page::kCustom, "PICTURES", icon44},
      {Page::kCustom, "GUID", GString::FromUtf8(kKeyLayoutGuid)},
  };
  WriteAll(registry, key_devices, sizeof key_devices / sizeof key_devices[0]);
}
