// Opening addresses in the device's browser, finding and starting installed
// applications from their launch specs, special-folder paths and the Today
// items that decide whether the search box is offered for the home screen.
#pragma once

#include <cstdint>

#include "common/base/public/gstring.h"
#include "common/base/public/gvector.h"
#include "common/platform/winm/public/winmregistryeditor.h"

// Kinds of launch-spec entries.
const int32_t kLaunchSpecRegistryKey = 0;  // a subkey of "SOFTWARE\Ombrix" with "InstallPath"
const int32_t kLaunchSpecPath = 1;         // a file path; "{{program_files}}" stands for that folder

// Opens an "http://", "https://" or "file://" address (prefixes compared
// exactly); on a touch device the input panel is hidden first. Answers
// whether the shell took it, directly or through "iexplore.exe".
bool LaunchBrowser(const GString& address);

// Tokenises a launch spec ('path':'{{program_files}}\Maps\maps.exe',
// 'registry_key':'Maps') and appends its entries in order. A spec that does
// not tokenise, or has a wrong element count, separator or key, appends
// nothing.
void ParseLaunchSpec(const GString& spec, GVector<int32_t>* kinds, GVector<GString>* values);

// The first entry of the launch text that names a file that can be opened for
// reading; empty when none does.
GString FindNativeAppExecutable(const GString& spec);

// Starts the executable the launch text finds with the parameters; false when none
// is found or the shell fails.
bool LaunchNativeApp(const GString& spec, const GString& parameters);

// The Program Files folder; empty when the system cannot name it.
GString GetProgramFilesPath();

// folder\sub_folder\file_name (folder\file_name when sub_folder is empty) in
// the special folder (a CSIDL); empty when the system cannot name it.
GString GetSpecialFolderFile(int special_folder, const char* sub_folder, const char* file_name);

// On touch devices: whether an enabled Today item is the CHome one
// ("cmhome.dll", any letter case). Always false on key-only devices.
bool HasEnabledChomeTodayItem(RegistryEditor* registry);
// On touch devices: whether an enabled Today item is one of the standard
// ones (no "DLL", or exactly one of the standard items' libraries). Always
// false on key-only devices.
bool HasEnabledStandardTodayItem(RegistryEditor* registry);

// Whether comparison (GString::Equals, for instance) holds between some
// element and the string.
bool StringVectorContains(const GVector<GString>& strings, const GString& string,
                          bool (GString::*comparison)(const GString&) const);
