#include "feed/ScoreFeed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <QSocketNotifier>

#include "core/Errors.h"
#include "feed/AddressWatch.h"
#include "feed/FeedLogging.h"

namespace quorvel {

int WinSockErrorCode(int error) {
    switch (error) {
        case EINTR:
            return 10004;  // WSAEINTR
        case EBADF:
            return 10038;  // WSAENOTSOCK: there is no socket to bind
        case EACCES:
        case EPERM:
            return 10013;  // WSAEACCES
        case EFAULT:
            return 10014;  // WSAEFAULT
        case EINVAL:
            return 10022;  // WSAEINVAL: already bound
        case EMFILE:
        case ENFILE:
            return 10024;  // WSAEMFILE
        case ENOTSOCK:
            return 10038;  // WSAENOTSOCK
        case EPROTONOSUPPORT:
            return 10043;  // WSAEPROTONOSUPPORT
        case EAFNOSUPPORT:
            return 10047;  // WSAEAFNOSUPPORT
        case EADDRINUSE:
            return 10048;  // WSAEADDRINUSE
        case EADDRNOTAVAIL:
            return 10049;  // WSAEADDRNOTAVAIL
        case ENETDOWN:
            return 10050;  // WSAENETDOWN
        case ENOBUFS:
        case ENOMEM:
            return 10055;  // WSAENOBUFS
        default:
            return error;
    }
}

namespace {

// What the socket's receive buffer is asked to hold: the kernel doubles the figure for its own
// bookkeeping and charges about 4.4 KB for a full-size datagram on loopback (more for one that came as
// two IP fragments), so this holds some 480 of them, four of the largest messages, while the reader
// thread waits for a processor.
constexpr int WantedReceiveBuffer = 1 << 20;

// Enlarges the receive buffer beyond the system's limit where the process may (SO_RCVBUFFORCE), else up
// to that limit (net.core.rmem_max). Never shrinks it. Failing leaves the buffer as it was: the reader
// thread still drains it.
void EnlargeReceiveBuffer(int socket) {
    int current = 0;
    socklen_t length = sizeof current;
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &current, &length) == 0 && current >= 2 * WantedReceiveBuffer)
        return;
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &WantedReceiveBuffer, sizeof WantedReceiveBuffer) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &WantedReceiveBuffer, sizeof WantedReceiveBuffer);
    // Then only the reader thread stands between a burst and its loss, and it may not get a processor in
    // time on a busy machine: say so once, where the operator can see how to mend it.
    if (getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &current, &length) == 0 && current < 2 * WantedReceiveBuffer)
        std::fprintf(stderr,
                     "quorvel: the feed's receive buffer holds %d bytes, less than the %d asked for; a large message "
                     "sent all at once may be lost while the board is busy. Raise net.core.rmem_max to %d or more.\n",
                     current, 2 * WantedReceiveBuffer, WantedReceiveBuffer);
}

