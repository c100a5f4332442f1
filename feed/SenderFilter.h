#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace quorvel {

// An IP address of either family; an IPv4 address is kept in its IPv4-mapped IPv6 form (::ffff:a.b.c.d),
// the form in which a socket for both families receives it, so that the two compare alike.
struct TIpAddress {
    std::array<std::uint8_t, 16> Bytes{};

    // Whether it is an IPv4 address.
    bool IsIpv4() const;
    // The usual text: dotted for IPv4, RFC 5952 for IPv6.
    std::string ToString() const;
    bool operator==(const TIpAddress&) const = default;

    // The address in a text of either family, without a zone or prefix; nothing when it is none.
    static std::optional<TIpAddress> Parse(std::string_view text);
    // The address of an AF_INET or AF_INET6 socket address; nothing for another family.
    static std::optional<TIpAddress> FromSocketAddress(const sockaddr* address);
};

// The senders the feed takes datagrams from: addresses and networks ("192.168.10.5, 10.1.0.0/16, fd00::/8"),
// separated by commas or blanks. An empty list takes everyone.
class TSenderFilter {
  public:
    // Reads a list; raises an Exception that quotes the entry at fault when it is not an address or a
    // network (a prefix beyond the family's length, or bits set after the prefix).
    static TSenderFilter Parse(std::string_view list);

    // Whether every sender is taken.
    bool TakesEveryone() const { return FNetworks.empty(); }
    // Whether a listed address or network is an IPv6 one.
    bool ListsIpv6() const;
    // Whether a datagram from the address is taken.
    bool Takes(const TIpAddress& sender) const;

  private:
    struct TNetwork {
        TIpAddress Address;
        int PrefixBits = 128;  // of the IPv6 form
    };
    std::vector<TNetwork> FNetworks;
};

}  // namespace quorvel
