#pragma once

#include <vector>

#include "system/Screens.h"

namespace quorvel {

// The monitors that GNOME's compositor knows, as its display configuration on the session bus tells them: each
// one's connector ("DP-1") as its name, with maker, model and serial number; no places. Empty where no such
// compositor answers within a second.
std::vector<TMonitor> MutterMonitors();

// Gives each output the serial number of the monitor of the same name where the output has none.
void AddSerialNumbers(std::vector<TMonitor>& outputs, const std::vector<TMonitor>& monitors);

}  // namespace quorvel
