#include "feed/DatagramReader.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/Errors.h"
#include "feed/Assembly.h"
#include "feed/FeedLogging.h"

namespace quorvel {

namespace {

void CloseDescriptor(int& descriptor) noexcept {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// Adds to an eventfd's count; the count cannot overflow here, so a failure is left alone.
void Signal(int eventDescriptor, std::uint64_t count) noexcept {
    while (::write(eventDescriptor, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

}  // namespace

TDatagramReader::~TDatagramReader() {
    Stop();
}

void TDatagramReader::Start(int socket, TSenderFilter senders) {
    Stop();
    FNotify = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FNotify < 0 || FWake < 0) {
        const int error = errno;
        Stop();
        throw Exception(std::string("Cannot read the feed: ") + std::strerror(error) + ".");
    }
    FSocket = socket;
    FSenders = std::move(senders);
    FStopping = false;
    FSlots.resize(Capacity);
    try {
        FThread = std::thread(&TDatagramReader::Run, this);
    } catch (const std::system_error& error) {
        Stop();
        throw Exception(std::string("Cannot read the feed: ") + error.what() + ".");
    }
}

void TDatagramReader::Stop() noexcept {
    if (FThread.joinable()) {
        {
            const std::lock_guard lock(FLock);
            FStopping = true;
        }
        FRoom.notify_all();
        Signal(FWake, 1);
        FThread.join();
    }
    CloseDescriptor(FNotify);
    CloseDescriptor(FWake);
    FSocket = -1;
    FSlots.clear();
    FSlots.shrink_to_fit();
    FFirst = 0;
    FCount = 0;
}

bool TDatagramReader::Take(TDatagram& datagram) {
    std::uint64_t one = 0;
    // The count is raised only after its datagram is queued, so a count taken means a datagram waits.
    if (FNotify < 0 || ::read(FNotify, &one, sizeof one) != sizeof one)
        return false;
    {
        const std::lock_guard lock(FLock);
        const TDatagram& oldest = FSlots[FFirst];
        datagram.Bytes.assign(oldest.Bytes);
        datagram.Received = oldest.Received;
        datagram.ReceivedWall = oldest.ReceivedWall;
        datagram.Sender = oldest.Sender;
        datagram.Cut = oldest.Cut;
        datagram.Length = oldest.Length;
        FFirst = (FFirst + 1) % Capacity;
        --FCount;
    }
    FRoom.notify_one();
    return true;
}

bool TDatagramReader::Waiting() const {
    const std::lock_guard lock(FLock);
    if (FCount > 0)
        return true;
    // The thread moves a datagram from the socket to the queue under the lock, so it is seen in one or
    // the other.
    pollfd socket{FSocket, POLLIN, 0};
    return FSocket >= 0 && poll(&socket, 1, 0) == 1 && (socket.revents & POLLIN) != 0;
}

void TDatagramReader::Run() {
    pollfd waits[2] = {{FSocket, POLLIN, 0}, {FWake, POLLIN, 0}};
    for (;;) {
        {
            std::unique_lock lock(FLock);
            FRoom.wait(lock, [this] { return FStopping || FCount < Capacity; });
            if (FStopping)
                return;
        }
        const TRead read = ReadOne();
        if (read == TRead::Queued)
            Signal(FNotify, 1);
        if (read != TRead::None)
            continue;
        waits[0].revents = waits[1].revents = 0;
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        // Asked to stop, or the socket is gone (which Stop prevents): nothing more can be read.
        if (waits[1].revents != 0 || (waits[0].revents & POLLNVAL) != 0)
            return;
    }
}

TDatagramReader::TRead TDatagramReader::ReadOne() {
    const std::lock_guard lock(FLock);
    TDatagram& slot = FSlots[(FFirst + FCount) % Capacity];
    slot.Bytes.resize(MaxDatagramLength);
    sockaddr_storage sender{};
    iovec buffer{slot.Bytes.data(), slot.Bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &buffer;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // A longer datagram is cut to the buffer and its rest discarded.
    // MSG_TRUNC: the count is the datagram's whole length, also when that is more than was read.
    const ssize_t received = recvmsg(FSocket, &message, MSG_DONTWAIT | MSG_TRUNC);
    if (received < 0) {
        // Nothing waits, or a pending socket error, which this read has cleared: wait for the socket.
        slot.Bytes.clear();
        return TRead::None;
    }
    slot.Cut = (message.msg_flags & MSG_TRUNC) != 0;
    slot.Length = static_cast<std::size_t>(received);
    slot.Bytes.resize(std::min<std::size_t>(slot.Length, MaxDatagramLength));
    std::optional<std::chrono::nanoseconds> stamp;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level != SOL_SOCKET)
            continue;
        if (item->cmsg_type == SCM_TIMESTAMPNS) {
            timespec time{};
            std::memcpy(&time, CMSG_DATA(item), sizeof time);
            stamp = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
        } else if (item->cmsg_type == SO_RXQ_OVFL) {
            // The socket's running count of drops, as it stood when this datagram was queued.
            std::uint32_t dropped = 0;
            std::memcpy(&dropped, CMSG_DATA(item), sizeof dropped);
            if (dropped > FSystemDropped.load(std::memory_order_relaxed)) {
                qCInfo(lcFeed, "%u datagrams dropped since the start: the socket's receive queue was full",
                       static_cast<unsigned>(dropped));
                FSystemDropped.store(dropped, std::memory_order_relaxed);
            }
        }
    }
    slot.Received = FReceiveClock.Received(stamp);
    // A socket that gives no receive times: the time it is read comes closest.
    slot.ReceivedWall = stamp ? *stamp : FClocks.Wall();
    slot.Sender = TIpAddress::FromSocketAddress(reinterpret_cast<const sockaddr*>(&sender));
    if (!FSenders.TakesEveryone() && !(slot.Sender && FSenders.Takes(*slot.Sender))) {
        FRefused.fetch_add(1, std::memory_order_relaxed);
        qCInfo(lcFeed, "a datagram from %s refused: not a listed sender",
               slot.Sender ? slot.Sender->ToString().c_str() : "an unknown address");
        return TRead::Refused;
    }
    ++FCount;
    return TRead::Queued;
}

}  // namespace quorvel
