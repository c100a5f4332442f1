#include "shell/Application.h"

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace quorvel {

bool WindowManagerRunning() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    // Only a window manager redirects the root window's structure requests, and only one may.
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0; xcb_screen_next(&roots)) {
        const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(connection, roots.data->root);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection, cookie, nullptr), &std::free);
        if (reply && (reply->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0)
            return true;
    }
    return false;
}

TApplication::TApplication(QWidget& window, TMinimizeMode mode) : FWindow(window), FMode(mode) {
    FEcho.setSingleShot(true);
    FEcho.setInterval(1000);
    connect(&FEcho, &QTimer::timeout, this, &TApplication::FollowWindow);
    FWindow.installEventFilter(this);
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
    return WindowManagerRunning();
}

void TApplication::ExpectEcho() {
    if (FEcho.interval() > 0)
        FEcho.start();
}

void TApplication::Minimize() {
    if (FMinimized)
        return;
    FMinimized = true;
    ExpectEcho();
    if (Iconifies())
        FWindow.showMinimized();
    else
        FWindow.hide();
}

void TApplication::Restore() {
    if (!FMinimized)
        return;
    FMinimized = false;
    ExpectEcho();
    if (FWindow.isMinimized())
        FWindow.setWindowState(FWindow.windowState() & ~Qt::WindowMinimized);
    if (!FWindow.isVisible())
        FWindow.show();
    FWindow.raise();
    FWindow.activateWindow();
    if (OnRestore)
        OnRestore();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    // A window manager reports each of our requests back, possibly after a later request of ours: a report of
    // an iconify that a restore has overtaken must not count as the user's doing.
    if (watched == &FWindow && event->type() == QEvent::WindowStateChange && !FEcho.isActive())
        FollowWindow();
    return QObject::eventFilter(watched, event);
}

void TApplication::FollowWindow() {
    // A hidden window can only be brought back by the program itself.
    if (!FWindow.isVisible())
        return;
    const bool minimized = FWindow.isMinimized();
    if (minimized == FMinimized)
        return;
    FMinimized = minimized;
    if (!minimized && OnRestore)
        OnRestore();
}

}  // namespace quorvel
