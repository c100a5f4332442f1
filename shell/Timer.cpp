#include "shell/Timer.h"

#include <algorithm>

namespace quorvel {

TTimer::TTimer(QObject* parent) : QObject(parent) {
    // A countdown of minutes must not drift by the coarse timer's 5 per cent.
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        // After a shortened first countdown, the following ones run the whole interval.
        if (FTimer.interval() != FInterval)
            FTimer.start(FInterval);
        if (OnTimer)
            OnTimer();
    });
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == FInterval)
        return;
    FInterval = milliseconds;
    FTimer.stop();
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled)
        return;
    FEnabled = enabled;
    Update();
}

void TTimer::StartRemaining(int milliseconds) {
    FEnabled = true;
    if (FInterval <= 0) {
        FTimer.stop();
        return;
    }
    FTimer.start(std::clamp(milliseconds, 0, FInterval));
}

void TTimer::Update() {
    if (FEnabled && FInterval > 0) {
        if (!FTimer.isActive())
            FTimer.start(FInterval);
    } else {
        FTimer.stop();
    }
}

}  // namespace quorvel
