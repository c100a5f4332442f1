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

// The peers a listener takes: addresses and networks ("192.168.10.5, 10.1.0.0/16, fd00::/8"), separated by commas
// or blanks. An empty list takes everyone. A list with entries takes only the well-formed ones: an entry that is not
// an address or a network never widens it, so a list whose every entry is at fault takes no one.
class TSenderFilter {
  public:
    // Reads a list. The entries that are no address or network (a prefix beyond the family's length, bits set
    // after the prefix) are left out and added, as written, to `malformed` when given.
    static TSenderFilter Parse(std::string_view list, std::vector<std::string>* malformed = nullptr);
    // Reads the list of the named setting; when entries are at fault, raises an Exception whose text quotes them
    // and says what is heard instead, in the words of `who` ("the feed hears", "the status server serves"). The
    // filter that holds in spite of them is left in `filter`.
    static void ParseSetting(std::string_view list, const char* setting, const char* who, TSenderFilter& filter);

    // Whether every sender is taken.
    bool TakesEveryone() const { return FEveryone; }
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
    bool FEveryone = true;
};

}  // namespace quorvel
