#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// Running totals of what the feed received and what it did with it, since it was made.
struct TFeedCounters {
    std::uint64_t Datagrams = 0, Messages = 0, Reports = 0, TextMessages = 0, HideCommands = 0, DroppedQueueFull = 0,
                  FragmentsDiscarded = 0, DuplicatesDropped = 0, SendersRefused = 0;
    // Messages not shown because a pause had dropped their beginning; datagrams longer than is read, cut; held
    // fragments dropped to make room for a newer sender's (also counted as discarded).
    std::uint64_t IncompleteMessages = 0, DatagramsCut = 0, FragmentsEvicted = 0;
};

// The last message the feed assembled: who sent its last fragment, its joined bytes, its fragment count and
// when its end marker was received (milliseconds since 1970, from the socket's receive time).
struct TLastMessage {
    std::string Sender;
    std::uint64_t Bytes = 0;
    int Fragments = 0;
    std::int64_t ReceivedUnixMs = 0;
};

}  // namespace quorvel
