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

// The primary screen's area (Screen.Width and Screen.Height are its size).
TMonitor PrimaryScreen();

}  // namespace quorvel
