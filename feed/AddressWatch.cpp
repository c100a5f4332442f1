#include "feed/AddressWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QSocketNotifier>

#include "feed/FeedLogging.h"

namespace quorvel {

TAddressWatch::TAddressWatch(QObject* parent) : QObject(parent) {
    FSocket = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (FSocket >= 0 && bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        qCWarning(lcFeed, "cannot watch the network's addresses: %s", std::strerror(errno));
        ::close(FSocket);
        FSocket = -1;
    }
    if (FSocket < 0)
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FSocket, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TAddressWatch::Drain);
}

TAddressWatch::~TAddressWatch() {
    FNotifier.reset();
    if (FSocket >= 0)
        ::close(FSocket);
}

void TAddressWatch::Drain() {
    // The messages themselves are not read: whoever is told lists the interfaces as they stand now, which also
    // covers messages the kernel dropped when this socket's buffer was full (ENOBUFS).
    char buffer[8192];
    int read = 0;
    for (;;) {
        const ssize_t got = recv(FSocket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0 || (got < 0 && errno == ENOBUFS)) {
            ++read;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (read > 0)
        emit Changed();
}

}  // namespace quorvel
