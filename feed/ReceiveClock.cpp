#include "feed/ReceiveClock.h"

#include <algorithm>
#include <ctime>

namespace quorvel {

namespace {

std::chrono::nanoseconds Read(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds TSystemClocks::Wall() const {
    return Read(CLOCK_REALTIME);
}

TReceiveTime TSystemClocks::Monotonic() const {
    return Read(CLOCK_MONOTONIC);
}

TReceiveTime TReceiveClock::Received(std::optional<std::chrono::nanoseconds> wallStamp) {
    // Monotonic first: of the two readings it is the one that must not be later than the other's moment.
    const TReceiveTime now = FClocks.Monotonic();
    TReceiveTime received = now;
    if (wallStamp) {
        received = std::min(now, now - (FClocks.Wall() - *wallStamp));
        if (FLast)
            received = std::max(received, *FLast);
    }
    FLast = received;
    return received;
}

}  // namespace quorvel
