#pragma once

#include <vector>

#include "system/Screens.h"

namespace quorvel {

// The outputs of the Wayland compositor named by WAYLAND_DISPLAY, as it tells its clients: each one's name
// ("DP-1"), maker and model, and its place on the desktop (the place XWayland gives the output too). Empty
// where no compositor answers within a second. Only the name, maker, model and area are filled in.
std::vector<TMonitor> WaylandOutputs();

}  // namespace quorvel
