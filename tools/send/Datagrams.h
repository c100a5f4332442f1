#pragma once

#include <netinet/in.h>
#include <chrono>
#include <cstdint>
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

// A UDP socket that sends datagrams to one IPv4 address and port.
class TUdpSender {
  public:
    // Resolves the host (a dotted address or a name); with broadcast the socket may send to a
    // broadcast address. Raises an Exception when the host is unknown or no socket can be made.
    TUdpSender(const std::string& host, std::uint16_t port, bool broadcast);
    ~TUdpSender();
    TUdpSender(const TUdpSender&) = delete;
    TUdpSender& operator=(const TUdpSender&) = delete;

    // Sends the datagrams in order, waiting the interval between two of them so that the
    // scoreboard's receive queue does not overflow. Raises an Exception when a send fails.
    void Send(const std::vector<std::string>& datagrams, std::chrono::microseconds interval) const;

  private:
    int FSocket = -1;
    std::string FAddressText;
    sockaddr_in FAddress{};
};

}  // namespace quorvel
