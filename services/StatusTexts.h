#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "services/Board.h"

namespace quorvel {

// The last report message the window showed.
struct TLastReport {
    // 0 before the first one.
    std::int64_t ReceivedUnixMs = 0;
    std::string Sender;
    int Panels = 0;
    std::uint64_t Bytes = 0;
};

// Everything /status and /metrics tell, taken from the board at one moment on the window's thread.
struct TBoardSnapshot {
    std::int64_t UptimeMs = 0;
    TWindowState Window = TWindowState::Hidden;
    int PanelsShown = 0;
    TLastReport LastReport;
    std::optional<QString> MessageLine;
    TBoardErrors Errors;
    TFeedCounters Feed;
    std::int64_t LastDatagramUnixMs = 0;
    bool ErrorBoxOpen = false;
    std::optional<TFeedGroup> Group;
};

// Takes the snapshot; the last report and the uptime are the status server's own.
TBoardSnapshot TakeSnapshot(const IBoard& board, const TLastReport& lastReport, std::int64_t uptimeMs);

// The JSON document of GET /status.
QByteArray StatusJson(const TBoardSnapshot& board);
// The Prometheus text of GET /metrics.
QByteArray MetricsText(const TBoardSnapshot& board);

}  // namespace quorvel
