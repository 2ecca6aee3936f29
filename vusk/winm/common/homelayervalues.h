// The values of the CHome home-screen layer (the key
// "Software\Microsoft\CHome\OmbrixLayer"): icons, texts and the shortcut
// that starts the program, written at every start so that a changed language
// module changes the home screen's texts.
#pragma once

#include "common/platform/winm/public/winmregistryeditor.h"
#include "windows.h"

// Texts of the layer, from the resource modules.
const UINT kLayerAppNameTextId = 14600;
const UINT kLayerTitleTextId = 14010;
const UINT kLayerLaunchTextId = 14193;

// Writes the layer's values under HKEY_LOCAL_MACHINE in a fixed order; key
// devices get the rows of their home screen as well. Failed writes are not
// reported: the next start writes again.
void WriteHomeLayerValues(RegistryEditor* registry);
