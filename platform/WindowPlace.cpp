#include "platform/WindowPlace.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>
#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

#include "settings/RegistryDef.h"
#include "settings/SettingsTable.h"
#include "platform/Application.h"
#include "platform/SwayOutputs.h"

namespace quorvel {

namespace {

// How often a window moved by others is put back after a change.
constexpr int kCorrections = 3;
// How long the window waits before it asks for full screen again after losing it, and after a move.
constexpr int kStateTime = 50;
constexpr int kMoveTime = 150;
// How often, and how far apart, the compositor is asked to move the window while it does not manage it yet.
constexpr int kCompositorTries = 20;
constexpr int kCompositorTime = 100;

// A stored number, or nothing when the value is missing or holds no number: such a value gives each
// default back.
std::optional<int> StoredInteger(const TRegistryDef& store, const char* name) {
    const int value = store.ReadIntegerDef(name, 0);
    if (value != 0 || store.ReadIntegerDef(name, 1) == 0)
        return value;
    return std::nullopt;
}

long long Overlap(const TMonitor& a, const TMonitor& b) {
    const long long left = std::max<long long>(a.Left, b.Left);
    const long long top = std::max<long long>(a.Top, b.Top);
    const long long right =
        std::min(static_cast<long long>(a.Left) + a.Width, static_cast<long long>(b.Left) + b.Width);
    const long long bottom =
        std::min(static_cast<long long>(a.Top) + a.Height, static_cast<long long>(b.Top) + b.Height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

}  // namespace

TStoredPlace TStoredPlace::Read(const TRegistryDef& store) {
    TStoredPlace place;
    place.Left = StoredInteger(store, kSetX.Name);
    place.Top = StoredInteger(store, kSetY.Name);
    place.Width = StoredInteger(store, kSetWidth.Name);
    place.Height = StoredInteger(store, kSetHeight.Name);
    place.Monitor = store.ReadStringDef(kSetMonitor, "");
    return place;
}

bool ShownByMonitors(const TMonitor& area, const std::vector<TMonitor>& monitors) {
    if (area.Width <= 0 || area.Height <= 0)
        return true;
    const long long whole = static_cast<long long>(area.Width) * area.Height;
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const TMonitor& monitor) { return 2 * Overlap(area, monitor) >= whole; });
}

TPlacement ChoosePlacement(const std::vector<TMonitor>& monitors, const TStoredPlace& stored) {
    TPlacement placement;
    const auto named = std::find_if(monitors.begin(), monitors.end(),
                                    [&](const TMonitor& monitor) { return monitor.Name == stored.Monitor; });
    if (!stored.Monitor.empty() && named != monitors.end()) {
        placement.Area = *named;
        placement.FullScreenOn = static_cast<int>(named - monitors.begin());
        return placement;
    }
    TMonitor fallback = DefaultWindowPlace(monitors);
    // The only monitor need not start at the desktop's origin (X puts monitors anywhere): the default place
    // then covers that monitor rather than nothing.
    if (!ShownByMonitors(fallback, monitors))
        fallback = monitors.front();
    // The window and its panel images take memory for their whole size, but no more than the desktop can
    // ever be seen; a stored size beyond that is applied as the desktop's. A size of 0 or less stays.
    const TMonitor desktop = VirtualDesktop(monitors);
    TMonitor area{stored.Left.value_or(fallback.Left), stored.Top.value_or(fallback.Top),
                  std::min(stored.Width.value_or(fallback.Width), desktop.Width),
                  std::min(stored.Height.value_or(fallback.Height), desktop.Height)};
    if (!ShownByMonitors(area, monitors))
        area = fallback;
    placement.Area = TMonitor{area.Left, area.Top, area.Width, area.Height};
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].SameArea(area)) {
            placement.FullScreenOn = static_cast<int>(i);
            break;
        }
    }
    return placement;
}

TWindowPlace::TWindowPlace(QWidget& window) : FWindow(window) {
    FSettle.setSingleShot(true);
    FSettle.setInterval(500);
    connect(&FSettle, &QTimer::timeout, this, &TWindowPlace::Apply);
    // The window manager has had its say some time after the window was placed; where it left the window
    // elsewhere, the place is applied again (as far as corrections are left).
    FCheck.setSingleShot(true);
    FCheck.setInterval(1000);
    connect(&FCheck, &QTimer::timeout, this, [this] {
        if (Displaced())
            Apply();
    });
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        WatchScreen(screen);
        MonitorsChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &TWindowPlace::MonitorsChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TWindowPlace::MonitorsChanged);
    for (QScreen* screen : QGuiApplication::screens())
        WatchScreen(screen);
    // A window manager may drop full screen on the way back from a minimize (Qt takes the state down and
    // up again): the window asks once more when it is back on the screen without it.
    FReassert.setSingleShot(true);
    connect(&FReassert, &QTimer::timeout, this, [this] {
        const Qt::WindowStates state = FWindow.windowState();
        // Only at its place: a window manager makes the window full screen on the monitor it is on. One that
        // put the window elsewhere (back where it was before full screen) is corrected by the check.
        if (FFullScreen && FWindow.isVisible() && !state.testFlag(Qt::WindowMinimized) &&
            !state.testFlag(Qt::WindowFullScreen) && FWindow.geometry() == FArea)
            FWindow.setWindowState(state | Qt::WindowFullScreen);
    });
    FCompositor.setSingleShot(true);
    FCompositor.setInterval(kCompositorTime);
    connect(&FCompositor, &QTimer::timeout, this, &TWindowPlace::MoveByCompositor);
    FWindow.installEventFilter(this);
}

