#pragma once

#include <sys/socket.h>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/SenderFilter.h"

namespace quorvel {

// Whether the address is a multicast group: 224.0.0.0/4 or ff00::/8.
bool IsMulticastGroup(const TIpAddress& address);

// Reads the text of the group setting: nothing for an empty text, else the group. Raises an Exception that
// quotes the text when it is not an IPv4 or IPv6 multicast address.
std::optional<TIpAddress> ParseFeedGroup(std::string_view text);

// A network interface as the system lists it.
struct TNetworkInterface {
    int Index = 0;
    std::string Name;
    // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, IFF_MULTICAST and the rest.
    unsigned Flags = 0;
    std::vector<TIpAddress> Addresses;
};

// The interfaces of the system, with their addresses; empty when they cannot be listed.
std::vector<TNetworkInterface> SystemInterfaces();

// The indexes of the interfaces to be a member of the group on, ascending: those that hold the local address when
// one is given, else every one that is up, has its link and can multicast, loopback aside.
std::vector<int> GroupInterfaces(const std::vector<TNetworkInterface>& interfaces,
                                 const std::optional<TIpAddress>& local);

// The memberships to add and to drop to go from the interfaces joined to those wanted (both ascending).
struct TJoinPlan {
    std::vector<int> Join;
    std::vector<int> Leave;
};
TJoinPlan PlanJoins(const std::vector<int>& joined, const std::vector<int>& wanted);

// Makes the non-blocking UDP socket of the group's family, which hears only the groups it joins; -1 when none can be
// made (errno tells why).
int OpenGroupSocket(const TIpAddress& group);
// The address that socket is bound to: the group itself, so that nothing but the group's datagrams arrive; for an
// IPv6 group of link or interface scope, which can be bound only on one interface, every address. Its length.
socklen_t GroupBindAddress(const TIpAddress& group, std::uint16_t port, sockaddr_storage& address);

// One socket's membership in a group, kept on the interfaces GroupInterfaces chooses as they come and go.
class TGroupMembership {
  public:
    TGroupMembership(int socket, const TIpAddress& group, const std::optional<TIpAddress>& local)
        : FSocket(socket), FGroup(group), FLocal(local) {}
    TGroupMembership(const TGroupMembership&) = delete;
    TGroupMembership& operator=(const TGroupMembership&) = delete;

    // Joins on the wanted interfaces among these that are not joined yet and leaves the rest; a join that fails is
    // tried again at the next update.
    void Update(const std::vector<TNetworkInterface>& interfaces);
    // The group.
    const TIpAddress& Group() const { return FGroup; }
    // The names of the interfaces it is a member on, ascending by index.
    std::vector<std::string> JoinedNames() const;

  private:
    bool Change(int interfaceIndex, bool join) const;

    int FSocket;
    TIpAddress FGroup;
    std::optional<TIpAddress> FLocal;
    // The indexes joined on and the names their interfaces had then.
    std::map<int, std::string> FJoined;
};

}  // namespace quorvel
