#pragma once

#include <list>

#include <QElapsedTimer>
#include <QTcpServer>

#include "feed/SenderFilter.h"
#include "services/StatusLimits.h"

class QTcpSocket;

namespace quorvel {

// Accepts the status server's connections so that no client, however slow or many, keeps the desk out: only the
// listed clients, a bounded number of connections from each address and in all, and a deadline for each
// request's whole head as well as for idleness. When every connection is taken, a newcomer from an address with
// at least two fewer connections than the busiest takes the place of that address's oldest connection that still
// waits for its request.
// Each request's size is bounded, and a client that asks for the connection to end after the response gets that.
class TStatusListener : public QTcpServer {
  public:
    TStatusListener(const TStatusLimits& limits, TSenderFilter clients, QObject* parent);

    // Connections open now.
    int Open() const { return static_cast<int>(FConnections.size()); }

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    struct TConnection {
        QTcpSocket* Socket;
        TIpAddress Client;
        // Since the connection, or the last response: how long it has waited for a request.
        QElapsedTimer Waiting;
        // Its request's head is complete and its response not yet sent: it is being served.
        bool Serving = false;
    };

    // Connections from the address.
    int From(const TIpAddress& client) const;
    // Makes room for a connection from the client by closing another that waits; whether it did.
    bool MakeRoom(const TIpAddress& client);
    // Watches the accepted socket's requests and deadlines.
    void Watch(TConnection& connection);

    TStatusLimits FLimits;
    TSenderFilter FClients;
    // Stable addresses: each socket's handlers keep a pointer to its entry.
    std::list<TConnection> FConnections;
};

}  // namespace quorvel
