#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include <QImage>
#include <QObject>

#include "services/Board.h"

namespace quorvel {

// A picture of the window and its number: a new number whenever the picture was taken anew.
struct TFrame {
    QImage Image;
    std::uint64_t Generation = 0;
};

// Keeps the window's last picture, taken again only once the window was painted since: while it is off the screen,
// the picture it showed last. Lives on the window's thread; Current may be asked from any thread.
class TFrameCapture : public QObject {
  public:
    TFrameCapture(IBoard& board, QObject* parent);

    // The window as it shows now, taken anew only when it changed.
    TFrame Frame();
    // The last picture taken while it is still what the window shows, otherwise nothing; from any thread, without
    // asking the window's thread.
    std::optional<TFrame> Current() const;

  private:
    bool OnScreen() const { return FBoard.WindowState() == TWindowState::Shown; }
    void Capture();
    void Repainted();
    void StateChanged();

    IBoard& FBoard;
    TFrame FFrame;
    // The window was painted since the last picture.
    bool FChanged = true;
    mutable std::mutex FMutex;
    // The last picture taken, and whether it is still what the window shows: while it is, a request for it
    // costs the window's thread nothing.
    TFrame FShared;
    bool FSharedCurrent = false;
};

}  // namespace quorvel
