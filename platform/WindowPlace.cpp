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

// A rectangle by its edges, wide enough that no sum of a place and a size overflows.
struct TEdges {
    long long Left, Top, Right, Bottom;

    explicit TEdges(const TMonitor& area)
        : Left(area.Left),
          Top(area.Top),
          Right(static_cast<long long>(area.Left) + area.Width),
          Bottom(static_cast<long long>(area.Top) + area.Height) {}
    TEdges(long long left, long long top, long long right, long long bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Inside(const TEdges& outer) const {
        return Left >= outer.Left && Top >= outer.Top && Right <= outer.Right && Bottom <= outer.Bottom;
    }
};

// The area of the part of the bounds that the rectangles cover, a part under several counted once. Monitors
// are few: the bounds are cut along every edge and each piece is looked up.
long long CoveredArea(const TEdges& bounds, const std::vector<TEdges>& rectangles) {
    std::vector<long long> xs{bounds.Left, bounds.Right};
    std::vector<long long> ys{bounds.Top, bounds.Bottom};
    for (const TEdges& r : rectangles) {
        xs.insert(xs.end(),
                  {std::clamp(r.Left, bounds.Left, bounds.Right), std::clamp(r.Right, bounds.Left, bounds.Right)});
        ys.insert(ys.end(),
                  {std::clamp(r.Top, bounds.Top, bounds.Bottom), std::clamp(r.Bottom, bounds.Top, bounds.Bottom)});
    }
    for (auto* edges : {&xs, &ys}) {
        std::sort(edges->begin(), edges->end());
        edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
    }
    long long covered = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const TEdges piece(xs[i], ys[j], xs[i + 1], ys[j + 1]);
            if (std::any_of(rectangles.begin(), rectangles.end(), [&](const TEdges& r) { return piece.Inside(r); }))
                covered += (piece.Right - piece.Left) * (piece.Bottom - piece.Top);
        }
    }
    return covered;
}

std::vector<TEdges> EdgesOf(const std::vector<TMonitor>& monitors) {
    std::vector<TEdges> edges;
    for (const TMonitor& monitor : monitors)
        edges.emplace_back(monitor);
    return edges;
}

}  // namespace

TStoredPlace TStoredPlace::Read(const TRegistryDef& store) {
    TStoredPlace place;
    // A value that is missing or holds no number gives each default back.
    place.Left = store.StoredInteger(kSetX.Name);
    place.Top = store.StoredInteger(kSetY.Name);
    place.Width = store.StoredInteger(kSetWidth.Name);
    place.Height = store.StoredInteger(kSetHeight.Name);
    place.Monitor = store.ReadStringDef(kSetMonitor.Name, kSetMonitor.TextValue);
    return place;
}

bool ShownByMonitors(const TMonitor& area, const std::vector<TMonitor>& monitors) {
    const TEdges bounds(area);
    if (bounds.Empty())
        return true;
    const long long whole = (bounds.Right - bounds.Left) * (bounds.Bottom - bounds.Top);
    return 2 * CoveredArea(bounds, EdgesOf(monitors)) >= whole;
}

std::optional<TFullScreenMonitors> MonitorsCovering(const TMonitor& area, const std::vector<TMonitor>& monitors) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].SameArea(area)) {
            const int index = static_cast<int>(i);
            return TFullScreenMonitors{index, index, index, index};
        }
    }
    const TEdges bounds(area);
    if (bounds.Empty())
        return std::nullopt;
    std::vector<TEdges> inside;
    std::vector<int> indexes;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const TEdges monitor(monitors[i]);
        if (!monitor.Empty() && monitor.Inside(bounds)) {
            inside.push_back(monitor);
            indexes.push_back(static_cast<int>(i));
        }
    }
    if (CoveredArea(bounds, inside) != (bounds.Right - bounds.Left) * (bounds.Bottom - bounds.Top))
        return std::nullopt;
    // The monitors inside cover the area whole, so each of its edges is some monitor's edge.
    TFullScreenMonitors edges;
    for (std::size_t i = inside.size(); i-- > 0;) {
        if (inside[i].Top == bounds.Top)
            edges.Top = indexes[i];
        if (inside[i].Bottom == bounds.Bottom)
            edges.Bottom = indexes[i];
        if (inside[i].Left == bounds.Left)
            edges.Left = indexes[i];
        if (inside[i].Right == bounds.Right)
            edges.Right = indexes[i];
    }
    return edges;
}

