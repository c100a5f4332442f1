#include "system/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdint>

#include "core/Errors.h"

namespace quorvel {

namespace {
TMonitor FromScreen(const QScreen* screen) {
    const QRect r = screen->geometry();
    TMonitor monitor(r.left(), r.top(), r.width(), r.height());
    monitor.Name = screen->name().toStdString();
    monitor.Manufacturer = screen->manufacturer().trimmed().toStdString();
    monitor.Model = screen->model().trimmed().toStdString();
    return monitor;
}
}  // namespace

std::vector<TMonitor> Monitors() {
    std::vector<TMonitor> result;
    // Qt lists the primary screen first.
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(FromScreen(screen));
    return result;
}

std::string MonitorCaption(const TMonitor& monitor) {
    std::string about = monitor.Manufacturer;
    if (!monitor.Model.empty() && monitor.Model != monitor.Manufacturer)
        about += (about.empty() ? "" : " ") + monitor.Model;
    if (about.empty())
        return monitor.Name;
    return monitor.Name + " \u2014 " + about;
}

TMonitor DefaultWindowPlace(const std::vector<TMonitor>& monitors) {
    if (monitors.size() == 1)
        return TMonitor{0, 0, monitors[0].Width, monitors[0].Height};
    CheckListIndex(1, static_cast<long long>(monitors.size()));
    return monitors[1];
}

TMonitor VirtualDesktop(const std::vector<TMonitor>& monitors) {
    if (monitors.empty())
        return TMonitor{};
    // In 64 bits: monitors far apart could span more than an int.
    long long left = monitors[0].Left, top = monitors[0].Top;
    long long right = left + monitors[0].Width, bottom = top + monitors[0].Height;
    for (const TMonitor& m : monitors) {
        left = std::min<long long>(left, m.Left);
        top = std::min<long long>(top, m.Top);
        right = std::max(right, static_cast<long long>(m.Left) + m.Width);
        bottom = std::max(bottom, static_cast<long long>(m.Top) + m.Height);
    }
    return TMonitor{static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(std::min<long long>(right - left, INT32_MAX)),
                    static_cast<int>(std::min<long long>(bottom - top, INT32_MAX))};
}

}  // namespace quorvel
