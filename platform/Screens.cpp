/*
 * Reads Qt's screens afresh at each call and copies each geometry into plain numbers, so the
 * results hold no screen pointers and do not follow later changes.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

namespace {
TMonitor FromScreen(const QScreen* screen) {
    const QRect r = screen->geometry();
    return TMonitor{r.left(), r.top(), r.width(), r.height()};
}
}  // namespace

std::vector<TMonitor> Monitors() {
    std::vector<TMonitor> result;
    // Qt lists the primary screen first.
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(FromScreen(screen));
    return result;
}

TMonitor PrimaryScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen connected the result is 0 by 0.
    return screen != nullptr ? FromScreen(screen) : TMonitor{};
}

}  // namespace quorvel
