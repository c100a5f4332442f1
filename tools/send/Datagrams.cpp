/*
 * Turns messages into numbered datagrams and sends them over UDP to one address. MessageDatagrams
 * does all its checks before it builds anything, so a message that does not fit yields no
 * datagrams at all. TUdpSender resolves the host and sets up its socket once, in the constructor,
 * and Send then uses the stored address for each datagram. Failures are reported by an Exception,
 * with the system's error text where a socket call gave one.
 */
#include "tools/send/Datagrams.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/Errors.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

std::vector<std::string> MessageDatagrams(std::string_view message) {
    if (const std::size_t nul = message.find('\0'); nul != std::string_view::npos) {
        throw Exception("The message holds a NUL byte at offset " + std::to_string(nul) +
                        ", which would cut its fragment short. Nothing was sent.");
    }
    // Rounds up: 1997 bytes need 1 fragment, 1998 need 2, and an empty message needs none.
    const std::size_t count = (message.size() + MaxFragmentPayload - 1) / MaxFragmentPayload;
    if (count > MaxFragmentCount) {
        throw Exception("The message is " + std::to_string(message.size()) + " bytes long, but at most " +
                        std::to_string(MaxFragmentCount * MaxFragmentPayload) + " bytes fit into " +
                        std::to_string(MaxFragmentCount) + " fragments. Nothing was sent.");
    }
    std::vector<std::string> datagrams;
    datagrams.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        // The braces make a string of these two characters; parentheses would read them as a count
        // and a character. Fragment 42 starts with '4' and '2', and the limit of 100 keeps i / 10
        // a single digit.
        std::string datagram{static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
        // substr stops at the end of the message, so the last fragment may be shorter.
        datagram.append(message.substr(i * MaxFragmentPayload, MaxFragmentPayload));
        datagrams.push_back(std::move(datagram));
    }
    // The end marker's digits carry no meaning.
    datagrams.emplace_back("00");
    return datagrams;
}

std::string TextMessage(std::string text) {
    // Uses the report parser's own token list and test, so that this check agrees with how reports
    // are recognized.
    const TStringList tokens(text);
    if (IsReportMessage(tokens)) {
        throw Exception("A text that begins with DISPLAYREPORTS would be read as a report message; send it with raw.");
    }
    return text;
}

namespace {

// The address of a host text: an IPv4 or IPv6 address, or a name, IPv4 first as the scoring host has always used.
socklen_t ResolveHost(const std::string& host, std::uint16_t port, sockaddr_storage& address) {
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
    // Numeric addresses are tried first, which spares them a name lookup. The returned length is
    // the one sendto needs for the family.
    if (inet_pton(AF_INET, host.c_str(), &ipv4.sin_addr) == 1) {
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(port);
        return sizeof ipv4;
    }
    if (inet_pton(AF_INET6, host.c_str(), &ipv6.sin6_addr) == 1) {
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(port);
        return sizeof ipv6;
    }
    // One lookup per family keeps IPv4 ahead whatever order the resolver prefers; IPv6 is asked
    // only when IPv4 finds nothing.
    for (const int family : {AF_INET, AF_INET6}) {
        addrinfo hints{};
        hints.ai_family = family;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
            continue;
        const socklen_t length = found->ai_addrlen;
        // Copied out before freeaddrinfo releases the list. Only the first address found is used.
        std::memcpy(&address, found->ai_addr, length);
        freeaddrinfo(found);
        // The same place in both families.
        ipv4.sin_port = htons(port);
        return length;
    }
    throw Exception("Unknown host '" + host + "'.");
}

bool IsGroup(const sockaddr_storage& address) {
    // IN_MULTICAST expects host byte order, while the stored address is in network order.
    if (address.ss_family == AF_INET)
        return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr));
    return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
}

// Sets the hop limit and the outgoing interface of datagrams to a group; an Exception says what failed.
void SetMulticast(int socket, int family, const TMulticastOptions& options) {
    // Checked here because the system may give a negative value a meaning of its own, such as the
    // default for IPv6.
    if (options.Ttl < 0 || options.Ttl > 255)
        throw Exception("Invalid TTL " + std::to_string(options.Ttl) + ": it is 0 to 255.");
    const bool ipv4 = family == AF_INET;
    if (setsockopt(socket, ipv4 ? IPPROTO_IP : IPPROTO_IPV6, ipv4 ? IP_MULTICAST_TTL : IPV6_MULTICAST_HOPS,
                   &options.Ttl, sizeof options.Ttl) != 0)
        throw Exception(std::string("Cannot set the TTL: ") + std::strerror(errno) + ".");
    if (options.Interface.empty())
        return;
    // if_nametoindex returns 0 for an unknown name, and no interface has that index.
    const int index = static_cast<int>(if_nametoindex(options.Interface.c_str()));
    if (index == 0)
        throw Exception("Unknown interface '" + options.Interface + "'.");
    int result = 0;
    if (ipv4) {
        // ip_mreqn lets IPv4 choose the interface by index, as IPv6 does, instead of by a local
        // address.
        ip_mreqn request{};
        request.imr_ifindex = index;
        result = setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &request, sizeof request);
    } else {
        result = setsockopt(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
    }
    if (result != 0)
        throw Exception("Cannot send through '" + options.Interface + "': " + std::strerror(errno) + ".");
}

}  // namespace

TUdpSender::TUdpSender(const std::string& host, std::uint16_t port, bool broadcast,
                       const std::optional<TMulticastOptions>& multicast)
    : FAddressText(host) {
    FAddressLength = ResolveHost(host, port, FAddress);
    const bool group = IsGroup(FAddress);
    // Tested before the socket exists, so throwing here leaves nothing to close.
    if (multicast && !group)
        throw Exception("--ttl and --interface go with a multicast group, which '" + host + "' is not.");
    FAddressText += ':';
    FAddressText += std::to_string(port);

    FSocket = socket(FAddress.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        throw Exception(std::string("Cannot make a UDP socket: ") + std::strerror(errno) + ".");
    try {
        // Broadcast has to be allowed explicitly, or the system refuses to send to a broadcast
        // address.
        const int on = 1;
        if (broadcast && setsockopt(FSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            throw Exception(std::string("Cannot allow broadcasts: ") + std::strerror(errno) + ".");
        // A group is sent to with a TTL of 1 unless told otherwise, as the system does, so that nothing
        // crosses a router by chance.
        if (group)
            SetMulticast(FSocket, FAddress.ss_family, multicast.value_or(TMulticastOptions{}));
    } catch (...) {
        ::close(FSocket);
        throw;
    }
}

TUdpSender::~TUdpSender() {
    if (FSocket >= 0)
        ::close(FSocket);
}

// Waits only between datagrams, so neither the first nor a single one is delayed. When a send
// fails, those before it have already gone out.
void TUdpSender::Send(const std::vector<std::string>& datagrams, std::chrono::microseconds interval) const {
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i > 0 && interval.count() > 0)
            std::this_thread::sleep_for(interval);
        const std::string& datagram = datagrams[i];
        // Only a negative result is a failure: an empty datagram is valid and returns 0.
        if (sendto(FSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&FAddress),
                   FAddressLength) < 0) {
            throw Exception("Sending to " + FAddressText + " failed: " + std::strerror(errno) + ".");
        }
    }
}

}  // namespace quorvel
