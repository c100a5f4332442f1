#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QThread>

#include "shell/StatusLimits.h"

namespace quorvel {

class TMainForm;

// The status server's settings: "StatusPort" (0 or missing: no server), "StatusAddress" and "StatusClients" (the
// clients served, in the syntax of "FeedSenders"; empty: every client).
struct TStatusSettings {
    int Port = 0;
    std::string Address = "127.0.0.1";
    std::string Clients;
};

// Reads the status server's settings from the settings key, without creating it.
TStatusSettings ReadStatusSettings();

// A picture of the window and its number: a new number whenever the picture was taken anew.
struct TFrame {
    QImage Image;
    std::uint64_t Generation = 0;
};

// The last report message the window showed.
struct TLastReport {
    // 0 before the first one.
    std::int64_t ReceivedUnixMs = 0;
    std::string Sender;
    int Panels = 0;
    std::uint64_t Bytes = 0;
};

// The read-only HTTP server for the scoring desk: GET /status (JSON), /frame.png (the window's pixels) and
// /metrics (Prometheus text). It runs on a thread of its own, where the PNG is encoded too; the window's thread
// only takes the snapshots, and a picture only when the window changed since the last one.
class TStatusServer : public QObject {
    Q_OBJECT

  public:
    explicit TStatusServer(TMainForm& form, TStatusLimits limits = {});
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
    TFrame Frame();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class TWorker;
    struct TBridge;

    bool OnScreen() const;
    void Capture();
    // The feed's times, the error box and the group, in Prometheus text.
    QByteArray FeedMetrics() const;

    TMainForm& FForm;
    TStatusLimits FLimits;
    QElapsedTimer FUptime;
    std::shared_ptr<TBridge> FBridge;
    QThread FThread;
    std::uint16_t FPort = 0;
    TLastReport FLastReport;
    TFrame FFrame;
    // The window was painted since the last picture.
    bool FChanged = true;
};

}  // namespace quorvel
