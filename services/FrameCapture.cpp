#include "services/FrameCapture.h"

#include <QElapsedTimer>

#include "services/ServicesLogging.h"

namespace quorvel {

TFrameCapture::TFrameCapture(IBoard& board, QObject* parent) : QObject(parent), FBoard(board) {
    connect(&board.Events(), &TBoardEvents::Repainted, this, &TFrameCapture::Repainted);
    connect(&board.Events(), &TBoardEvents::StateChanged, this, &TFrameCapture::StateChanged);
}

TFrame TFrameCapture::Frame() {
    if (FFrame.Image.isNull() || (FChanged && OnScreen()))
        Capture();
    return FFrame;
}

std::optional<TFrame> TFrameCapture::Current() const {
    const std::lock_guard lock(FMutex);
    if (!FSharedCurrent)
        return std::nullopt;
    return FShared;
}

void TFrameCapture::Capture() {
    QElapsedTimer took;
    took.start();
    FFrame.Image = FBoard.Picture();
    ++FFrame.Generation;
    FChanged = false;
    qCDebug(lcServices, "the window's picture taken in %lld us", took.nsecsElapsed() / 1000);
    const std::lock_guard lock(FMutex);
    FShared = FFrame;
    FSharedCurrent = true;
}

void TFrameCapture::Repainted() {
    // Every repaint of the window or a child comes through here.
    if (OnScreen() && !FChanged) {
        FChanged = true;
        const std::lock_guard lock(FMutex);
        FSharedCurrent = false;
    }
}

void TFrameCapture::StateChanged() {
    // Leaving the screen: the picture it showed last is kept for the time it is away.
    if (FChanged && !OnScreen())
        Capture();
}

}  // namespace quorvel
