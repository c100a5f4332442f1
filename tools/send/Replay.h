#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/send/Capture.h"
#include "tools/send/Datagrams.h"

namespace quorvel {

// How a capture is played back.
struct TReplayOptions {
    // The recorded gaps between datagrams are divided by this; 0 sends as fast as Interval allows.
    double Speed = 1.0;
    // The least time between two datagrams.
    std::chrono::microseconds Interval{0};
    // Plays the capture again and again, until the program is stopped.
    bool Loop = false;
    // The port the recorded datagrams were sent to.
    std::uint16_t CapturePort = FeedPort;
};

// Sends the payloads of the capture's datagrams to the port through the sender, paced as recorded. The whole
// capture is read and checked first, so a faulty one raises its Exception before anything is sent.
void ReplayCapture(const std::string& fileName, const TReplayOptions& options, const TUdpSender& sender);

}  // namespace quorvel
