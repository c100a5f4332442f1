#pragma once

#include <string>
#include <vector>

namespace quorvel {

// One monitor's whole area in virtual-desktop pixels.
struct TMonitor {
    TMonitor() = default;
    TMonitor(int left, int top, int width, int height) : Left(left), Top(top), Width(width), Height(height) {}

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // What the window system calls it: the connector ("HDMI-1") or the name of a RandR monitor.
    std::string Name;
    // Maker and model as the monitor reports them, each empty when unknown.
    std::string Manufacturer;
    std::string Model;

    bool SameArea(const TMonitor& other) const {
        return Left == other.Left && Top == other.Top && Width == other.Width && Height == other.Height;
    }
};

// How a menu names a monitor: its name, then maker and model where known ("HDMI-1 — EPSON projector").
std::string MonitorCaption(const TMonitor& monitor);

// The monitors in the window system's order, the primary one first. Needs a QGuiApplication.
std::vector<TMonitor> Monitors();

// Where the scoreboard goes when no place is stored: with one monitor, over it from (0, 0); otherwise over
// the second monitor. With no monitor at all, reaching for the second raises "List index out of bounds (1)".
TMonitor DefaultWindowPlace(const std::vector<TMonitor>& monitors);

// The smallest rectangle that holds every monitor; all of the desktop that a window can show.
TMonitor VirtualDesktop(const std::vector<TMonitor>& monitors);

}  // namespace quorvel
