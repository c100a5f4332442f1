#pragma once

#include <chrono>

namespace quorvel {

// Limits that keep slow, many or hostile clients from costing the board anything or keeping the desk out.
struct TStatusLimits {
    // Connections open at once. When all are taken, a client from an address with at least two fewer connections
    // than another takes the place of that one's oldest connection that waits for a request; otherwise it is closed
    // as it comes.
    int MaxConnections = 32;
    // Connections open at once from one client address; more are closed as they come.
    int MaxPerClient = 4;
    // Bytes of one request, its line and headers; a longer one is answered 413 and closed.
    int MaxRequestBytes = 8192;
    // The whole head of a connection's first request must have come this long after the connection.
    std::chrono::milliseconds HeaderTimeout{2000};
    // A connection that neither completes a further request nor takes a response for this long is closed.
    std::chrono::milliseconds IdleTimeout{5000};
    // How long a request waits for the window's thread before it is answered 503.
    std::chrono::milliseconds BoardWait{2000};
};

}  // namespace quorvel
