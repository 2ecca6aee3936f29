// Resource lookup through a localized module in front of the fallback module,
// and the choice of that localized module.
#include "common/platform/winm/public/winmresourceloader.h"

#include "common/base/public/logging.h"
#include "common/i18n/public/languagematch.h"
#include "common/i18n/winm/public/winmuilanguage.h"

namespace {

// Resources are looked up in a chosen locale library first and in a fallback module second.
// InitResourceLoader opens the plug-in library, builds the process-wide loader over it and lets
// LoadLocaleModule pick the library in front; the lookups then go through GetModule. Image bytes
// are views into these modules, so they must be dropped before ReleaseResourceLoader unloads them.
WinmResourceLoader* g_loader = nullptr;
// Owned here and not by the loader; null when the program's own module serves as the fallback.
HMODULE g_plugin_library = nullptr;

// The text of a module's string table, empty when missing.
GString StringOf(HMODULE module, UINT id) {
  LPCWSTR text = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the string inside the module instead
  // of copying it. That text is not NUL-terminated, so the returned length is needed.
  int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
  return length > 0 ? GString::FromWideChars(text, length) : GString();
}

GVector<uint8_t> ImageDataOf(HMODULE module, UINT id) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), u"RES_IMG");
  if (resource == nullptr) return GVector<uint8_t>();
  HGLOBAL data = LoadResource(module, resource);
  const void* bytes = data == nullptr ? nullptr : LockResource(data);
  DWORD size = SizeofResource(module, resource);
  if (bytes == nullptr || size == 0) return GVector<uint8_t>();
  return GVector<uint8_t>::Borrow(static_cast<const uint8_t*>(bytes), static_cast<int>(size));
}

HMODULE LoadDataFile(const GString& path) {
  return LoadLibraryExW(path.GetWideString(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// The module's file path up to its last backslash (empty without one).
GString DirectoryOf(HMODULE module) {
  WCHAR path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  GString file = GString::FromWideChars(path, static_cast<int>(length));
  int slash = file.LastIndexOf(u'\\');
  return slash < 0 ? GString() : file.Substring(0, slash);
}

// The language code of every library matching pattern that has one, with its
// path, after the entries already in the lists.
void CollectCandidates(const GString& directory, const GString& pattern, GVector<GString>* codes,
                       GVector<GString>* paths) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern.GetWideString(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    GString path = GString::Format("%S\\", &directory);
    // cFileName holds the bare file name, so the directory has to be put in front again before
    // loading.
    path.Append(GString::FromWide(found.cFileName));
    if (HMODULE library = LoadDataFile(path)) {
      // The code is used after its module is freed, so StringOf must return text that does not
      // point into the module.
      GString code = StringOf(library, kLanguageCodeStringId);
      FreeLibrary(library);
      if (!code.IsEmpty()) {
        // Both lists grow together, since LoadLocaleModule uses one index for the code and its
        // path.
        codes->Append(code);
        paths->Append(path);
      }
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

WinmResourceLoader::WinmResourceLoader(HMODULE fallback) : fallback_module_(fallback) {}

WinmResourceLoader::~WinmResourceLoader() {
  if (locale_module_ != nullptr && locale_module_ != fallback_module_) FreeLibrary(locale_module_);
}

HMODULE WinmResourceLoader::GetModule() const {
  return locale_module_ != nullptr && locale_module_ != fallback_module_ ? locale_module_ : fallback_module_;
}

GString WinmResourceLoader::LoadString(UINT id) const {
  GString text = StringOf(GetModule(), id);
  return text.IsEmpty() ? StringOf(fallback_module_, id) : text;
}

HBITMAP WinmResourceLoader::LoadBitmap(UINT id) const {
  HBITMAP bitmap = LoadBitmapW(GetModule(), MAKEINTRESOURCEW(id));
  return bitmap == nullptr ? LoadBitmapW(fallback_module_, MAKEINTRESOURCEW(id)) : bitmap;
}

GVector<uint8_t> WinmResourceLoader::LoadImageData(UINT id) const {
  GVector<uint8_t> bytes = ImageDataOf(GetModule(), id);
  // The comparison avoids a second identical search when the fallback has already been asked.
  if (bytes.IsEmpty() && GetModule() != fallback_module_) return ImageDataOf(fallback_module_, id);
  return bytes;
}

void WinmResourceLoader::LoadLocaleModule(const GString& prefix, HMODULE fallback) {
  ui_language_code_ = GetSystemUiLanguageCode(false);
  GString language = GetSystemUiLanguageCode(true);
  locale_module_ = fallback;
  GString own_code = StringOf(fallback, kLanguageCodeStringId);
  if (!own_code.IsEmpty()) locale_language_code_ = own_code;
  // A score of 4 ends the choice before any file is tried, so the fallback stays even if a library
  // named for the UI code lies beside it.
  if (ScoreLanguageMatch(locale_language_code_, ui_language_code_, language) == 4) return;

  GString directory = DirectoryOf(fallback);
  // With prefix "locale_" and UI code "de_DE" this is locale_de_DE.dll in the fallback's folder.
  // Its own code is recorded but not scored, so the file name alone decides.
  GString named = GString::Format("%S\\%S%S.dll", &directory, &prefix, &ui_language_code_);
  if (HMODULE library = LoadDataFile(named)) {
    locale_module_ = library;
    GString code = StringOf(library, kLanguageCodeStringId);
    if (!code.IsEmpty()) locale_language_code_ = code;
    return;
  }

  GVector<GString> codes;
  GVector<GString> paths;
  // Entry 0 stands for the fallback and has no path. A best index of 0 therefore means keeping the
  // fallback, and the test for best <= 0 also covers a negative answer.
  codes.Append(locale_language_code_);
  paths.Append(GString());
  CollectCandidates(directory, GString::Format("%S\\%S*.dll", &directory, &prefix), &codes, &paths);
  int best = FindBestLanguage(ui_language_code_, codes);
  if (best <= 0) return;
  // CollectCandidates freed each library after reading its code, so the winner is loaded again,
  // this time to stay.
  HMODULE library = LoadDataFile(paths[best]);
  if (library == nullptr) {
    locale_module_ = fallback;
    return;
  }
  locale_module_ = library;
  locale_language_code_ = codes[best];
}

void InitResourceLoader() {
  KDASSERT(g_loader == nullptr);
  GString directory = DirectoryOf(nullptr);
  g_plugin_library = LoadDataFile(GString::Format("%S\\ombrixhomescreenplugin.dll", &directory));
  // GetModuleHandleW adds no reference, so the program's module must not be freed;
  // g_plugin_library stays null in that case.
  HMODULE fallback = g_plugin_library != nullptr ? g_plugin_library : GetModuleHandleW(nullptr);
  g_loader = new WinmResourceLoader(fallback);
  g_loader->LoadLocaleModule(GString::FromUtf8("locale_"), fallback);
}

WinmResourceLoader* GetResourceLoader() { return g_loader; }

void ReleaseResourceLoader() {
  // The loader goes first, while the fallback it refers to is still loaded. Resetting both globals
  // lets InitResourceLoader run again without tripping its assertion.
  delete g_loader;
  g_loader = nullptr;
  if (g_plugin_library != nullptr) FreeLibrary(g_plugin_library);
  g_plugin_library = nullptr;
}