// Asks the socket for each datagram's receive time, and for its running count of datagrams dropped for want
// of room. A socket that refuses gives neither; the reader then takes the time it reads a datagram.
int WithReceiveStamps(int socket) {
    const int on = 1;
    if (socket >= 0) {
        setsockopt(socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        setsockopt(socket, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    }
    return socket;
}

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The feed's socket: IPv4, as the feed has always listened, unless an IPv6 address is to be listened on or
// IPv6 senders are listed; then IPv6, taking IPv4 too where it listens on every address. A system without
// IPv6 gets the IPv4 socket, on which no IPv6 sender could reach it anyway. -1 when none can be made.
int OpenFeedSocket(const std::optional<TIpAddress>& local, bool ipv6Senders) {
    const bool ipv6 = local ? !local->IsIpv4() : ipv6Senders;
    if (ipv6) {
        const int socket6 = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket6 >= 0 || local) {
            const int only6 = local && *local != TIpAddress{} ? 1 : 0;
            if (socket6 >= 0)
                setsockopt(socket6, IPPROTO_IPV6, IPV6_V6ONLY, &only6, sizeof only6);
            return WithReceiveStamps(socket6);
        }
    }
    return WithReceiveStamps(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

// The address to bind the socket to; its length.
socklen_t FeedSocketAddress(int socket, const std::optional<TIpAddress>& local, std::uint16_t port,
                            sockaddr_storage& address) {
    int family = AF_INET;
    socklen_t length = sizeof family;
    getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &length);
    if (family == AF_INET6) {
        auto& ipv6 = reinterpret_cast<sockaddr_in6&>(address);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(port);
        if (local)
            std::memcpy(&ipv6.sin6_addr, local->Bytes.data(), 16);
        else
            ipv6.sin6_addr = in6addr_any;
        return sizeof ipv6;
    }
    auto& ipv4 = reinterpret_cast<sockaddr_in&>(address);
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    if (local)
        std::memcpy(&ipv4.sin_addr, local->Bytes.data() + 12, 4);
    else
        ipv4.sin_addr.s_addr = htonl(INADDR_ANY);
    return sizeof ipv4;
}

}  // namespace

TScoreFeed::TScoreFeed(IScoreFeedOwner& owner, TZoomReportss& panels, std::uint16_t port, QObject* parent)
    : QObject(parent), FOwner(owner), FPanels(panels), FPort(port), FSink(owner, FCounters, FLastMessage) {}

TScoreFeed::~TScoreFeed() {
    Close();
}

void TScoreFeed::SetListening(const std::string& address, const std::string& senders) {
    FAddressSetting = address;
    FSendersSetting = senders;
}

void TScoreFeed::Open() {
    Close();
    std::optional<TIpAddress> local;
    const std::string address = TrimBlanks(FAddressSetting);
    if (!address.empty()) {
        local = TIpAddress::Parse(address);
        if (!local)
            FOwner.FeedError(Exception("'" + FAddressSetting +
                                       "' in FeedAddress is not an IPv4 or IPv6 address; the feed listens on every "
                                       "address"));
    }
    TSenderFilter senders;
    try {
        TSenderFilter::ParseSetting(FSendersSetting, "FeedSenders", "the feed hears", senders);
    } catch (const Exception& error) {
        FOwner.FeedError(error);
    }
    std::optional<TIpAddress> group;
    try {
        group = ParseFeedGroup(FGroupSetting);
    } catch (const Exception& error) {
        FOwner.FeedError(error);
    }
    // Non-blocking, so that a read never waits.
    FSocket = group ? WithReceiveStamps(OpenGroupSocket(*group)) : OpenFeedSocket(local, senders.ListsIpv6());
    sockaddr_storage bound{};
    socklen_t length = 0;
    if (FSocket >= 0)
        length = group ? GroupBindAddress(*group, FPort, bound) : FeedSocketAddress(FSocket, local, FPort, bound);
    // No address reuse: a second scoreboard on the same port must fail here.
    if (bind(FSocket, reinterpret_cast<const sockaddr*>(&bound), length) != 0) {
        const int error = errno;
        FOwner.FeedShowMessage("Socket error " + std::to_string(WinSockErrorCode(error)) + " occurred.");
        // The address is not there yet, as when the board starts before its network: bind as soon as it comes.
        if (error == EADDRNOTAVAIL && local && FSocket >= 0) {
            FAwaitedAddress = bound;
            FAwaitedLength = length;
            FAwaitedSenders = std::move(senders);
            WatchNetwork();
        }
        return;  // an unbound socket never receives: nothing to read
    }
    if (group) {
        FMembership = std::make_unique<TGroupMembership>(FSocket, *group, local);
        WatchNetwork();
        FMembership->Update(SystemInterfaces());
        // Said once; the group is joined as soon as such an interface comes.
        if (FMembership->JoinedNames().empty())
            FOwner.FeedError(Exception("The feed cannot join the group " + group->ToString() + " yet: " +
                                       (local ? "no interface that is up holds " + local->ToString()
                                              : std::string("no interface that can multicast is up")) +
                                       "; it joins as soon as one is"));
    }
    StartReading(std::move(senders));
}

void TScoreFeed::StartReading(TSenderFilter senders) {
    EnlargeReceiveBuffer(FSocket);
    FReader.Start(FSocket, std::move(senders));
    FNotifier = std::make_unique<QSocketNotifier>(FReader.NotifyDescriptor(), QSocketNotifier::Read);
    // A late start, while the preferences dialog holds the feed back, keeps it held.
    FNotifier->setEnabled(!FSuspended);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TScoreFeed::DatagramWaiting);
}

void TScoreFeed::WatchNetwork() {
    FAddressWatch = std::make_unique<TAddressWatch>();
    connect(FAddressWatch.get(), &TAddressWatch::Changed, this, &TScoreFeed::NetworkChanged);
}

void TScoreFeed::NetworkChanged() {
    if (FMembership) {
        FMembership->Update(SystemInterfaces());
        return;
    }
    if (FAwaitedLength == 0 || bind(FSocket, reinterpret_cast<const sockaddr*>(&FAwaitedAddress), FAwaitedLength) != 0)
        return;
    qCInfo(lcFeed, "the feed's address has come: listening");
    FAwaitedLength = 0;
    // Its signal is being delivered now.
    FAddressWatch.release()->deleteLater();
    try {
        StartReading(std::move(FAwaitedSenders));
    } catch (const std::exception& error) {
        FOwner.FeedError(error);
    }
}

