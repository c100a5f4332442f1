#include "feed/ScoreFeed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include <QSocketNotifier>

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

}  // namespace

TScoreFeed::TScoreFeed(IScoreFeedOwner& owner, TZoomReportss& panels, std::uint16_t port, QObject* parent)
    : QObject(parent), FOwner(owner), FPanels(panels), FPort(port), FSink(owner, FCounters) {}

TScoreFeed::~TScoreFeed() {
    Close();
}

void TScoreFeed::Open() {
    Close();
    // Non-blocking, so that a read never waits.
    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // No address reuse: a second scoreboard on the same port must fail here.
    if (bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        FOwner.FeedShowMessage("Socket error " + std::to_string(WinSockErrorCode(errno)) + " occurred.");
        return;  // an unbound socket never receives: nothing to read
    }
    EnlargeReceiveBuffer(FSocket);
    FReader.Start(FSocket);
    FNotifier = std::make_unique<QSocketNotifier>(FReader.NotifyDescriptor(), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TScoreFeed::DatagramWaiting);
}

void TScoreFeed::Suspend() {
    if (FNotifier)
        FNotifier->setEnabled(false);
}

void TScoreFeed::Resume() {
    if (FNotifier)
        FNotifier->setEnabled(true);
}

void TScoreFeed::Close() {
    FNotifier.reset();
    FReader.Stop();
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

std::uint16_t TScoreFeed::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (FSocket < 0 || getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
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
    const std::string_view text = DatagramText(FDatagram);
    if (ClassifyDatagram(text) == TDatagramKind::EndMarker)
        ++FCounters.Messages;
    HandleDatagram(text, FFragments, FTokens, FPanels, FSink);
}

void TScoreFeed::AssembleMessage() {
    quorvel::AssembleMessage(FFragments, FTokens, FPanels, FSink);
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
