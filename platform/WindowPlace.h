#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QRect>
#include <QTimer>

#include "system/Screens.h"

class QMenu;
class QScreen;
class QWidget;

namespace quorvel {

class TRegistryDef;

// The window's place as stored: each value only when it is stored, and the monitor's name, empty when none is.
struct TStoredPlace {
    std::optional<int> Left;
    std::optional<int> Top;
    std::optional<int> Width;
    std::optional<int> Height;
    // The monitor the board covers, whatever its place in the arrangement ("SetMonitor").
    std::string Monitor;

    bool HasPlace() const { return Left || Top || Width || Height; }
    // Reads the place values and the monitor's name from the store's open key.
    static TStoredPlace Read(const TRegistryDef& store);
};

// The monitors (indexes into the list) at the top, bottom, left and right edges of a full-screen window, in
// the order the window manager's hint takes them; all four the same for a window on one monitor.
struct TFullScreenMonitors {
    int Top = -1;
    int Bottom = -1;
    int Left = -1;
    int Right = -1;

    bool operator==(const TFullScreenMonitors&) const = default;
    // Whether the window spans more than one monitor.
    bool Several() const { return Top != Bottom || Top != Left || Top != Right; }
};

// Where the window goes on the given monitors.
struct TPlacement {
    TMonitor Area;
    // Where the place is exactly one monitor, or exactly the union of several (a video wall), the monitors
    // that a full-screen window is to span; none otherwise.
    std::optional<TFullScreenMonitors> FullScreen;
};

// The window's place: the named monitor while it is present; else the stored values, each missing one taken
// from the default place (the only monitor, or the second); a stored place of which the monitors together show
// less than half gives way to the default place until they show more. A size beyond the desktop is cut to it.
// With no monitor at all, "List index out of bounds (1)" is raised.
TPlacement ChoosePlacement(const std::vector<TMonitor>& monitors, const TStoredPlace& stored);

// Whether the monitors together show at least half of the area (a part shown by two monitors counts once); an
// area of no size counts as shown.
bool ShownByMonitors(const TMonitor& area, const std::vector<TMonitor>& monitors);

// The monitors whose union is exactly the area, as the edges of a full-screen window (one monitor of the same
// rectangle first); none when the monitors that lie wholly inside the area leave a gap in it.
std::optional<TFullScreenMonitors> MonitorsCovering(const TMonitor& area, const std::vector<TMonitor>& monitors);

// Keeps a window at its place as monitors come, go, move or change: once they have settled for a while
// (500 ms), the place is chosen again and applied if it changed. A window that covers a monitor is shown
// full screen on it where a window manager runs, so that no panel, bar or tiling cuts it.
class TWindowPlace : public QObject {
    Q_OBJECT

  public:
    explicit TWindowPlace(QWidget& window);

    // Takes a new stored place and applies it at once.
    void SetStored(const TStoredPlace& stored);
    const TStoredPlace& Stored() const { return FStored; }
    // Chooses the place on the monitors as they are now and applies it.
    void Apply();
    // Fills the "Show on" menu: one entry per monitor, by its caption, then "Place from preferences" (an empty
    // caption). Choosing one runs choose with its caption, which is what is stored.
    void FillMonitorMenu(QMenu& menu, const std::function<void(const std::string&)>& choose) const;
    // Shows the window on the named monitor (empty: at the place of the preferences) and stores the name;
    // the window moves also when the store cannot be written, which raises afterwards.
    void ShowOn(const std::string& monitor);
    // How long monitors must stay unchanged before the place follows them.
    void SetSettleTime(int milliseconds) { FSettle.setInterval(milliseconds); }
    // How long the window manager has to carry out a place before the window is put there again (1000 ms).
    void SetCheckTime(int milliseconds) { FCheck.setInterval(milliseconds); }
    // Where the window was put last: the place and size the program asked for.
    QRect Requested() const { return FArea; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WatchScreen(QScreen* screen);
    void MonitorsChanged();
    // Whether others moved the window from its place, or changed its full screen, while it may still be put
    // back.
    bool Displaced() const;
    void RequestFullScreenMonitors(const TFullScreenMonitors& monitors);

    QWidget& FWindow;
    TStoredPlace FStored;
    QTimer FSettle;
    // Whether the window should be full screen, over which monitors, and the request again after the window lost
    // it.
    bool FFullScreen = false;
    TFullScreenMonitors FMonitors;
    QTimer FReassert;
    // Where the window was put last, how many more times it is put back there when moved by others, and
    // whether it is being placed now (its own moves are no one else's).
    QRect FArea;
    int FCorrections = 0;
    bool FApplying = false;
    QTimer FCheck;
    // Under sway, the window is moved to its output through the compositor once it is mapped, a few tries
    // at most while the compositor takes it on.
    QTimer FCompositor;
    int FCompositorTries = 0;
    void MoveByCompositor();
};

}  // namespace quorvel
