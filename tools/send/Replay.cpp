#include "tools/send/Replay.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace quorvel {

void ReplayCapture(const std::string& fileName, const TReplayOptions& options, const TUdpSender& sender) {
    ReadCapture(fileName, options.CapturePort, [](const TCapturedDatagram&) {});

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSent{};
    bool anySent = false;
    do {
        // Each round keeps the recorded pace from its own first datagram.
        Clock::time_point roundStart{};
        std::chrono::nanoseconds firstTime{};
        bool roundStarted = false;
        ReadCapture(fileName, options.CapturePort, [&](const TCapturedDatagram& datagram) {
            Clock::time_point due = anySent ? lastSent + options.Interval : Clock::now();
            if (!roundStarted) {
                roundStart = due;
                firstTime = datagram.Time;
                roundStarted = true;
            } else if (options.Speed > 0) {
                const auto recorded = std::chrono::duration<double, std::nano>(datagram.Time - firstTime);
                due = std::max(due, roundStart + std::chrono::duration_cast<Clock::duration>(recorded / options.Speed));
            }
            std::this_thread::sleep_until(due);
            sender.Send({datagram.Payload}, {});
            lastSent = Clock::now();
            anySent = true;
        });
    } while (options.Loop);
}

}  // namespace quorvel
