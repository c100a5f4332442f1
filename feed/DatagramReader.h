#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

// Drains a UDP socket on its own thread into a bounded queue, so that a burst of datagrams is not lost
// while the GUI thread is busy or holds the feed back. The GUI thread takes the datagrams one at a time,
// in the order the socket received them, when the notification descriptor is readable.
class TDatagramReader {
  public:
    // Room for five of the largest messages (100 fragments and an end marker each). When the queue is full
    // the thread stops reading, and further datagrams wait in the socket's receive buffer.
    static constexpr int Capacity = 505;

    TDatagramReader() = default;
    ~TDatagramReader();
    TDatagramReader(const TDatagramReader&) = delete;
    TDatagramReader& operator=(const TDatagramReader&) = delete;

    // Starts reading the socket, which must be non-blocking. Raises an Exception when the thread or its
    // notification cannot be made.
    void Start(int socket);
    // Stops the thread and forgets the datagrams that were not taken. The socket is left open.
    void Stop() noexcept;

    // Readable while a datagram waits to be taken, one count per datagram, or -1 when not started.
    int NotifyDescriptor() const { return FNotify; }
    // Takes the oldest datagram: its received bytes, at most the length read per datagram. False when
    // none waits.
    bool Take(std::string& datagram);
    // Whether a datagram waits, in the queue or still in the socket.
    bool Waiting() const;

  private:
    void Run();
    // Reads one datagram into the queue; false when the socket has none.
    bool ReadOne();

    int FSocket = -1;
    int FNotify = -1;  // an eventfd in semaphore mode: one count per queued datagram
    int FWake = -1;    // an eventfd that ends the thread's wait on the socket
    std::thread FThread;

    mutable std::mutex FLock;
    std::condition_variable FRoom;
    bool FStopping = false;
    // A ring of datagrams; their buffers are kept for reuse, so memory stays at Capacity datagrams.
    std::vector<std::string> FSlots;
    int FFirst = 0;
    int FCount = 0;
};

}  // namespace quorvel
