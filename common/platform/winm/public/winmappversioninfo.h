// The product version of a program or library file, from its version resource.
#pragma once

#include "common/base/public/gstring.h"

// "major.minor.build.revision" of the file's product version; ok (must not be
// null) tells whether the file had one. Without one: "0.0.0.0" and ok false.
GString GetFileVersionString(const GString& path, bool* ok);
