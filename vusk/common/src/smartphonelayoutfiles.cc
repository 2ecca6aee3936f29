// The layout files and the layout code.
#include "vusk/common/inc/smartphonelayoutfiles.h"

#include "common/base/public/logging.h"

// Turns the home screen scheme's path into a short layout code and answers questions about such a
// path. One table pairs each adapted file name with two flags, and the predicates and
// GetHomeLayoutCode share one lookup in it, so they cannot disagree on which paths count as
// adapted. Only GetHomeLayoutCode reads the registry; the others work on the path they are given.
const char kHomeSchemeFolder[] = "\\Application Data\\Home\\";
const char kAdaptedHomeSchemeFile[] = "ombrix_adapted.home.xml";
const char kAdaptedBottomHomeSchemeFile[] = "ombrix_adapted_bottom.home.xml";
const char kAdapted2HomeSchemeFile[] = "ombrix_adapted2.home.xml";
const char kAdapted2BottomHomeSchemeFile[] = "ombrix_adapted2_bottom.home.xml";

namespace {

struct AdaptedScheme {
  const char* file;
  bool first_generation;
  bool top;
};

const AdaptedScheme kAdaptedSchemes[] = {
    {kAdaptedHomeSchemeFile, true, true},
    {kAdaptedBottomHomeSchemeFile, true, false},
    {kAdapted2HomeSchemeFile, false, true},
    {kAdapted2BottomHomeSchemeFile, false, false},
};

// The entry of an adapted scheme's path, or null.
const AdaptedScheme* FindAdaptedScheme(const GString& path) {
  // The whole path is compared, folder included, so a bare file name or the same file in another
  // folder finds nothing. The result points into the static table and stays valid.
  for (const AdaptedScheme& scheme : kAdaptedSchemes) {
    GString candidate = GString::FromUtf8(kHomeSchemeFolder);
    candidate.AppendUtf8(scheme.file);
    if (path.Equals(candidate)) return &scheme;
  }
  return nullptr;
}

}  // namespace

RegistryLocation GetHomeSchemeLocation() {
  return RegistryLocation(HKEY_CURRENT_USER, GString::FromUtf8("ControlPanel\\Home"), GString::FromUtf8("Scheme"));
}

bool IsAdaptedHomeScheme(const GString& path) { return FindAdaptedScheme(path) != nullptr; }

bool IsTopAdaptedHomeScheme(const GString& path) {
  const AdaptedScheme* scheme = FindAdaptedScheme(path);
  KDEXPECT(scheme != nullptr);
  return scheme != nullptr && scheme->top;
}

bool IsFirstGenerationHomeScheme(const GString& path) {
  const AdaptedScheme* scheme = FindAdaptedScheme(path);
  return scheme != nullptr && scheme->first_generation;
}

GString GetHomeSchemeFileName(const GString& path) {
  // sizeof counts the terminating null, hence the minus one: the folder is 23 characters long. A
  // path of 23 characters or fewer has no file name and gives an empty string.
  int folder_length = static_cast<int>(sizeof kHomeSchemeFolder) - 1;
  if (path.Length() <= folder_length) return GString();
  return path.Substring(folder_length);
}

GString GetHomeLayoutCode(RegistryEditor* registry) {
  GString path;
  registry->ReadString(GetHomeSchemeLocation(), &path);
  const AdaptedScheme* scheme = FindAdaptedScheme(path);
  if (scheme == nullptr) return GString::FromUtf8("_UU");
  return GString::FromUtf8(scheme->first_generation ? (scheme->top ? "_AT" : "_AB") : (scheme->top ? "_DT" : "_DB"));
}
