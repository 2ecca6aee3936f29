// (filled in by its module)
#pragma once

#include "wince_types.h"
