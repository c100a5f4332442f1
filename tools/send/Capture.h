#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "feed/Assembly.h"

namespace quorvel {

// One UDP datagram found in a capture.
struct TCapturedDatagram {
    // When the packet that carried (or completed) it was recorded, from the capture's clock.
    std::chrono::nanoseconds Time{};
    // The number of that packet in the capture, counting from 1.
    std::uint64_t Packet = 0;
    std::string Payload;
};

// Reads a capture file (pcap or pcapng, through libpcap) and hands each UDP datagram sent to the port to the
// sink, in the order it was completed: IPv4 and IPv6, on Ethernet (with VLAN tags), Linux cooked capture
// (v1 and v2), BSD loopback and raw IP links, with IP fragments reassembled. Raises an Exception whose text
// names the file and the packet (and byte offset) for a file that is no capture, a damaged or truncated
// capture, a datagram the capture cut short, fragments that never complete, and a capture with no datagram to
// the port at all. Returns the number of datagrams handed over.
std::uint64_t ReadCapture(const std::string& fileName, std::uint16_t port,
                          const std::function<void(const TCapturedDatagram&)>& sink);

}  // namespace quorvel
