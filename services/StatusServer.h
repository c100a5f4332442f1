#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include "services/Board.h"
#include "services/BoardCalls.h"
#include "services/FrameCapture.h"
#include "services/StatusLimits.h"
#include "services/StatusTexts.h"

namespace quorvel {

// The status server's settings: "StatusPort" (0 or missing: no server), "StatusAddress" and "StatusClients" (the
// clients served, in the syntax of "FeedSenders"; empty: every client).
struct TStatusSettings {
    int Port = 0;
    std::string Address = "127.0.0.1";
    std::string Clients;
};

// Reads the status server's settings from the settings key, without creating it.
TStatusSettings ReadStatusSettings();

// The read-only HTTP server for the scoring desk: GET /status (JSON), /frame.png (the window's pixels) and
// /metrics (Prometheus text). It runs on a thread of its own, where the PNG is encoded too; the window's thread
// only takes the snapshots, and a picture only when the window changed since the last one.
class TStatusServer : public QObject {
    Q_OBJECT

  public:
    TStatusServer(IBoard& board, QObject* parent, TStatusLimits limits = {});
    ~TStatusServer() override;

    // Listens on the address and port; a failure is reported once in the standard error report, with the reason,
    // and leaves no server. A port of 0 or less starts nothing.
    bool Start(const TStatusSettings& settings);
    // The port listened on, 0 when there is no server.
    std::uint16_t Port() const { return FPort; }

    // What the endpoints serve, made on the window's thread.
    QByteArray StatusJson() const;
    QByteArray Metrics() const;
    // The window as it shows now; while it is off the screen, the last picture it showed.
    TFrame Frame() { return FFrames.Frame(); }

  private:
    TBoardSnapshot Snapshot() const;

    IBoard& FBoard;
    TStatusLimits FLimits;
    QElapsedTimer FUptime;
    TFrameCapture FFrames;
    TBoardCalls FCalls;
    QThread FThread;
    std::uint16_t FPort = 0;
    TLastReport FLastReport;
};

}  // namespace quorvel
