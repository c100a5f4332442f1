#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvel {

// The standard error report: a message box with the error's text (full stop rule applied, shown as plain
// text), the application title as caption, an error icon and OK. One box at a time, without a nested event
// loop, so the program goes on handling events behind it; errors raised while a box is open wait and are shown
// after it, at most `capacity` of them: the latest are kept and the next box tells how many were dropped.
class TErrorReport : public QObject {
    Q_OBJECT

  public:
    explicit TErrorReport(QWidget* parent, std::size_t capacity = 16);

    // Reports the error (its what() is the message).
    void Show(const std::exception& error);
    // Reports a message; its bytes are decoded as a sender's text.
    void Show(const std::string& message);
    // Counts a message that was shown in a box of its own, as if it had been shown here.
    void Count(const std::string& message);
    // Keeps an error for the desk only: logged, counted apart and made the last one, but never shown.
    void Note(const std::string& message);

    // The box on screen, or null.
    QMessageBox* CurrentBox() const { return FBox; }
    // The messages waiting for the box to close, oldest first, as they will be shown.
    const std::deque<std::string>& Waiting() const { return FWaiting; }
    // How many waiting messages were dropped since the last box that told of drops.
    std::size_t Dropped() const { return FDropped; }
    // How many errors were reported (shown or counted) since the start, how many noted, the last one's message and
    // when it came (Unix time in ms, 0 before the first).
    std::uint64_t Reported() const { return FReported; }
    std::uint64_t Noted() const { return FNoted; }
    const std::string& LastMessage() const { return FLastMessage; }
    std::int64_t LastUnixMs() const { return FLastUnixMs; }

  private:
    void ShowNext();
    // Makes the message the last one and logs it.
    void Keep(const std::string& message);

    QWidget* FParent;
    std::size_t FCapacity;
    std::deque<std::string> FWaiting;
    std::size_t FDropped = 0;
    std::uint64_t FReported = 0;
    std::uint64_t FNoted = 0;
    std::string FLastMessage;
    std::int64_t FLastUnixMs = 0;
    QPointer<QMessageBox> FBox;
};

}  // namespace quorvel