void TWindowPlace::MoveByCompositor() {
    if (!FFullScreen || !FWindow.isVisible() || FWindow.isMinimized())
        return;
    if (!SwayFullScreenOn(FWindow.internalWinId(), FArea) && --FCompositorTries > 0)
        FCompositor.start();
}

bool TWindowPlace::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &FWindow || FApplying)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::WindowStateChange && FFullScreen && !FReassert.isActive())
        FReassert.start(kStateTime);
    // Sway maps a window on the focused output, also one that comes back after it was hidden.
    if (event->type() == QEvent::Show && FFullScreen && SwayRunning()) {
        FCompositorTries = kCompositorTries;
        FCompositor.start();
    }
    // A window manager fits windows to the monitors itself when they change, possibly after the window was
    // placed: the place is applied again once things settle, a few times at most, so that a window manager
    // with other ideas is not fought for ever.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && Displaced())
        FSettle.start();
    return QObject::eventFilter(watched, event);
}

void TWindowPlace::WatchScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &TWindowPlace::MonitorsChanged);
}

bool TWindowPlace::Displaced() const {
    return FCorrections > 0 && FWindow.isVisible() && !FWindow.isMinimized() &&
           (FWindow.geometry() != FArea || FFullScreen != FWindow.windowState().testFlag(Qt::WindowFullScreen));
}

void TWindowPlace::MonitorsChanged() {
    // Monitors change in bursts (a new one is added, then moved, then made primary): the window moves once.
    FCorrections = kCorrections;
    FSettle.start();
}

void TWindowPlace::SetStored(const TStoredPlace& stored) {
    FStored = stored;
    FCorrections = kCorrections;
    Apply();
}

void TWindowPlace::Apply() {
    FSettle.stop();
    if (FCorrections > 0)
        --FCorrections;
    struct TApplying {
        bool& Flag;
        explicit TApplying(bool& flag) : Flag(flag) { Flag = true; }
        ~TApplying() { Flag = false; }
    } applying(FApplying);
    const std::vector<TMonitor> monitors = Monitors();
    // Between the last monitor going and a new one coming there is nothing to place the window on.
    if (monitors.empty())
        return;
    const TPlacement placement = ChoosePlacement(monitors, FStored);
    // On a bare X server there is nobody to ask for full screen: the window's place alone covers the monitor.
    const bool fullScreen = placement.FullScreenOn >= 0 && WindowManagerRunning();
    FFullScreen = fullScreen;
    const QRect area(placement.Area.Left, placement.Area.Top, placement.Area.Width, placement.Area.Height);
    FArea = area;
    const bool moves = FWindow.geometry() != area;
    // A full-screen window keeps its monitor whatever its geometry says: it leaves full screen to move.
    if (FWindow.windowState().testFlag(Qt::WindowFullScreen) && (!fullScreen || moves))
        FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowFullScreen);
    if (moves) {
        // In the order the settings give them: left, top, width, height.
        FWindow.move(area.left(), FWindow.y());
        FWindow.move(FWindow.x(), area.top());
        FWindow.resize(area.width(), FWindow.height());
        FWindow.resize(FWindow.width(), area.height());
    }
    FCheck.start();
    if (fullScreen) {
        RequestFullScreenMonitor(placement.FullScreenOn);
        // After a move, once the window manager has carried it out: asked at once, it may make the window
        // full screen where the window was.
        if (moves)
            FReassert.start(kMoveTime);
        else if (!FWindow.windowState().testFlag(Qt::WindowFullScreen))
            FWindow.setWindowState(FWindow.windowState() | Qt::WindowFullScreen);
        if (SwayRunning()) {
            FCompositorTries = kCompositorTries;
            FCompositor.start();
        }
    }
}

void TWindowPlace::FillMonitorMenu(QMenu& menu, const std::function<void(const std::string&)>& choose) const {
    menu.clear();
    auto* group = new QActionGroup(&menu);
    const auto add = [&](const std::string& caption, const std::string& name, bool chosen) {
        QAction* action = menu.addAction(QString::fromStdString(caption));
        action->setCheckable(true);
        action->setChecked(chosen);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &menu, [choose, name] { choose(name); });
    };
    for (const TMonitor& monitor : Monitors())
        add(MonitorCaption(monitor), monitor.Name, monitor.Name == FStored.Monitor);
    menu.addSeparator();
    add("Place from preferences", std::string(), FStored.Monitor.empty());
}

void TWindowPlace::ShowOn(const std::string& monitor) {
    TStoredPlace stored = FStored;
    stored.Monitor = monitor;
    SetStored(stored);
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    store.OpenKey(kSettingsKey, true);
    // With no key open this raises, naming the value.
    store.WriteString(kSetMonitor, monitor);
}

void TWindowPlace::RequestFullScreenMonitor(int monitor) {
    // Window managers that know the hint cover the named monitor (in the X server's order, which lists the
    // primary first, as Qt does); the others take the monitor the window is on.
    xcb_connection_t* connection = X11Connection();
    const auto window = static_cast<xcb_window_t>(FWindow.internalWinId());
    if (connection == nullptr || window == 0)
        return;
    const char name[] = "_NET_WM_FULLSCREEN_MONITORS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr)
        return;
    const auto index = static_cast<std::uint32_t>(monitor);
    const std::uint32_t monitors[4] = {index, index, index, index};
    // On a window not yet mapped the property is read when it is; on a mapped one the message asks for it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 4, monitors);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    for (int i = 0; i < 4; ++i)
        event.data.data32[i] = index;
    event.data.data32[4] = 1;  // a normal application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    std::free(atom);
}

}  // namespace quorvel
