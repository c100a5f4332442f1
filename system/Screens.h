#pragma once

#include <vector>

namespace quorvel {

// One monitor's whole area in virtual-desktop pixels.
struct TMonitor {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The monitors in the window system's order, the primary one first. Needs a QGuiApplication.
std::vector<TMonitor> Monitors();

// Where the scoreboard goes when no place is stored: with one monitor, over it from (0, 0); otherwise over
// the second monitor. With no monitor at all, reaching for the second raises "List index out of bounds (1)".
TMonitor DefaultWindowPlace(const std::vector<TMonitor>& monitors);

// The smallest rectangle that holds every monitor; all of the desktop that a window can show.
TMonitor VirtualDesktop(const std::vector<TMonitor>& monitors);

}  // namespace quorvel
