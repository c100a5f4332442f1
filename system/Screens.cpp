/*
 * Builds the list of monitors from Qt's screens, turns monitors into stored captions and back, and
 * derives window rectangles from such a list. Monitors converts each QScreen and, when XWayland
 * has made up a name, gathers the compositor's outputs and lets NameAfterCompositor merge them in
 * by rectangle. MonitorCaption and FindMonitor are a pair: both rely on Identity and the same
 * separator, so a change to either affects captions that are already stored. The remaining
 * functions work on the list they are given and ask the window system nothing.
 */
#include "system/Screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdint>

#include "core/Errors.h"
#include "system/DisplayConfig.h"
#include "system/SwaySocket.h"
#include "system/WaylandOutputs.h"

namespace quorvel {

// Trims twice: first so that trailing blanks don't hide the dash from the test, then to drop
// blanks that stood before the dash. One dash at most is removed.
std::string EdidText(const QString& told) {
    QString text = told.trimmed();
    // An EDID text shorter than its field ends in a line feed, which Qt's parser turns into a dash.
    if (text.endsWith(u'-'))
        text.chop(1);
    return text.trimmed().toStdString();
}

namespace {
TMonitor FromScreen(const QScreen* screen) {
    const QRect r = screen->geometry();
    TMonitor monitor(r.left(), r.top(), r.width(), r.height());
    monitor.Name = screen->name().toStdString();
    monitor.Manufacturer = EdidText(screen->manufacturer());
    monitor.Model = EdidText(screen->model());
    monitor.Serial = EdidText(screen->serialNumber());
    return monitor;
}

// XWayland names its outputs in the order they came, anew after each replug: "XWAYLAND0", "XWAYLAND1", ...
bool NamedByXWayland(const TMonitor& monitor) {
    return monitor.Name.rfind("XWAYLAND", 0) == 0;
}

// FindMonitor splits stored captions at these bytes, so captions stored with another separator
// would no longer split into name and identity.
constexpr char kSeparator[] = " \u2014 ";

// Maker, model and serial number, as far as known.
std::string Identity(const TMonitor& monitor) {
    std::string about = monitor.Manufacturer;
    for (const std::string* part : {&monitor.Model, &monitor.Serial}) {
        // A part equal to the maker is left out: maker "EPSON", model "EPSON" and serial "4711"
        // give "EPSON 4711".
        if (!part->empty() && *part != monitor.Manufacturer)
            about += (about.empty() ? "" : " ") + *part;
    }
    return about;
}

// The earliest match wins; -1 lets FindMonitor fall through to its next rule.
template <typename Test>
int FirstMonitor(const std::vector<TMonitor>& monitors, Test test) {
    const auto found = std::find_if(monitors.begin(), monitors.end(), test);
    return found == monitors.end() ? -1 : static_cast<int>(found - monitors.begin());
}
}  // namespace

std::vector<TMonitor> Monitors() {
    std::vector<TMonitor> result;
    // Qt lists the primary screen first.
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back(FromScreen(screen));
    // The compositor is asked only when a name is XWayland's own. Whatever is to be added to the
    // outputs must be there before NameAfterCompositor copies from them.
    if (std::any_of(result.begin(), result.end(), NamedByXWayland)) {
        std::vector<TMonitor> outputs = WaylandOutputs();
        AddSerialNumbers(outputs, MutterMonitors());
        AddSerialNumbers(outputs, SwayMonitors());
        NameAfterCompositor(result, outputs);
    }
    return result;
}

std::string MonitorCaption(const TMonitor& monitor) {
    const std::string about = Identity(monitor);
    return about.empty() ? monitor.Name : monitor.Name + kSeparator + about;
}

int FindMonitor(const std::vector<TMonitor>& monitors, const std::string& stored) {
    // SystemName is empty for monitors that kept their name, so an empty text would match one of
    // them in the last rule below.
    if (stored.empty())
        return -1;
    int found = FirstMonitor(monitors, [&](const TMonitor& m) { return MonitorCaption(m) == stored; });
    // For "HDMI-1 — EPSON projector 4711" the split is at 6 and the name is "HDMI-1". Without a
    // separator the split is npos, and the name is the whole text.
    const std::size_t split = stored.find(kSeparator);
    const std::string name = stored.substr(0, split);
    if (found < 0)
        found = FirstMonitor(monitors, [&](const TMonitor& m) { return m.Name == stored || m.Name == name; });
    if (found < 0 && split != std::string::npos) {
        // Only a display that is told apart from every other: two of a kind without serial numbers are not.
        const std::string identity = stored.substr(split + sizeof kSeparator - 1);
        const auto same = [&](const TMonitor& m) { return Identity(m) == identity; };
        if (!identity.empty() && std::count_if(monitors.begin(), monitors.end(), same) == 1)
            found = FirstMonitor(monitors, same);
    }
    if (found < 0)
        found = FirstMonitor(monitors, [&](const TMonitor& m) { return m.SystemName == stored; });
    return found;
}

void NameAfterCompositor(std::vector<TMonitor>& monitors, const std::vector<TMonitor>& outputs) {
    for (TMonitor& monitor : monitors) {
        if (!NamedByXWayland(monitor))
            continue;
        // All four numbers must agree; of several outputs with the same rectangle, the first named
        // one is taken.
        const auto output = std::find_if(outputs.begin(), outputs.end(),
                                         [&](const TMonitor& o) { return !o.Name.empty() && o.SameArea(monitor); });
        if (output == outputs.end())
            continue;
        // Saved before the name is overwritten, so that FindMonitor still recognises a text stored
        // under the X server's name.
        monitor.SystemName = monitor.Name;
        monitor.Name = output->Name;
        for (auto part : {&TMonitor::Manufacturer, &TMonitor::Model, &TMonitor::Serial}) {
            // An empty part doesn't replace what Qt read from the screen.
            if (!((*output).*part).empty())
                monitor.*part = (*output).*part;
        }
    }
}

TMonitor DefaultWindowPlace(const std::vector<TMonitor>& monitors) {
    if (monitors.size() == 1)
        return TMonitor{0, 0, monitors[0].Width, monitors[0].Height};
    // One monitor was dealt with above, so this stops just the empty list, and must do so before
    // the access below.
    CheckListIndex(1, static_cast<long long>(monitors.size()));
    return monitors[1];
}

TMonitor VirtualDesktop(const std::vector<TMonitor>& monitors) {
    if (monitors.empty())
        return TMonitor{};
    // In 64 bits: monitors far apart could span more than an int.
    long long left = monitors[0].Left, top = monitors[0].Top;
    // Right and bottom are exclusive edges. Monitors at (-1920, 0) of 1920x1080 and at (0, 0) of
    // 2560x1440 give left -1920, right 2560 and bottom 1440, hence 4480x1440.
    long long right = left + monitors[0].Width, bottom = top + monitors[0].Height;
    for (const TMonitor& m : monitors) {
        left = std::min<long long>(left, m.Left);
        top = std::min<long long>(top, m.Top);
        right = std::max(right, static_cast<long long>(m.Left) + m.Width);
        bottom = std::max(bottom, static_cast<long long>(m.Top) + m.Height);
    }
    // Left and top come from ints and fit again; the width and height may not, and are capped.
    return TMonitor{static_cast<int>(left), static_cast<int>(top),
                    static_cast<int>(std::min<long long>(right - left, INT32_MAX)),
                    static_cast<int>(std::min<long long>(bottom - top, INT32_MAX))};
}

}  // namespace quorvel
