#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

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
// capture is read and checked first, so a faulty one raises its Exception before anything is sent. When the
// pace makes a pause within a message, which the scoreboard takes for the end of an unfinished one, the
// warning (see PauseWarning) goes to `warnings` before anything is sent.
void ReplayCapture(const std::string& fileName, const TReplayOptions& options, const TUdpSender& sender,
                   std::ostream& warnings);

// Finds the longest gap that sending makes between two fragments of one message: the recorded gaps divided
// by the speed, and at least the interval for every datagram sent.
class TFragmentGaps {
  public:
    explicit TFragmentGaps(const TReplayOptions& options) : FOptions(options) {}
    // Takes the next datagram in the order it is sent.
    void Add(std::chrono::nanoseconds recorded, std::uint64_t packet, std::string_view payload);
    // The longest gap, and the packet that ends it (0 when no message has two fragments).
    std::chrono::nanoseconds Longest() const { return FLongest; }
    std::uint64_t Packet() const { return FPacket; }

  private:
    const TReplayOptions& FOptions;
    bool FFragmentHeld = false;
    std::chrono::nanoseconds FLastFragment{};
    int FSentSince = 0;  // datagrams sent since the last fragment
    std::chrono::nanoseconds FLongest{};
    std::uint64_t FPacket = 0;
};

// The warning for a gap between two fragments of one message that the scoreboard takes for a pause; empty
// for a shorter one. `where` says where the gap is.
std::string PauseWarning(std::chrono::nanoseconds gap, const std::string& where);

}  // namespace quorvel
