/*
 * Turns the board's state into the two texts that the status server sends. TakeSnapshot copies the
 * values out of the board, and StatusJson and MetricsText then format that copy without touching
 * the board again. Both take their counters from one table, so a counter added there appears in
 * both texts. A value that does not exist yet is null in the JSON, while the metrics give a time
 * of 0 or leave the series out.
 */
#include "services/StatusTexts.h"

#include <vector>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

// UTC makes Qt end the text with "Z": 0 would give 1970-01-01T00:00:00.000Z, so the callers test
// for a time above 0 first.
QString IsoTime(qint64 unixMs) {
    return QDateTime::fromMSecsSinceEpoch(unixMs, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Fixed notation with three decimals keeps every millisecond: 1700000000123 becomes
// "1700000000.123", where Qt's default of six significant digits would round it to 1.7e+09.
QByteArray Seconds(std::int64_t milliseconds) {
    return QByteArray::number(static_cast<double>(milliseconds) / 1000.0, 'f', 3);
}

// Name and Help point to string literals, so entries can be copied freely and outlive the
// snapshot; Value is a copy.
struct TBoardCounter {
    const char* Name;
    const char* Help;
    std::uint64_t Value;
};

// The board's counters, by their names in /status and, with a prefix and suffix, in /metrics.
std::vector<TBoardCounter> BoardCounters(const TBoardSnapshot& board) {
    // The order here is the order in /metrics; /status does not follow it, because QJsonObject
    // sorts its keys. Renaming an entry renames it for the readers of both texts.
    const TFeedCounters& feed = board.Feed;
    return {
        {"datagrams", "Datagrams the feed handled.", feed.Datagrams},
        {"messages", "Messages assembled from fragments.", feed.Messages},
        {"reports", "Report messages.", feed.Reports},
        {"text_messages", "Text messages.", feed.TextMessages},
        {"hide_commands", "Hide commands (MINIMIZE).", feed.HideCommands},
        {"errors_shown", "Errors shown in the standard error report.", board.Errors.Shown},
        {"dropped_queue_full", "Datagrams the system dropped because the receive queue was full.",
         feed.DroppedQueueFull},
        {"fragments_discarded", "Held fragments discarded before their message ended.", feed.FragmentsDiscarded},
        {"duplicates_dropped", "Duplicated fragments dropped.", feed.DuplicatesDropped},
        {"senders_refused", "Datagrams refused because their sender is not listed.", feed.SendersRefused},
        {"messages_incomplete", "Messages not shown because a pause had dropped their beginning.",
         feed.IncompleteMessages},
        {"datagrams_cut", "Datagrams longer than the 1999 bytes read, cut.", feed.DatagramsCut},
        {"fragments_evicted", "Held fragments dropped to make room for another sender's.", feed.FragmentsEvicted},
        {"errors_noted", "Errors kept for the desk and not shown.", board.Errors.Noted},
    };
}

// Builds one whole metric of three lines. For "quorvel_window_shown" and "1" the last two are "#
// TYPE quorvel_window_shown gauge" and "quorvel_window_shown 1". The help goes in as it is, so it
// must hold no line break or backslash, which the format would want escaped.
QByteArray Gauge(const char* name, const char* help, const QByteArray& value) {
    return QByteArray("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n" + name + " " + value + "\n";
}

}  // namespace

// Each call reads the board anew, so two requests may see different values, but one text is made
// from one snapshot throughout.
TBoardSnapshot TakeSnapshot(const IBoard& board, const TLastReport& lastReport, std::int64_t uptimeMs) {
    TBoardSnapshot snapshot;
    snapshot.UptimeMs = uptimeMs;
    snapshot.Window = board.WindowState();
    snapshot.PanelsShown = board.PanelsShown();
    snapshot.LastReport = lastReport;
    snapshot.MessageLine = board.MessageLine();
    snapshot.Errors = board.Errors();
    snapshot.Feed = board.FeedCounters();
    snapshot.LastDatagramUnixMs = board.LastDatagramUnixMs();
    snapshot.ErrorBoxOpen = board.ErrorBoxOpen();
    snapshot.Group = board.FeedGroup();
    return snapshot;
}

QByteArray StatusJson(const TBoardSnapshot& board) {
    QJsonObject status;
    status.insert(QStringLiteral("version"), QStringLiteral(QUORVEL_VERSION));
    // Divided as a double to keep the fraction: 1500 ms gives 1.5.
    status.insert(QStringLiteral("uptime_seconds"), static_cast<double>(board.UptimeMs) / 1000.0);
    status.insert(QStringLiteral("window"), board.Window == TWindowState::Hidden      ? QStringLiteral("hidden")
                                            : board.Window == TWindowState::Minimized ? QStringLiteral("minimized")
                                                                                      : QStringLiteral("shown"));
    // Also after a restart, when the panels came from the service manager's store and no report from the feed.
    status.insert(QStringLiteral("panels_shown"), board.PanelsShown);
    const TLastReport& report = board.LastReport;
    // A time of 0 marks that no report has come yet; the key then stays in the document as null,
    // so that readers find it either way.
    if (report.ReceivedUnixMs > 0) {
        QJsonObject last;
        last.insert(QStringLiteral("received"), IsoTime(report.ReceivedUnixMs));
        last.insert(QStringLiteral("sender"), QString::fromStdString(report.Sender));
        last.insert(QStringLiteral("panels"), report.Panels);
        // QJsonValue takes no unsigned 64-bit integer, hence the signed cast; only a count beyond
        // 2^63 - 1 would turn negative.
        last.insert(QStringLiteral("bytes"), static_cast<qint64>(report.Bytes));
        status.insert(QStringLiteral("last_report"), last);
    } else {
        status.insert(QStringLiteral("last_report"), QJsonValue::Null);
    }
    // An empty line that is set gives "", and only a missing one gives null. Both branches are
    // made a QJsonValue because the conditional operator needs one common type.
    status.insert(QStringLiteral("last_text"),
                  board.MessageLine ? QJsonValue(*board.MessageLine) : QJsonValue(QJsonValue::Null));
    if (board.Errors.LastUnixMs > 0) {
        QJsonObject last;
        last.insert(QStringLiteral("text"), QString::fromStdString(board.Errors.LastMessage));
        last.insert(QStringLiteral("time"), IsoTime(board.Errors.LastUnixMs));
        status.insert(QStringLiteral("last_error"), last);
    } else {
        status.insert(QStringLiteral("last_error"), QJsonValue::Null);
    }
    QJsonObject counts;
    for (const TBoardCounter& counter : BoardCounters(board))
        counts.insert(QLatin1String(counter.Name), static_cast<qint64>(counter.Value));
    status.insert(QStringLiteral("counters"), counts);
    return QJsonDocument(status).toJson(QJsonDocument::Indented);
}

QByteArray MetricsText(const TBoardSnapshot& board) {
    QByteArray text;
    for (const TBoardCounter& counter : BoardCounters(board)) {
        // The prefix and suffix are added only here: "datagrams" in /status is
        // "quorvel_datagrams_total" in /metrics.
        const QByteArray name = QByteArray("quorvel_") + counter.Name + "_total";
        text += "# HELP " + name + " " + counter.Help + "\n# TYPE " + name + " counter\n" + name + " " +
                QByteArray::number(static_cast<qulonglong>(counter.Value)) + "\n";
    }
    text += Gauge("quorvel_uptime_seconds", "Seconds since the board started.", Seconds(board.UptimeMs));
    // Minimized and hidden both give 0 here; only /status tells them apart.
    text += Gauge("quorvel_window_shown", "Whether the window is on the screen.",
                  board.Window == TWindowState::Shown ? "1" : "0");
    // Before the first report this reads "0.000", where /status has null.
    text += Gauge("quorvel_last_report_timestamp_seconds",
                  "When the last report shown was received (Unix time), 0 before the first.",
                  Seconds(board.LastReport.ReceivedUnixMs));
    text += Gauge("quorvel_last_datagram_timestamp_seconds",
                  "When the last datagram was received (Unix time), 0 before the first.",
                  Seconds(board.LastDatagramUnixMs));
    // Any box on the window: the standard error report's, or the socket error's at start-up.
    text += Gauge("quorvel_error_box_open", "Whether a message box waits on the window for someone to close it.",
                  board.ErrorBoxOpen ? "1" : "0");
    // Without a group both metrics are left out, which differs from a group with no interfaces:
    // that one gives the heading without a series, and a count of 0.
    if (board.Group) {
        text +=
            "# HELP quorvel_feed_group_info The multicast group the feed listens to, one series for each interface "
            "it is joined on.\n# TYPE quorvel_feed_group_info gauge\n";
        const QByteArray group = QByteArray::fromStdString(board.Group->Group.ToString());
        // The heading is written once, above all the series, so Gauge, which repeats it with each
        // value, does not fit. Interfaces eth0 and eth1 give two lines, alike but for the
        // interface label, each with the value 1.
        for (const std::string& name : board.Group->Interfaces)
            text += "quorvel_feed_group_info{group=\"" + group + "\",interface=\"" + QByteArray::fromStdString(name) +
                    "\"} 1\n";
        text += Gauge("quorvel_feed_group_interfaces", "Interfaces the feed is a member of its group on.",
                      QByteArray::number(static_cast<qulonglong>(board.Group->Interfaces.size())));
    }
    return text;
}

}  // namespace quorvel
