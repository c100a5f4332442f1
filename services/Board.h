#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>

#include "feed/FeedCounters.h"
#include "feed/SenderFilter.h"

namespace quorvel {

// Where the window is: off the screen (hidden or minimized) or on it.
enum class TWindowState { Hidden, Minimized, Shown };

// The errors the board reported since it started: shown in a box (or counted as if), kept for the desk only, and
// the last one's message and time (Unix time in ms, 0 before the first).
struct TBoardErrors {
    std::uint64_t Shown = 0;
    std::uint64_t Noted = 0;
    std::string LastMessage;
    std::int64_t LastUnixMs = 0;
};

// The multicast group the feed listens to and the interfaces it is joined on.
struct TFeedGroup {
    TIpAddress Group;
    std::vector<std::string> Interfaces;
};

// What the board tells the services as it happens; always on the window's thread.
class TBoardEvents : public QObject {
    Q_OBJECT

  signals:
    // A report message is on the window; its joined text, from "DISPLAYREPORTS" on.
    void ReportShown(const std::string& message);
    // The window is about to be painted anew.
    void Repainted();
    // The window came on or left the screen, or was minimized or brought back.
    void StateChanged();
    // The user ends the board ("Exit"): the next start is a normal one.
    void Exiting();
};

// The board as the services outside the window see it: what it shows and counts, a picture of it, and the one
// change they may make, bringing back a report kept from an earlier run. Called on the window's thread only.
class IBoard {
  public:
    virtual ~IBoard() = default;

    // The board's events.
    virtual TBoardEvents& Events() = 0;
    // Where the window is.
    virtual TWindowState WindowState() const = 0;
    // Whether the board counts as minimized: the state a restart brings back.
    virtual bool Minimized() const = 0;
    // Milliseconds left of the auto-hide countdown, -1 when none runs.
    virtual int HideLeftMs() const = 0;
    // Panels on the window now.
    virtual int PanelsShown() const = 0;
    // The message line's text, nothing while the line is hidden.
    virtual std::optional<QString> MessageLine() const = 0;
    // What the feed received and did, and its last message.
    virtual TFeedCounters FeedCounters() const = 0;
    virtual TLastMessage LastMessage() const = 0;
    // When the feed's last datagram was received (Unix time in ms, 0 before the first).
    virtual std::int64_t LastDatagramUnixMs() const = 0;
    // The feed's group, nothing without one.
    virtual std::optional<TFeedGroup> FeedGroup() const = 0;
    // The errors reported so far.
    virtual TBoardErrors Errors() const = 0;
    // Whether a message box waits on the window for someone to close it.
    virtual bool ErrorBoxOpen() const = 0;
    // The window drawn by its own painting into an image of its size.
    virtual QImage Picture() = 0;
    // Shows the error in the standard error report.
    virtual void ShowError(const std::exception& error) = 0;
    // Shows the report message, minimized or with the auto-hide time left (-1: no countdown, 0: hides at once).
    // Raises the error that stopped it, leaving no panels.
    virtual void Restore(const std::string& message, bool minimized, std::int64_t hideLeftMs) = 0;
};

}  // namespace quorvel
