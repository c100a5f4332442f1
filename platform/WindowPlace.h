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

// The settings value naming the monitor the board covers, whatever its place in the arrangement (REG_SZ);
// missing or empty, the place values decide.
inline constexpr char kSetMonitor[] = "SetMonitor";

// The window's place as stored: each value only when it is stored, and the monitor's name, empty when none is.
struct TStoredPlace {
    std::optional<int> Left;
    std::optional<int> Top;
    std::optional<int> Width;
    std::optional<int> Height;
    std::string Monitor;

    bool HasPlace() const { return Left || Top || Width || Height; }
    // Reads the place values and the monitor's name from the store's open key.
    static TStoredPlace Read(const TRegistryDef& store);
};

// Where the window goes on the given monitors.
struct TPlacement {
    TMonitor Area;
    // The monitor (an index into the list) that the window covers whole, to be shown full screen there; -1
    // when the place is no monitor's rectangle.
    int FullScreenOn = -1;
};

// The window's place: the named monitor while it is present; else the stored values, each missing one taken
// from the default place (the only monitor, or the second); a stored place that no monitor shows at least
// half of gives way to the default place until one does. A size beyond the desktop is cut to it.
// With no monitor at all, "List index out of bounds (1)" is raised.
TPlacement ChoosePlacement(const std::vector<TMonitor>& monitors, const TStoredPlace& stored);

// Whether some monitor shows at least half of the area; an area of no size counts as shown.
bool ShownByMonitors(const TMonitor& area, const std::vector<TMonitor>& monitors);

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
    // Fills the "Show on" menu: one entry per monitor, then "Place from preferences" (the monitor's name
    // empty). Choosing one runs choose with it.
    void FillMonitorMenu(QMenu& menu, const std::function<void(const std::string&)>& choose) const;
    // Shows the window on the named monitor (empty: at the place of the preferences) and stores the name;
    // the window moves also when the store cannot be written, which raises afterwards.
    void ShowOn(const std::string& monitor);
    // How long monitors must stay unchanged before the place follows them.
    void SetSettleTime(int milliseconds) { FSettle.setInterval(milliseconds); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void WatchScreen(QScreen* screen);
    void MonitorsChanged();
    // Whether others moved the window from its place, or changed its full screen, while it may still be put
    // back.
    bool Displaced() const;
    void RequestFullScreenMonitor(int monitor);

    QWidget& FWindow;
    TStoredPlace FStored;
    QTimer FSettle;
    // Whether the window should be full screen, and the request again after the window lost it.
    bool FFullScreen = false;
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
