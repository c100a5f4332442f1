#include "feed/ScoreFeed.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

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

TScoreFeed::TScoreFeed(IScoreFeedOwner& owner, TZoomReportss& panels, std::uint16_t port, QObject* parent)
    : QObject(parent), FOwner(owner), FPanels(panels), FPort(port), FSink(owner) {}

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
    }
    if (FSocket < 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FSocket, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TScoreFeed::SocketReadable);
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

void TScoreFeed::WMScoreFeed() {
    char buffer[MaxDatagramLength];
    // A longer datagram is cut to the buffer and its rest discarded; a failed read gives an empty
    // text, which is ignored.
    const ssize_t received = recv(FSocket, buffer, sizeof buffer, 0);
    const std::string_view text =
        DatagramText(std::string_view(buffer, received > 0 ? static_cast<std::size_t>(received) : 0));
    HandleDatagram(text, FFragments, FTokens, FPanels, FSink);
}

void TScoreFeed::AssembleMessage() {
    quorvel::AssembleMessage(FFragments, FTokens, FPanels, FSink);
}

void TScoreFeed::SocketReadable() {
    try {
        WMScoreFeed();
    } catch (const std::exception& error) {
        // The assembly has released its token list and emptied the fragments by now.
        FOwner.FeedError(error);
    }
}

}  // namespace quorvel