TPlacement ChoosePlacement(const std::vector<TMonitor>& monitors, const TStoredPlace& stored) {
    TPlacement placement;
    const int named = FindMonitor(monitors, stored.Monitor);
    if (named >= 0) {
        placement.Area = monitors[named];
        placement.FullScreen = TFullScreenMonitors{named, named, named, named};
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
    placement.FullScreen = MonitorsCovering(area, monitors);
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
        // A window manager may bring a wall's window back from a minimize full screen on one monitor only: the
        // wall is asked for again.
        if (FFullScreen && FMonitors.Several() && FWindow.isVisible() && !state.testFlag(Qt::WindowMinimized) &&
            state.testFlag(Qt::WindowFullScreen) && FWindow.geometry() != FArea)
            RequestFullScreenMonitors(FMonitors);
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
    // A window manager that cannot span several monitors would make a wall's window full screen on one of them:
    // there the window is an ordinary one at its place.
    FMonitors = placement.FullScreen.value_or(TFullScreenMonitors{});
    const bool fullScreen = placement.FullScreen && WindowManagerRunning() &&
                            (!placement.FullScreen->Several() || WindowManagerSupports("_NET_WM_FULLSCREEN_MONITORS"));
    FFullScreen = fullScreen;
    const QRect area(placement.Area.Left, placement.Area.Top, placement.Area.Width, placement.Area.Height);
    FArea = area;
    const bool moves = FWindow.geometry() != area;
    // A full-screen window keeps its monitor whatever its geometry says: it leaves full screen to move. One that
    // is full screen, but not over its wall, stays so and is asked for the wall again: left to itself, a window
    // as large as the wall may be fitted under a top bar (GNOME Shell does).
    const bool respan =
        fullScreen && placement.FullScreen->Several() && FWindow.windowState().testFlag(Qt::WindowFullScreen);
    if (FWindow.windowState().testFlag(Qt::WindowFullScreen) && (!fullScreen || moves) && !respan)
        FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowFullScreen);
    if (moves && !respan) {
        // In the order the settings give them: left, top, width, height.
        FWindow.move(area.left(), FWindow.y());
        FWindow.move(FWindow.x(), area.top());
        FWindow.resize(area.width(), FWindow.height());
        FWindow.resize(FWindow.width(), area.height());
    }
    FCheck.start();
    if (fullScreen) {
        RequestFullScreenMonitors(*placement.FullScreen);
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
    const std::vector<TMonitor> monitors = Monitors();
    const int chosen = FindMonitor(monitors, FStored.Monitor);
    for (std::size_t i = 0; i < monitors.size(); ++i)
        add(MonitorCaption(monitors[i]), MonitorCaption(monitors[i]), static_cast<int>(i) == chosen);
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
    store.WriteString(kSetMonitor.Name, monitor);
}

void TWindowPlace::RequestFullScreenMonitors(const TFullScreenMonitors& monitors) {
    // Window managers that know the hint span the named monitors (in the X server's order, which lists the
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
    const std::uint32_t edges[4] = {
        static_cast<std::uint32_t>(monitors.Top), static_cast<std::uint32_t>(monitors.Bottom),
        static_cast<std::uint32_t>(monitors.Left), static_cast<std::uint32_t>(monitors.Right)};
    // On a window not yet mapped the property is read when it is; on a mapped one the message asks for it.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 4, edges);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    for (int i = 0; i < 4; ++i)
        event.data.data32[i] = edges[i];
    event.data.data32[4] = 1;  // a normal application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    std::free(atom);
}

}  // namespace quorvel
