#include "platform/Application.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "platform/SwayOutputs.h"

namespace quorvel {

xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

namespace {

template <typename Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
TReply<Reply> Owned(Reply* reply) {
    return TReply<Reply>(reply, &std::free);
}

// The ICCCM state of a window that its window manager has iconified.
constexpr std::uint32_t kIconicState = 3;

bool Iconic(xcb_connection_t* connection, xcb_window_t window) {
    const char name[] = "WM_STATE";
    auto atom =
        Owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    auto state = Owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom->atom, atom->atom, 0, 1), nullptr));
    if (!state || state->format != 32 || xcb_get_property_value_length(state.get()) < 4)
        return false;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) == kIconicState;
}

}  // namespace

bool WindowManagerRunning() {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr)
        return false;
    // Only a window manager redirects the root window's structure requests, and only one may.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0; xcb_screen_next(&roots)) {
        auto reply = Owned(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, roots.data->root), nullptr));
        if (reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0)
            return true;
    }
    return false;
}

bool WindowManagerSupports(const char* hint) {
    xcb_connection_t* connection = X11Connection();
    if (connection == nullptr || !WindowManagerRunning())
        return false;
    const auto intern = [&](const char* name) {
        auto atom = Owned(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
        return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    const xcb_atom_t supported = intern("_NET_SUPPORTED");
    const xcb_atom_t wanted = intern(hint);
    if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Window managers list a few hundred hints at most.
    auto list = Owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!list || list->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    return std::find(atoms, atoms + count, wanted) != atoms + count;
}

bool WindowViewable(const QWidget& window) {
    xcb_connection_t* connection = X11Connection();
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    if (connection == nullptr || id == 0)
        return false;
    auto attributes =
        Owned(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !Iconic(connection, id);
}

TApplication::TApplication(QWidget& window, TMinimizeMode mode) : FWindow(window), FMode(mode) {
    FEcho.setSingleShot(true);
    FEcho.setInterval(1000);
    connect(&FEcho, &QTimer::timeout, this, &TApplication::FollowWindow);
    FIconifyCheck.setSingleShot(true);
    FIconifyCheck.setInterval(500);
    connect(&FIconifyCheck, &QTimer::timeout, this, &TApplication::CheckIconified);
    FWindow.installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool TApplication::Iconifies() const {
    switch (FMode) {
        case TMinimizeMode::Iconify:
            return true;
        case TMinimizeMode::Hide:
            return false;
        case TMinimizeMode::Auto:
            break;
    }
    // Sway has no minimize: it tells an X window that is not focused that it is iconified, and shows it all the
    // same.
    return WindowManagerRunning() && !SwayRunning();
}

bool TApplication::OffScreen() const {
    return !FWindow.isVisible() || FWindow.isMinimized();
}

void TApplication::ExpectEcho() {
    if (FEcho.interval() > 0)
        FEcho.start();
}

void TApplication::Minimize() {
    if (FMinimized && OffScreen())
        return;
    FMinimized = true;
    ExpectEcho();
    if (!Iconifies()) {
        // The other windows stay: the preferences dialog holds the feed back, and hidden it would have no way
        // back to the screen.
        FWindow.hide();
        return;
    }
    FCompanions.clear();
    for (QWidget* other : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = other->windowType();
        if (other != &FWindow && other->isVisible() && !other->isMinimized() &&
            (type == Qt::Window || type == Qt::Dialog))
            FCompanions.emplace_back(other);
    }
    FIconifySeen = false;
    FWindow.showMinimized();
    for (const QPointer<QWidget>& other : FCompanions) {
        if (other)
            other->showMinimized();
    }
    FIconifyCheck.start();
}

void TApplication::CheckIconified() {
    if (!FMinimized || FIconifySeen || !WindowViewable(FWindow))
        return;
    // The window manager ignored the request: the window is hidden instead, and comes back the same way. The
    // other windows stay, as without a window manager; Qt is told that they were never iconified.
    FWindow.hide();
    for (const QPointer<QWidget>& other : FCompanions) {
        if (other && other->isMinimized())
            other->setWindowState(other->windowState() & ~Qt::WindowMinimized);
    }
    FCompanions.clear();
}

void TApplication::Restore() {
    if (!FMinimized && !OffScreen())
        return;
    FMinimized = false;
    FIconifyCheck.stop();
    ExpectEcho();
    if (FWindow.isMinimized())
        FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowMinimized);
    if (!FWindow.isVisible())
        FWindow.show();
    FWindow.raise();
    // Its message boxes block it, so the last of them takes the focus.
    if (!RaiseOwnWindows())
        FWindow.activateWindow();
    RestoreCompanions();
    if (OnRestore)
        OnRestore();
}

bool TApplication::RaiseOwnWindows() {
    // A window mapped or raised goes above every other one where no window manager keeps a window's boxes
    // above it: an open error box would stay hidden behind the window, and every later error behind it.
    QWidget* last = nullptr;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != &FWindow && other->parentWidget() == &FWindow && other->isVisible() && !other->isMinimized()) {
            other->raise();
            last = other;
        }
    }
    if (last != nullptr)
        last->activateWindow();
    return last != nullptr;
}

void TApplication::FocusModalBox() {
    if (!FWindow.isActiveWindow())
        return;
    QWidget* last = nullptr;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other->parentWidget() == &FWindow && other->isVisible() && !other->isMinimized() &&
            other->windowModality() != Qt::NonModal)
            last = other;
    }
    if (last != nullptr)
        last->activateWindow();
}

void TApplication::RestoreCompanions() {
    // After the window, so a modal dialog comes back above it and has the focus.
    for (const QPointer<QWidget>& other : FCompanions) {
        if (!other || !other->isVisible())
            continue;
        if (other->isMinimized())
            other->setWindowState(other->windowState() & ~Qt::WindowMinimized);
        other->raise();
        other->activateWindow();
    }
    FCompanions.clear();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    // A window manager reports each of our requests back, possibly after a later request of ours: a report of
    // an iconify that a restore has overtaken must not count as the user's doing.
    if (watched == &FWindow && event->type() == QEvent::WindowStateChange && !FEcho.isActive())
        FollowWindow();
    // A window manager may give the focus to the window as it maps it, after our request for the box's: the
    // window is blocked by its box, so the box takes the focus back, as a click on the window would have it.
    if (watched == &FWindow && event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, &TApplication::FocusModalBox, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

bool TApplication::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !FIconifyCheck.isActive())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
        static_cast<const xcb_unmap_notify_event_t*>(message)->window == FWindow.internalWinId())
        FIconifySeen = true;
    return false;
}

void TApplication::FollowWindow() {
    // A hidden window can only be brought back by the program itself.
    if (!FWindow.isVisible())
        return;
    const bool minimized = FWindow.isMinimized();
    if (minimized == FMinimized)
        return;
    FMinimized = minimized;
    if (minimized)
        return;
    FIconifyCheck.stop();
    RestoreCompanions();
    if (OnRestore)
        OnRestore();
}

}  // namespace quorvel
