/*
 * Talks to sway over its command socket to put one X window full screen on a chosen output. A
 * single connection carries two requests: the layout tree, then, if needed, a command. The tree is
 * searched twice, first for the output whose rectangle equals the wanted area, then for the window
 * and the output above it. False is also the answer while the window is not in the tree yet, so a
 * caller can simply ask again later.
 */
#include "platform/SwayOutputs.h"

#include <cstdlib>
#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "system/SwaySocket.h"

namespace quorvel {

namespace {

QRect RectOf(const QJsonObject& node) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                 rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
}

// The X window's node below the given one, with the output it is on.
bool FindWindow(const QJsonObject& node, unsigned long window, const QString& output, QJsonObject& found,
                QString& foundOutput) {
    // An output passes its name down to all below it; other nodes hand on the name they were
    // given.
    const QString here = node.value(QStringLiteral("type")).toString() == QStringLiteral("output")
                             ? node.value(QStringLiteral("name")).toString()
                             : output;
    // Nodes whose number is null or absent read as -1, which no unsigned window number equals.
    if (node.value(QStringLiteral("window")).toDouble(-1) == static_cast<double>(window)) {
        found = node;
        foundOutput = here;
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (FindWindow(child.toObject(), window, here, found, foundOutput))
                return true;
        }
    }
    return false;
}

}  // namespace

bool SwayRunning() {
    const char* socket = std::getenv("SWAYSOCK");
    return socket != nullptr && *socket != '\0';
}

bool SwayFullScreenOn(unsigned long window, const QRect& area) {
    TSwaySocket socket;
    // The number is 0 while the widget has no native window.
    if (!socket.Open() || window == 0)
        return false;
    const std::optional<QByteArray> tree = socket.Ask(TSwaySocket::kGetTree, QByteArray());
    if (!tree)
        return false;
    const QJsonObject root = QJsonDocument::fromJson(*tree).object();
    QString output;
    for (const QJsonValue node : root.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject candidate = node.toObject();
        // The tree's first output holds the scratchpad and has no place.
        if (candidate.value(QStringLiteral("type")).toString() == QStringLiteral("output") &&
            !candidate.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("__")) &&
            RectOf(candidate) == area)
            output = candidate.value(QStringLiteral("name")).toString();
    }
    QJsonObject view;
    QString on;
    if (output.isEmpty() || !FindWindow(root, window, QString(), view, on))
        return false;
    // Mode 1 is full screen on one workspace; mode 2, across all outputs, does not count as done.
    if (on == output && view.value(QStringLiteral("fullscreen_mode")).toInt() == 1)
        return true;
    // Criteria name the X window by its number; a full-screen window leaves full screen to change outputs.
    const QString criteria = QStringLiteral("[id=%1] ").arg(window);
    // Commas keep the criteria for the commands that follow, where a semicolon would drop them:
    // [id=42] governs all three.
    QString command = criteria + QStringLiteral("fullscreen disable, move container to output \"%1\", ").arg(output);
    command += QStringLiteral("fullscreen enable");
    const std::optional<QByteArray> answer = socket.Ask(TSwaySocket::kRunCommand, command.toUtf8());
    if (!answer)
        return false;
    // Sway reports on each command separately, and one failure makes the whole move count as
    // failed.
    for (const QJsonValue result : QJsonDocument::fromJson(*answer).array()) {
        if (!result.toObject().value(QStringLiteral("success")).toBool())
            return false;
    }
    return true;
}

}  // namespace quorvel