std::optional<TIpAddress> TScoreFeed::Group() const {
    if (!FMembership)
        return std::nullopt;
    return FMembership->Group();
}

std::vector<std::string> TScoreFeed::GroupInterfaceNames() const {
    return FMembership ? FMembership->JoinedNames() : std::vector<std::string>{};
}

void TScoreFeed::Suspend() {
    FSuspended = true;
    if (FNotifier)
        FNotifier->setEnabled(false);
}

void TScoreFeed::Resume() {
    FSuspended = false;
    if (FNotifier)
        FNotifier->setEnabled(true);
}

void TScoreFeed::Close() {
    FAddressWatch.reset();
    FMembership.reset();
    FAwaitedLength = 0;
    FNotifier.reset();
    FReader.Stop();
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

std::uint16_t TScoreFeed::LocalPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (FSocket < 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    // The port stands at the same place in both families' addresses.
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

int TScoreFeed::ReceiveBufferBytes() const {
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (FSocket < 0 || getsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0)
        return 0;
    return bytes;
}

bool TScoreFeed::Waiting() const {
    return FReader.Waiting();
}

void TScoreFeed::WMScoreFeed() {
    if (!FReader.Take(FDatagram))
        return;
    ++FCounters.Datagrams;
    FLastDatagramUnixMs = std::chrono::duration_cast<std::chrono::milliseconds>(FDatagram.ReceivedWall).count();
    // Made only where it is told: most datagrams pass without.
    const auto sender = [this] { return FDatagram.Sender ? FDatagram.Sender->ToString() : std::string(); };
    if (FDatagram.Cut) {
        // Read as far as it goes, as always; the parse error that may follow then has its cause in the log.
        ++FCounters.DatagramsCut;
        qCWarning(lcFeed, "a datagram of %zu bytes from %s cut to its first %d bytes", FDatagram.Length,
                  sender().c_str(), MaxDatagramLength);
    }
    const std::string_view text = DatagramText(FDatagram.Bytes);
    const TIpAddress from = FDatagram.Sender.value_or(TIpAddress{});
    if (ClassifyDatagram(text) == TDatagramKind::EndMarker) {
        ++FCounters.Messages;
        const TFragmentStore* held = FFragments.Find(from);
        FLastMessage.Sender = sender();
        FLastMessage.Bytes = held != nullptr ? held->PayloadBytes() : 0;
        FLastMessage.Fragments = held != nullptr ? held->Count() : 0;
        FLastMessage.ReceivedUnixMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(FDatagram.ReceivedWall).count();
        qCDebug(lcFeed, "message of %d fragments, %llu bytes from %s", FLastMessage.Fragments,
                static_cast<unsigned long long>(FLastMessage.Bytes), FLastMessage.Sender.c_str());
    }
    const std::uint64_t discarded = FFragments.Discarded();
    const std::uint64_t duplicates = FFragments.Duplicates();
    const std::uint64_t evicted = FFragments.Evicted();
    HandleDatagram(text, FFragments, FTokens, FPanels, FSink, FDatagram.Received, from);
    // Fragments are dropped only as they are stored, never by the assembly that may raise an error.
    if (FFragments.Duplicates() > duplicates)
        qCInfo(lcFeed, "a duplicated fragment dropped");
    if (FFragments.Evicted() > evicted)
        qCInfo(lcFeed, "%llu held fragments of another sender dropped to make room for %s",
               static_cast<unsigned long long>(FFragments.Evicted() - evicted), sender().c_str());
    else if (FFragments.Discarded() > discarded)
        qCInfo(lcFeed, "%llu held fragments discarded",
               static_cast<unsigned long long>(FFragments.Discarded() - discarded));
}

void TScoreFeed::TCountingSink::FeedIncompleteMessage() {
    ++FCounters.IncompleteMessages;
    FOwner.FeedNotice("A message from " + FMessage.Sender +
                      " was not shown: a pause of a second or more between its fragments dropped its beginning.");
}

const TFeedCounters& TScoreFeed::Counters() const {
    FCounters.FragmentsDiscarded = FFragments.Discarded();
    FCounters.DuplicatesDropped = FFragments.Duplicates();
    FCounters.FragmentsEvicted = FFragments.Evicted();
    FCounters.SendersRefused = FReader.Refused();
    FCounters.DroppedQueueFull = FReader.SystemDropped();
    return FCounters;
}

void TScoreFeed::AssembleMessage() {
    quorvel::AssembleMessage(FFragments.Chosen(), FTokens, FPanels, FSink);
}

void TScoreFeed::DatagramWaiting() {
    try {
        WMScoreFeed();
    } catch (const std::exception& error) {
        // The assembly has released its token list and emptied the fragments by now.
        FOwner.FeedError(error);
    }
}

}  // namespace quorvel
