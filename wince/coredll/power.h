// The power requirements held on the device, for the drivers that behave
// differently while one is held. Shared plumbing of the modules.
#pragma once

#include <string>

// Whether some process-local requirement names the device (letter case
// ignored).
bool WincePowerRequirementHeld(const std::u16string& device);
