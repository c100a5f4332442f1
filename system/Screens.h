#pragma once

#include <string>
#include <vector>

class QString;

namespace quorvel {

// One monitor's whole area in virtual-desktop pixels.
struct TMonitor {
    TMonitor() = default;
    TMonitor(int left, int top, int width, int height) : Left(left), Top(top), Width(width), Height(height) {}

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // What the user knows it as: the connector ("HDMI-1"), under XWayland the compositor's name of the output
    // ("DP-1", "HEADLESS-2"), or the name of a RandR monitor.
    std::string Name;
    // Maker, model and serial number as the monitor reports them, each empty when unknown.
    std::string Manufacturer;
    std::string Model;
    std::string Serial;
    // What the X server calls it where that differs from the name ("XWAYLAND1"); empty otherwise.
    std::string SystemName;

    bool SameArea(const TMonitor& other) const {
        return Left == other.Left && Top == other.Top && Width == other.Width && Height == other.Height;
    }
};

// How a menu names a monitor, and how a chosen monitor is stored: its name, then maker, model and serial number
// where known ("HDMI-1 — EPSON projector 4711").
std::string MonitorCaption(const TMonitor& monitor);

// The monitor (an index into the list) that a stored caption or name means, -1 when none: the one with that
// caption; else the one on the same connector; else the one display with the same maker, model and serial
// number on another connector; else the one the X server calls so (as stored before the compositor's names
// were known).
int FindMonitor(const std::vector<TMonitor>& monitors, const std::string& stored);

// Gives each monitor that XWayland names after itself the compositor's name, maker, model and serial number of
// the output with the same rectangle, the only link between the two. The others stay as they are.
void NameAfterCompositor(std::vector<TMonitor>& monitors, const std::vector<TMonitor>& outputs);

// A maker, model or serial number as Qt read it from the monitor's EDID, without the dash that Qt's parser makes
// of the line feed ending a text shorter than its field ("U2412M-" for "U2412M\n   ").
std::string EdidText(const QString& told);

// The monitors in the window system's order, the primary one first. Needs a QGuiApplication.
std::vector<TMonitor> Monitors();

// Where the scoreboard goes when no place is stored: with one monitor, over it from (0, 0); otherwise over
// the second monitor. With no monitor at all, reaching for the second raises "List index out of bounds (1)".
TMonitor DefaultWindowPlace(const std::vector<TMonitor>& monitors);

// The smallest rectangle that holds every monitor; all of the desktop that a window can show.
TMonitor VirtualDesktop(const std::vector<TMonitor>& monitors);

}  // namespace quorvel
