#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The most payload bytes of one fragment: a datagram is read up to 1999 bytes, two of them the number.
inline constexpr std::size_t MaxFragmentPayload = 1997;
// Fragments are numbered 00 to 99.
inline constexpr std::size_t MaxFragmentCount = 100;

// The datagrams of a message: numbered fragments 00, 01, ... of at most 1997 payload bytes, then an end
// marker. An empty message is the end marker alone. Raises an Exception, so that nothing is sent, for a
// message that needs more than 100 fragments or holds a NUL byte (which would end its datagram early).
std::vector<std::string> MessageDatagrams(std::string_view message);

// A text message: raises an Exception for a text whose first token is DISPLAYREPORTS, which the
// scoreboard would take for a report message.
std::string TextMessage(std::string text);

// The hide command.
inline constexpr std::string_view HideCommand = "MINIMIZE";

// How datagrams to a multicast group leave: how many routers they may cross, and through which interface.
struct TMulticastOptions {
    // 1 keeps them on the sender's own network segment.
    int Ttl = 1;
    // The interface's name; empty lets the routing table choose.
    std::string Interface;
};

// A UDP socket that sends datagrams to one IPv4 or IPv6 address and port.
class TUdpSender {
  public:
    // Resolves the host (an IPv4 or IPv6 address, or a name); with broadcast the socket may send to a
    // broadcast address. A multicast group is sent to as the options say. Raises an Exception when the host is
    // unknown, the options are set for a host that is no group, or no socket can be made.
    TUdpSender(const std::string& host, std::uint16_t port, bool broadcast,
               const std::optional<TMulticastOptions>& multicast = std::nullopt);
    ~TUdpSender();
    TUdpSender(const TUdpSender&) = delete;
    TUdpSender& operator=(const TUdpSender&) = delete;

    // Sends the datagrams in order, waiting the interval between two of them so that the
    // scoreboard's receive queue does not overflow. Raises an Exception when a send fails.
    void Send(const std::vector<std::string>& datagrams, std::chrono::microseconds interval) const;

  private:
    int FSocket = -1;
    std::string FAddressText;
    sockaddr_storage FAddress{};
    socklen_t FAddressLength = 0;
};

}  // namespace quorvel
