#include "feed/DatagramReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "core/Errors.h"
#include "feed/Assembly.h"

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

void TDatagramReader::Start(int socket) {
    Stop();
    FNotify = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FNotify < 0 || FWake < 0) {
        const int error = errno;
        Stop();
        throw Exception(std::string("Cannot read the feed: ") + std::strerror(error) + ".");
    }
    FSocket = socket;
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

bool TDatagramReader::Take(std::string& datagram) {
    std::uint64_t one = 0;
    // The count is raised only after its datagram is queued, so a count taken means a datagram waits.
    if (FNotify < 0 || ::read(FNotify, &one, sizeof one) != sizeof one)
        return false;
    {
        const std::lock_guard lock(FLock);
        datagram.assign(FSlots[FFirst]);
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
        if (ReadOne()) {
            Signal(FNotify, 1);
            continue;
        }
        waits[0].revents = waits[1].revents = 0;
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        // Asked to stop, or the socket is gone (which Stop prevents): nothing more can be read.
        if (waits[1].revents != 0 || (waits[0].revents & POLLNVAL) != 0)
            return;
    }
}

bool TDatagramReader::ReadOne() {
    const std::lock_guard lock(FLock);
    std::string& slot = FSlots[(FFirst + FCount) % Capacity];
    slot.resize(MaxDatagramLength);
    // A longer datagram is cut to the buffer and its rest discarded.
    const ssize_t received = recv(FSocket, slot.data(), slot.size(), MSG_DONTWAIT);
    if (received < 0) {
        // Nothing waits, or a pending socket error, which this read has cleared: wait for the socket.
        slot.clear();
        return false;
    }
    slot.resize(static_cast<std::size_t>(received));
    ++FCount;
    return true;
}

}  // namespace quorvel
