#pragma once

#include <functional>

#include <QObject>
#include <QTimer>

namespace quorvel {

// The platform's timer: a repeating countdown that fires OnTimer each time its interval has passed while it
// is enabled. Setting the interval it already has, or enabling it when enabled, leaves a running countdown
// alone; a different interval restarts a running countdown with the new length.
class TTimer : public QObject {
    Q_OBJECT

  public:
    explicit TTimer(QObject* parent = nullptr);

    // In milliseconds; 1000 at creation. An interval of 0 or less never fires.
    int Interval() const { return FInterval; }
    void SetInterval(int milliseconds);

    // Disabled at creation.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    // Whether a countdown is running now (enabled with a positive interval).
    bool Counting() const { return FTimer.isActive(); }
    // Milliseconds left of the running countdown, -1 when none runs.
    int RemainingTime() const { return FTimer.remainingTime(); }
    // Enables the timer with its interval, the first countdown running only the given milliseconds: a countdown
    // taken up where an earlier run of the program left it.
    void StartRemaining(int milliseconds);

    // Runs when the countdown expires.
    std::function<void()> OnTimer;

  private:
    void Update();

    QTimer FTimer;
    int FInterval = 1000;
    bool FEnabled = false;
};

}  // namespace quorvel
