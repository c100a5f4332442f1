#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTimer>

#include "tools/send/Datagrams.h"
#include "tools/send/ReportJson.h"

namespace quorvel::testing {

// Runs the event loop, as the program does, until the condition holds or the time is up; false then.
// (QTest::qWaitFor handles about one event per 10 ms, too slow for hundreds of datagrams.)
template <typename Condition>
bool RunEventLoopUntil(Condition condition, int milliseconds = 20000) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

// A report of the panels, 1440 rows among them, padded after its end to exactly the largest message; its
// panels are titled "<team> 0", "<team> 1" and on.
inline std::string MaximalReportMessage(const QString& team = "Team", int panelCount = 120) {
    QJsonArray panels;
    const int rowsPerPanel = 1440 / panelCount;
    for (int p = 0; p < panelCount; ++p) {
        QJsonArray rows;
        for (int r = 0; r < rowsPerPanel; ++r) {
            rows.append(QJsonArray{
                QStringLiteral("Player %1-%2").arg(p).arg(r), QJsonObject{{"text", "7"}, {"bar", 1}},
                QJsonObject{{"text", QString::number(p * rowsPerPanel + r)}, {"color", "clYellow"}, {"bar", 2}}});
        }
        panels.append(QJsonObject{{"title", QStringLiteral("%1 %2").arg(team).arg(p)},
                                  {"columns", QJsonArray{"Player", "Round", "Total"}},
                                  {"rows", rows}});
    }
    std::string message =
        BuildReportMessage(QJsonDocument(QJsonObject{{"panels", panels}}).toJson(), TTextEncoding::Utf8);
    EXPECT_LE(message.size(), 199700u);
    message.resize(199700, ' ');
    return message;
}

// One of the largest report messages: its team and its number of panels.
struct TLargestReport {
    TLargestReport(const char* team, int panelCount = 120) : Team(team), PanelCount(panelCount) {}
    QString Team;
    int PanelCount;
};

// The datagrams of the largest report messages, one after the other: a hundred full fragments and an end
// marker each.
inline std::vector<std::string> LargestMessages(const std::vector<TLargestReport>& reports) {
    std::vector<std::string> all;
    for (const TLargestReport& report : reports) {
        const std::vector<std::string> datagrams =
            MessageDatagrams(MaximalReportMessage(report.Team, report.PanelCount));
        EXPECT_EQ(datagrams.size(), 101u);
        all.insert(all.end(), datagrams.begin(), datagrams.end());
    }
    return all;
}

}  // namespace quorvel::testing
