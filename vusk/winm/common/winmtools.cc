// The browser, launch specs, special folders and Today items.
#include "vusk/winm/common/winmtools.h"

#include <cstdio>

#include "aygshell.h"
#include "common/base/public/logging.h"
#include "common/base/public/scopedptr.h"
#include "common/base/winm/public/winmlib.h"
#include "windows.h"

namespace {

// Hands addresses and installed programs to the shell, and answers questions about special folders
// and Today items. A launch spec passes through stages: it is split into tokens, checked as a
// whole, turned into parallel lists of kinds and values, and its entries are then resolved to
// paths in order until one opens for reading. A stage that fails leads to an empty result or
// false, which the next caller up tests for. The Today questions share one walk over the registry
// and differ only in the test applied to an item's library name.
const char* const kBrowserPrefixes[] = {"http://", "https://", "file://"};

// The Today items' libraries that make up the standard Today screen.
const char* const kStandardTodayLibraries[] = {"voipphonecanvas.dll", "tmailutl.dll", "netui.dll",
                                               "WLMTodayScreen.dll",  "wcplugin.dll", "shutil.dll"};

bool HasBrowserPrefix(const GString& address) {
  for (const char* prefix : kBrowserPrefixes) {
    if (address.StartsWith(GString::FromUtf8(prefix))) return true;
  }
  return false;
}

// ShellExecuteEx shown normally; parameters may be null.
bool ShellOpen(ULONG mask, const WCHAR* verb, const WCHAR* file, const WCHAR* parameters) {
  SHELLEXECUTEINFO info{};
  // The shell recognises the structure by its size, so it gets the device's size constant; the
  // fields not set here stay zero.
  info.cbSize = SHELLEXECUTEINFO_DEVICE_SIZE;
  info.fMask = mask;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteEx(&info) != FALSE;
}

// The address as one argument of a command line: blanks, quotes and control
// characters, which would split it or end it, are percent-encoded, which
// leaves the address the same address.
GString AsSingleArgument(const GString& address) {
  GString argument;
  int run_start = 0;
  for (int i = 0; i < address.Length(); ++i) {
    WCHAR c = address.CharAt(i);
    // Characters that may stay only lengthen the current run. A '%' is among them, so escapes
    // already in the address are not encoded twice.
    if (c > u' ' && c != u'"' && c != 0x7F) continue;
    argument.Append(address.Substring(run_start, i));
    // Whatever gets here is below 0x80, so two hex digits are enough: a tab (0x09) becomes "%09"
    // and a quote (0x22) "%22".
    argument.AppendFormat("%%%c%c", "0123456789ABCDEF"[(c >> 4) & 0xF], "0123456789ABCDEF"[c & 0xF]);
    run_start = i + 1;
  }
  // The rest behind the last encoded character; an address with nothing to encode is copied whole
  // by this line.
  argument.Append(address.Substring(run_start));
  return argument;
}

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// Closes the token gathered so far, even an empty one, so that '' still counts as a value, and
// clears the buffer for the next token.
void EndToken(GVector<WCHAR>* units, GVector<GString>* tokens) {
  tokens->Append(GString::FromWideChars(units->data(), units->count()));
  units->Resize(0);
}

// Splits a launch spec into its tokens; false for an unterminated quote.
bool TokeniseLaunchSpec(const GString& spec, GVector<GString>* tokens) {
  GVector<WCHAR> units;
  bool quoted = false;
  bool pending = false;  // an unquoted token has begun
  for (int i = 0; i < spec.Length(); ++i) {
    WCHAR c = spec.CharAt(i);
    // Only a backslash right before a quote is an escape. It is dropped, and the quote falls
    // through to the append below as ordinary text without changing the quoted state.
    if (c == u'\\' && spec.CharAt(i + 1) == u'\'') {
      c = spec.CharAt(++i);
    } else if (c == u'\'') {
      // A quote ends the quoted token it closes or the unquoted run it follows. In 'path':'x' the
      // third quote ends the ":" and the tokens are path, : and x. Between two quoted tokens with
      // nothing in between, no empty token arises.
      if (quoted || pending) EndToken(&units, tokens);
      quoted = !quoted;
      pending = false;
      continue;
    } else if (!quoted && IsBlank(c)) {
      // A blank is skipped without ending the token, so "registry _key" outside quotes reads as
      // "registry_key".
      continue;
    }
    units.Append(c);
    pending = !quoted;
  }
  // Tokens found before the missing quote are still in the list, so a caller must not use it after
  // false.
  if (quoted) return false;
  if (pending) EndToken(&units, tokens);
  return true;
}

// The kind a key names, or -1.
int32_t LaunchSpecKind(const GString& key) {
  if (key.EqualsUtf8("path")) return kLaunchSpecPath;
  if (key.EqualsUtf8("registry_key")) return kLaunchSpecRegistryKey;
  // The registry kind is 0, so callers have to test for a negative answer and not for zero.
  return -1;
}

// Whether the tokens are key, ":", value, then any number of ",", key, ":",
// value, with known keys.
bool IsWellFormedLaunchSpec(const GVector<GString>& tokens) {
  int count = tokens.count();
  // One entry takes three tokens and each further one four, so 3, 7 and 11 pass, while 5 fails
  // because (5 - 3) % 4 is 2.
  if (count < 3 || (count - 3) % 4 != 0) {
    LogWarningIfEnabled("Bad number of elements %d", count);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // The remainder of the index gives the role: 0 a key, 1 the colon, 2 a value, 3 the comma.
    // Values are not checked at all.
    const char* separator = i % 4 == 1 ? ":" : i % 4 == 3 ? "," : nullptr;
    if (separator != nullptr && !tokens[i].EqualsUtf8(separator)) {
      // %S takes the address of a GString here, not a character pointer.
      LogWarningIfEnabled("Expected %s but found %S", separator, &tokens[i]);
      return false;
    }
    if (i % 4 == 0 && LaunchSpecKind(tokens[i]) < 0) {
      LogWarningIfEnabled("Invalid key %S", &tokens[i]);
      return false;
    }
  }
  return true;
}

bool CanOpenForReading(const GString& path) {
  FILE* file = _wfopen(path.GetWideString(), u"r");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// The executable an entry names; empty when it names none.
GString LaunchSpecCandidate(int32_t kind, const GString& value) {
  if (kind == kLaunchSpecPath) {
    GString placeholder = GString::FromUtf8("{{program_files}}");
    // A path without the placeholder is used as it stands, and the system is not asked for the
    // folder.
    if (value.IndexOf(placeholder) < 0) return value;
    // Without the folder the path would name another file.
    GString program_files = GetProgramFilesPath();
    return program_files.IsEmpty() ? GString() : GString::ReplaceAll(value, placeholder, program_files);
  }
  if (kind == kLaunchSpecRegistryKey) {
    // For the value "Maps" this reads "InstallPath" under "SOFTWARE\Ombrix\Maps". The result of
    // the read is not tested here; the caller passes over a path that is empty or does not open.
    RegistryLocation location(HKEY_LOCAL_MACHINE, GString::Format("SOFTWARE\\Ombrix\\%S", &value),
                              GString::FromUtf8("InstallPath"));
    GString path;
    RegistryLocation::ReadString(location, &path);
    return path;
  }
  // ParseLaunchSpec hands on only keys that LaunchSpecKind knows, so no entry of a spec gets here.
  KDEXPECT(false);
  return GString();
}

bool SpecialFolderPath(int special_folder, GString* path) {
  WCHAR buffer[MAX_PATH] = {};
  // FALSE asks the system not to create a missing folder. On failure the caller's path stays
  // untouched.
  if (!SHGetSpecialFolderPath(nullptr, buffer, special_folder, FALSE)) return false;
  *path = GString::FromWide(buffer);
  return true;
}

// Whether some enabled Today item's library (empty when it names none)
// satisfies matches; false on key-only devices.
template <typename Matches>
bool AnyEnabledTodayItem(RegistryEditor* registry, Matches matches) {
  if (!HasSoftInputPanel()) return false;
  ScopedPtr<RegistryKeyIterator> items(registry->EnumerateSubkeys(GetTodayItemsLocation()));
  for (; items->HasCurrent(); items->Next()) {
    RegistryKey item = items->GetCurrent();
    uint32_t enabled = 0;
    // A missing "Enabled" value counts like 0, and any other number as switched on.
    if (!registry->ReadDword(RegistryLocation(item.root, item.path, GString::FromUtf8("Enabled")), &enabled) ||
        enabled == 0) {
      continue;
    }
    GString library;
    registry->ReadString(RegistryLocation(item.root, item.path, GString::FromUtf8("DLL")), &library);
    if (matches(library)) return true;
  }
  return false;
}

}  // namespace

bool LaunchBrowser(const GString& address) {
  // This comes before the prefix check, so the panel goes down even for an address that is then
  // refused.
  if (HasSoftInputPanel()) SHSipPreference(nullptr, SIP_FORCEDOWN);
  if (!HasBrowserPrefix(address)) {
    LogWarningIfEnabled("Launch Browser not given a valid URL or File");
    return false;
  }
  LogInfoIfEnabled("LaunchBrowser ShellExecuteEx about to be called: %S", &address);
  // The flag keeps the shell from showing its own error box, since a failure here may still be
  // made good below.
  if (ShellOpen(SEE_MASK_FLAG_NO_UI, u"open", address.GetWideString(), nullptr)) return true;
  // The code is fetched before anything else is called, because a later call, logging included,
  // could replace it.
  DWORD error = GetLastError();
  LogWarningIfEnabled("LaunchBrowser ShellExecuteEx failed, %d", static_cast<int32_t>(error));
  if (error == ERROR_FILE_NOT_FOUND) {
    LogWarningIfEnabled("Couldn't launch url directly, trying internet explorer");
    GString argument = AsSingleArgument(address);
    if (ShellOpen(0, u"open", u"iexplore.exe", argument.GetWideString())) return true;
    LogWarningIfEnabled("Launching iexplore.exe directly failed with error code %d",
                        static_cast<int32_t>(GetLastError()));
    return false;
  }
  // Again with the system's own error display.
  ShellOpen(0, u"open", address.GetWideString(), nullptr);
  return false;
}

void ParseLaunchSpec(const GString& spec, GVector<int32_t>* kinds, GVector<GString>* values) {
  GVector<GString> tokens;
  // Both checks finish before the first append, which is why a malformed spec leaves the caller's
  // lists as they were.
  if (!TokeniseLaunchSpec(spec, &tokens) || !IsWellFormedLaunchSpec(tokens)) return;
  // Each step covers key, colon, value and comma. The lists grow together, so kinds[i] always
  // belongs to the value added with it.
  for (int i = 0; i < tokens.count(); i += 4) {
    kinds->Append(LaunchSpecKind(tokens[i]));
    values->Append(tokens[i + 2]);
  }
}

GString FindNativeAppExecutable(const GString& spec) {
  GVector<int32_t> kinds;
  GVector<GString> values;
  ParseLaunchSpec(spec, &kinds, &values);
  for (int i = 0; i < kinds.count(); ++i) {
    GString candidate = LaunchSpecCandidate(kinds[i], values[i]);
    // The order in the spec is the order of preference: later entries are not even resolved once
    // one opens.
    if (!candidate.IsEmpty() && CanOpenForReading(candidate)) return candidate;
  }
  return GString();
}

bool LaunchNativeApp(const GString& spec, const GString& parameters) {
  GString executable = FindNativeAppExecutable(spec);
  if (executable.IsEmpty()) return false;
  return ShellOpen(0, u"Open", executable.GetWideString(), parameters.GetWideString());
}

GString GetProgramFilesPath() {
  GString path;
  if (!SpecialFolderPath(CSIDL_PROGRAM_FILES, &path)) LogWarningIfEnabled("Couldn't get hold of Program Files path");
  return path;
}

GString GetSpecialFolderFile(int special_folder, const char* sub_folder, const char* file_name) {
  GString path;
  if (!SpecialFolderPath(special_folder, &path)) return GString();
  path.AppendUtf8("\\");
  // The first character is read directly, so "no sub-folder" has to be passed as "" and not as
  // null.
  if (sub_folder[0] != 0) {
    path.AppendUtf8(sub_folder);
    path.AppendUtf8("\\");
  }
  path.AppendUtf8(file_name);
  return path;
}

bool HasEnabledChomeTodayItem(RegistryEditor* registry) {
  GString chome = GString::FromUtf8("cmhome.dll");
  return AnyEnabledTodayItem(registry, [&](const GString& library) { return library.CompareIgnoreCase(chome) == 0; });
}

bool HasEnabledStandardTodayItem(RegistryEditor* registry) {
  return AnyEnabledTodayItem(registry, [](const GString& library) {
    if (library.IsEmpty()) return true;
    for (const char* standard : kStandardTodayLibraries) {
      if (library.EqualsUtf8(standard)) return true;
    }
    return false;
  });
}

bool StringVectorContains(const GVector<GString>& strings, const GString& string,
                          bool (GString::*comparison)(const GString&) const) {
  for (const GString& element : strings) {
    // The comparison is called on the element with the string as its argument. With StartsWith,
    // the element "Quillo" matches "Q", but an element "Q" would not match "Quillo".
    if ((element.*comparison)(string)) return true;
  }
  return false;
}
