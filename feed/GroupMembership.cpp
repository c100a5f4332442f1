/*
 * Chooses the network interfaces to hear a multicast group on and keeps one socket's memberships
 * in step with them. The group is parsed from its setting, then a socket of its family is opened
 * and given an address to bind to. Each Update takes a list of interfaces, filters it through
 * GroupInterfaces and lets PlanJoins compare the result with FJoined, so only the differences
 * reach the kernel. An IPv4 address occupies the last four of the sixteen address bytes, hence the
 * offset 12 in the IPv4 branches. TGroupMembership uses the socket it is given but does not close
 * it.
 */
#include "feed/GroupMembership.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>

#include "core/Errors.h"
#include "feed/FeedLogging.h"

#ifndef IPV6_MULTICAST_ALL
#define IPV6_MULTICAST_ALL 29  // Linux 4.20; older headers lack it
#endif

namespace quorvel {

namespace {

std::string TrimmedText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // For two blanks, "ab" and a blank, first is 2 and the last kept position 3, so the length is
    // 3 + 1 - 2 = 2.
    return std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

// The scope of an IPv6 group (its fourth nibble): 1 is the interface, 2 the link.
int Ipv6Scope(const TIpAddress& group) {
    return group.Bytes[1] & 0x0F;
}

}  // namespace

bool IsMulticastGroup(const TIpAddress& address) {
    // The top four bits 1110 cover first bytes 224 to 239: 239 is 0xEF and passes, 240 is 0xF0 and
    // does not.
    if (address.IsIpv4())
        return (address.Bytes[12] & 0xF0) == 0xE0;
    return address.Bytes[0] == 0xFF;
}

std::optional<TIpAddress> ParseFeedGroup(std::string_view text) {
    const std::string trimmed = TrimmedText(text);
    // Blanks alone count as no group and raise nothing; only text that is present but unusable
    // throws.
    if (trimmed.empty())
        return std::nullopt;
    const std::optional<TIpAddress> group = TIpAddress::Parse(trimmed);
    if (!group || !IsMulticastGroup(*group))
        throw Exception("'" + std::string(text) +
                        "' in FeedGroup is not an IPv4 or IPv6 multicast group; the feed listens as without one");
    return group;
}

std::vector<TNetworkInterface> SystemInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    // getifaddrs gives an entry per address, so one interface can come up several times; keying by
    // name merges its entries into one.
    std::map<std::string, TNetworkInterface> byName;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        TNetworkInterface& interface = byName[entry->ifa_name];
        interface.Name = entry->ifa_name;
        interface.Flags = entry->ifa_flags;
        // An interface without an address is still kept with its flags, since GroupInterfaces can
        // choose it by those alone when no local address is given.
        if (entry->ifa_addr == nullptr)
            continue;
        if (const std::optional<TIpAddress> address = TIpAddress::FromSocketAddress(entry->ifa_addr))
            interface.Addresses.push_back(*address);
    }
    freeifaddrs(list);
    std::vector<TNetworkInterface> interfaces;
    for (auto& [name, interface] : byName) {
        // if_nametoindex returns 0 for a name that no longer exists.
        interface.Index = static_cast<int>(if_nametoindex(name.c_str()));
        // Gone since it was listed.
        if (interface.Index > 0)
            interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

std::vector<int> GroupInterfaces(const std::vector<TNetworkInterface>& interfaces,
                                 const std::optional<TIpAddress>& local) {
    std::vector<int> wanted;
    for (const TNetworkInterface& interface : interfaces) {
        const bool live = (interface.Flags & IFF_UP) != 0 && (interface.Flags & IFF_RUNNING) != 0;
        // With a local address only the holder of that address is chosen, and its multicast and
        // loopback flags are not looked at; loopback can thus be chosen by giving its address.
        const bool chosen = local ? std::find(interface.Addresses.begin(), interface.Addresses.end(), *local) !=
                                        interface.Addresses.end()
                                  : (interface.Flags & IFF_MULTICAST) != 0 && (interface.Flags & IFF_LOOPBACK) == 0;
        // Down or without its link the membership is dropped, so that it is announced again as the link returns and
        // switches that listen for announcements (IGMP or MLD snooping) forward the group again at once.
        if (live && chosen)
            wanted.push_back(interface.Index);
    }
    // PlanJoins uses set_difference, which needs ascending input, and unique removes only
    // neighbouring duplicates.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    return wanted;
}

TJoinPlan PlanJoins(const std::vector<int>& joined, const std::vector<int>& wanted) {
    TJoinPlan plan;
    // With 2 and 3 joined and 3 and 5 wanted, Join becomes 5 and Leave becomes 2, while 3 is left
    // untouched and its membership is not interrupted.
    std::set_difference(wanted.begin(), wanted.end(), joined.begin(), joined.end(), std::back_inserter(plan.Join));
    std::set_difference(joined.begin(), joined.end(), wanted.begin(), wanted.end(), std::back_inserter(plan.Leave));
    return plan;
}

int OpenGroupSocket(const TIpAddress& group) {
    const bool ipv4 = group.IsIpv4();
    const int socket = ::socket(ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return socket;
    // Only the groups this socket joins, not those other programs of the machine joined on the same port.
    const int off = 0;
    if (ipv4) {
        setsockopt(socket, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    } else {
        // Keeps IPv4 traffic off this socket even when GroupBindAddress gives it the wildcard
        // address.
        const int only6 = 1;
        setsockopt(socket, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6);
        setsockopt(socket, IPPROTO_IPV6, IPV6_MULTICAST_ALL, &off, sizeof off);
    }
    return socket;
}

socklen_t GroupBindAddress(const TIpAddress& group, std::uint16_t port, sockaddr_storage& address) {
    // Clears the whole storage first, so that the fields not set below, such as the IPv6 scope id,
    // are zero.
    address = {};
    if (group.IsIpv4()) {
        auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(port);
        std::memcpy(&ipv4.sin_addr, group.Bytes.data() + 12, 4);
        return sizeof ipv4;
    }
    auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(port);
    // A group starting ff02 has scope 2 and gets the wildcard address; one starting ff05 has scope
    // 5 and is bound itself. With the wildcard, datagrams sent to the machine's own IPv6 addresses
    // on this port arrive too.
    if (Ipv6Scope(group) > 2)
        std::memcpy(&ipv6.sin6_addr, group.Bytes.data(), 16);
    else
        ipv6.sin6_addr = in6addr_any;
    return sizeof ipv6;
}

void TGroupMembership::Update(const std::vector<TNetworkInterface>& interfaces) {
    std::vector<int> joined;
    // The map iterates by ascending index, the order PlanJoins needs. As the key is the index and
    // not the name, an interface that was removed and came back under a new index is left and
    // joined afresh.
    for (const auto& entry : FJoined)
        joined.push_back(entry.first);
    const TJoinPlan plan = PlanJoins(joined, GroupInterfaces(interfaces, FLocal));
    for (const int index : plan.Leave) {
        // An interface that is gone took the membership with it; the leave fails then, harmlessly.
        Change(index, false);
        qCInfo(lcFeed, "left the group %s on %s", FGroup.ToString().c_str(), FJoined[index].c_str());
        // Erased whether or not the leave succeeded, and only after the log line has read the
        // name. The loop runs over the plan's own vector, so changing FJoined does not disturb it.
        FJoined.erase(index);
    }
    for (const int index : plan.Join) {
        // Always finds an entry, because the indexes in plan.Join were taken from this same list;
        // that is why the iterator is used unchecked.
        const auto interface = std::find_if(interfaces.begin(), interfaces.end(),
                                            [index](const TNetworkInterface& item) { return item.Index == index; });
        // Only a successful join is recorded, so a failed index still differs from the wanted set
        // and turns up in the next plan.
        if (Change(index, true)) {
            FJoined[index] = interface->Name;
            qCInfo(lcFeed, "joined the group %s on %s", FGroup.ToString().c_str(), interface->Name.c_str());
        } else {
            qCInfo(lcFeed, "cannot join the group %s on %s: %s", FGroup.ToString().c_str(), interface->Name.c_str(),
                   std::strerror(errno));
        }
    }
}

std::vector<std::string> TGroupMembership::JoinedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : FJoined)
        names.push_back(entry.second);
    return names;
}

bool TGroupMembership::Change(int interfaceIndex, bool join) const {
    if (FGroup.IsIpv4()) {
        // The interface is named by its index and imr_address stays zero, so it need not hold an
        // IPv4 address of its own.
        ip_mreqn request{};
        std::memcpy(&request.imr_multiaddr, FGroup.Bytes.data() + 12, 4);
        request.imr_ifindex = interfaceIndex;
        return setsockopt(FSocket, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                          sizeof request) == 0;
    }
    ipv6_mreq request{};
    std::memcpy(&request.ipv6mr_multiaddr, FGroup.Bytes.data(), 16);
    request.ipv6mr_interface = static_cast<unsigned>(interfaceIndex);
    // On failure errno is left set, and Update reports it for a join.
    return setsockopt(FSocket, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request, sizeof request) == 0;
}

}  // namespace quorvel
