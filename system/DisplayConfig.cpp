#include "system/DisplayConfig.h"

#include <algorithm>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace quorvel {

namespace {
constexpr char kService[] = "org.gnome.Mutter.DisplayConfig";
// How long the compositor may take to answer; it answers at once unless it hangs.
constexpr int kTimeout = 1000;
}  // namespace

std::vector<TMonitor> MutterMonitors() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked only where it runs: a call to a missing service could start one by activation, or wait for it.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kService).value())
        return {};
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/gnome/Mutter/DisplayConfig"), kService, QStringLiteral("GetCurrentState"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kTimeout);
    // (serial, monitors, logical monitors, properties); each monitor ((connector, vendor, product, serial), modes,
    // properties).
    if (reply.type() != QDBusMessage::ReplyMessage ||
        reply.signature() != QStringLiteral("ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"))
        return {};
    std::vector<TMonitor> result;
    const QDBusArgument monitors = reply.arguments().at(1).value<QDBusArgument>();
    monitors.beginArray();
    while (!monitors.atEnd()) {
        QString connector, vendor, product, serial;
        monitors.beginStructure();
        monitors.beginStructure();
        monitors >> connector >> vendor >> product >> serial;
        monitors.endStructure();
        // The modes and the properties.
        monitors.asVariant();
        monitors.asVariant();
        monitors.endStructure();
        TMonitor monitor;
        monitor.Name = connector.toStdString();
        monitor.Manufacturer = vendor.trimmed().toStdString();
        monitor.Model = product.trimmed().toStdString();
        monitor.Serial = serial.trimmed().toStdString();
        result.push_back(monitor);
    }
    monitors.endArray();
    return result;
}

void AddSerialNumbers(std::vector<TMonitor>& outputs, const std::vector<TMonitor>& monitors) {
    for (TMonitor& output : outputs) {
        const auto same = std::find_if(monitors.begin(), monitors.end(),
                                       [&](const TMonitor& monitor) { return monitor.Name == output.Name; });
        if (same != monitors.end() && output.Serial.empty())
            output.Serial = same->Serial;
    }
}

}  // namespace quorvel
