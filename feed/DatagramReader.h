#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feed/Fragments.h"
#include "feed/ReceiveClock.h"
#include "feed/SenderFilter.h"

namespace quorvel {

// A received datagram: its bytes (at most the length read per datagram), when the socket received it (on the
// monotonic clock, and on the wall clock since 1970), who sent it, and its whole length, which is more than was
// read when it was cut.
struct TDatagram {
    std::string Bytes;
    TReceiveTime Received{};
    std::chrono::nanoseconds ReceivedWall{};
    std::optional<TIpAddress> Sender;
    std::size_t Length = 0;
    bool Cut = false;
};

// Drains a UDP socket on its own thread into a bounded queue, so that a burst of datagrams is not lost
// while the GUI thread is busy or holds the feed back. The GUI thread takes the datagrams one at a time,
// in the order the socket received them, when the notification descriptor is readable. Datagrams from
// senders that the filter does not take are dropped here, before they are queued.
class TDatagramReader {
  public:
    // Room for five of the largest messages (100 fragments and an end marker each). When the queue is full
    // the thread stops reading, and further datagrams wait in the socket's receive buffer.
    static constexpr int Capacity = 505;

    TDatagramReader() = default;
    ~TDatagramReader();
    TDatagramReader(const TDatagramReader&) = delete;
    TDatagramReader& operator=(const TDatagramReader&) = delete;

    // Starts reading the socket, which must be non-blocking; the socket's own receive times are used where
    // it gives them (SO_TIMESTAMPNS). Raises an Exception when the thread or its notification cannot be made.
    void Start(int socket, TSenderFilter senders = {});
    // Stops the thread and forgets the datagrams that were not taken. The socket is left open.
    void Stop() noexcept;

    // Readable while a datagram waits to be taken, one count per datagram, or -1 when not started.
    int NotifyDescriptor() const { return FNotify; }
    // Takes the oldest datagram. False when none waits.
    bool Take(TDatagram& datagram);
    // Whether a datagram waits, in the queue or still in the socket.
    bool Waiting() const;
    // Datagrams dropped because the filter did not take their sender, since the reader was made.
    std::uint64_t Refused() const { return FRefused.load(std::memory_order_relaxed); }
    // Datagrams the system dropped because the socket's receive buffer was full, as far as the datagrams
    // received since report it (SO_RXQ_OVFL): a loss shows with the next datagram that arrives.
    std::uint64_t SystemDropped() const { return FSystemDropped.load(std::memory_order_relaxed); }

  private:
    void Run();
    enum class TRead { Queued, Refused, None };
    // Reads one datagram into the queue, or drops it when its sender is refused.
    TRead ReadOne();

    int FSocket = -1;
    int FNotify = -1;  // an eventfd in semaphore mode: one count per queued datagram
    int FWake = -1;    // an eventfd that ends the thread's wait on the socket
    std::thread FThread;
    TSenderFilter FSenders;
    TSystemClocks FClocks;
    // Used by the reader thread only.
    TReceiveClock FReceiveClock{FClocks};
    std::atomic<std::uint64_t> FRefused{0};
    std::atomic<std::uint64_t> FSystemDropped{0};

    mutable std::mutex FLock;
    std::condition_variable FRoom;
    bool FStopping = false;
    // A ring of datagrams; their buffers are kept for reuse, so memory stays at Capacity datagrams.
    std::vector<TDatagram> FSlots;
    int FFirst = 0;
    int FCount = 0;
};

}  // namespace quorvel
