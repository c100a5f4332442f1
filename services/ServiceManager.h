#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QObject>
#include <QTimer>

#include "services/Board.h"

namespace quorvel {

// The last report message as the service manager keeps it for the next start of the board.
struct TStoredReport {
    // The joined message text, from "DISPLAYREPORTS" on.
    std::string Message;
    // The window was off the screen when the board ended.
    bool Minimized = false;
    // When the auto-hide countdown would expire, on the system's monotonic clock in milliseconds; -1 without one.
    std::int64_t HideAtMs = -1;

    bool operator==(const TStoredReport&) const = default;
};

// The most bytes of a stored message: a hundred fragments of the longest datagram.
inline constexpr std::size_t kMaxStoredMessage = 100 * 1999;

// The stored form: a header line with a version, the state, the length and a checksum, then the message.
std::string EncodeStoredReport(const TStoredReport& report);
// Reads the stored form back; raises an Exception naming what is wrong with a damaged or oversized one.
TStoredReport DecodeStoredReport(std::string_view stored);

// The system's monotonic clock in milliseconds, the clock of TStoredReport::HideAtMs.
std::int64_t MonotonicMs();

// The board's side of the systemd service protocol, active only where a service manager asks for it: READY=1
// once the window is up, WATCHDOG=1 from the GUI thread's event loop, and the last report in the service
// manager's file-descriptor store, so that a restarted board shows what the ended one showed. Without
// NOTIFY_SOCKET and LISTEN_FDS it does nothing at all.
class TServiceManager : public QObject {
    Q_OBJECT

  public:
    // The name the stored descriptor carries (FDNAME, LISTEN_FDNAMES).
    static constexpr const char* kStoreName = "last-report";

    TServiceManager(IBoard& board, QObject* parent);
    ~TServiceManager() override;

    // Takes the stored report that the service manager passed (LISTEN_FDS), if any, and shows it as it was
    // left: panels, window state and the auto-hide time still to run. A damaged or oversized one is reported
    // once and the board starts empty. Then tells the service manager that the board is ready and starts the
    // watchdog. Call once the window is up.
    void Start();

  private:
    void Restore(int descriptor);
    // Writes the last report and the window's state into the store, creating and handing over its descriptor
    // the first time.
    void Save();
    // Coalesces the window's state changes into one Save after the events that caused them.
    void SaveSoon();
    // "Exit": the next start is a normal one.
    void ClearStore();

    IBoard& FBoard;
    // Whether a service manager listens (NOTIFY_SOCKET).
    bool FNotifying = false;
    QTimer FWatchdog;
    // The memory file holding the stored report, -1 before the first report.
    int FStore = -1;
    std::string FMessage;
    bool FSavePending = false;
};

}  // namespace quorvel
