/*
 * Replays a capture to the scoreboard at its recorded pace, scaled by a speed, or as fast as the
 * interval allows. The capture is read once without sending, which raises any error in it before
 * the first datagram leaves and finds the longest pause inside a message for a warning. Each round
 * then reads the file again and sends every datagram when it is due.
 */
#include "tools/send/Replay.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "feed/Assembly.h"
#include "feed/Fragments.h"

namespace quorvel {

void TFragmentGaps::Add(std::chrono::nanoseconds recorded, std::uint64_t packet, std::string_view payload) {
    // Counts this datagram too, so that it equals the number of intervals since the last fragment.
    ++FSentSince;
    switch (ClassifyDatagram(DatagramText(payload))) {
        case TDatagramKind::Fragment: {
            if (FFragmentHeld) {
                // The least gap the sender will leave: with an interval of 2 ms and one other
                // datagram in between, 2 * 2 = 4 ms.
                std::chrono::nanoseconds gap = FOptions.Interval * FSentSince;
                if (FOptions.Speed > 0) {
                    const auto stretched =
                        std::chrono::duration<double, std::nano>(recorded - FLastFragment) / FOptions.Speed;
                    // The larger one rules, as in ReplayCapture: 800 ms recorded at speed 2 become
                    // 400 ms, unless the intervals add up to more.
                    gap = std::max(gap, std::chrono::duration_cast<std::chrono::nanoseconds>(stretched));
                }
                if (gap > FLongest) {
                    FLongest = gap;
                    FPacket = packet;
                }
            }
            FFragmentHeld = true;
            FLastFragment = recorded;
            FSentSince = 0;
            break;
        }
        case TDatagramKind::EndMarker:
            // The message is finished, so the wait before the next message's first fragment is not
            // measured.
            FFragmentHeld = false;
            break;
        default:
            break;
    }
}

std::string PauseWarning(std::chrono::nanoseconds gap, const std::string& where) {
    // An empty text lets the caller print the result without a test.
    if (gap < FeedPause)
        return {};
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3g", std::chrono::duration<double>(gap).count());
    return std::string("quorvel-send: two fragments of one message go ") + seconds + " s apart (" + where +
           "); the scoreboard takes a gap of " + std::to_string(FeedPause.count()) +
           " ms or more for the end of an unfinished message and drops the fragments before it.\n";
}

void ReplayCapture(const std::string& fileName, const TReplayOptions& options, const TUdpSender& sender,
                   std::ostream& warnings) {
    TFragmentGaps gaps(options);
    ReadCapture(fileName, options.CapturePort,
                [&](const TCapturedDatagram& datagram) { gaps.Add(datagram.Time, datagram.Packet, datagram.Payload); });
    warnings << PauseWarning(gaps.Longest(), "at packet " + std::to_string(gaps.Packet()));

    using Clock = std::chrono::steady_clock;
    Clock::time_point lastSent{};
    bool anySent = false;
    do {
        // Each round keeps the recorded pace from its own first datagram.
        Clock::time_point roundStart{};
        std::chrono::nanoseconds firstTime{};
        bool roundStarted = false;
        ReadCapture(fileName, options.CapturePort, [&](const TCapturedDatagram& datagram) {
            // lastSent outlives the rounds, so the interval is also kept between the end of one
            // and the start of the next.
            Clock::time_point due = anySent ? lastSent + options.Interval : Clock::now();
            if (!roundStarted) {
                roundStart = due;
                firstTime = datagram.Time;
                roundStarted = true;
            } else if (options.Speed > 0) {
                const auto recorded = std::chrono::duration<double, std::nano>(datagram.Time - firstTime);
                // Reckoned from the round's start, so that delays do not add up: a datagram
                // recorded 3 s after the first is due at 1.5 s with speed 2. After a late send the
                // interval still holds.
                due = std::max(due, roundStart + std::chrono::duration_cast<Clock::duration>(recorded / options.Speed));
            }
            std::this_thread::sleep_until(due);
            // The interval is zero because the pacing was done above.
            sender.Send({datagram.Payload}, {});
            lastSent = Clock::now();
            anySent = true;
        });
    } while (options.Loop);
}

}  // namespace quorvel
