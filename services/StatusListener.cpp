#include "services/StatusListener.h"

#include <sys/socket.h>
#include <unistd.h>
#include <memory>
#include <optional>

#include <QTcpSocket>
#include <QTimer>

#include "services/ServicesLogging.h"

namespace quorvel {

namespace {

// The head of a request as it arrives: its size, and whether the client wants the connection closed after the
// response.
struct TRequestHead {
    qint64 Bytes = 0;
    QByteArray Head;
    bool Complete = false;
    bool CloseAfter = false;

    void Take(const QByteArray& bytes) {
        Bytes += bytes.size();
        if (Complete)
            return;
        Head += bytes;
        const qsizetype end = Head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Complete = true;
        const QList<QByteArray> lines = Head.left(end).toLower().split('\n');
        bool close = lines.first().trimmed().endsWith("http/1.0");
        for (const QByteArray& line : lines) {
            if (line.startsWith("connection:"))
                close = line.contains("close") || (close && !line.contains("keep-alive"));
        }
        CloseAfter = close;
        Head.clear();
    }
};

std::optional<TIpAddress> PeerOf(qintptr descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return std::nullopt;
    return TIpAddress::FromSocketAddress(reinterpret_cast<const sockaddr*>(&peer));
}

}  // namespace

TStatusListener::TStatusListener(const TStatusLimits& limits, TSenderFilter clients, QObject* parent)
    : QTcpServer(parent), FLimits(limits), FClients(std::move(clients)) {}

int TStatusListener::From(const TIpAddress& client) const {
    int count = 0;
    for (const TConnection& connection : FConnections)
        count += connection.Client == client ? 1 : 0;
    return count;
}

bool TStatusListener::MakeRoom(const TIpAddress& client) {
    const int own = From(client);
    auto victim = FConnections.end();
    int most = 0;
    for (auto it = FConnections.begin(); it != FConnections.end(); ++it) {
        const int count = From(it->Client);
        // Two more than the newcomer's at least: the one that gives way then still holds as many as the newcomer,
        // and reconnecting takes nobody's place in turn.
        if (it->Serving || count < own + 2)
            continue;
        if (victim == FConnections.end() || count > most ||
            (count == most && it->Waiting.elapsed() > victim->Waiting.elapsed())) {
            victim = it;
            most = count;
        }
    }
    if (victim == FConnections.end())
        return false;
    qCDebug(lcServices, "a waiting connection from %s closed to make room for %s", victim->Client.ToString().c_str(),
            client.ToString().c_str());
    QTcpSocket* socket = victim->Socket;
    // Forgotten first: the socket's handlers find no entry from now on.
    FConnections.erase(victim);
    socket->abort();
    return true;
}

void TStatusListener::incomingConnection(qintptr descriptor) {
    const std::optional<TIpAddress> client = PeerOf(descriptor);
    const char* refused = nullptr;
    if (!client || !FClients.Takes(*client))
        refused = "not a listed client";
    else if (From(*client) >= FLimits.MaxPerClient)
        refused = "too many connections from it";
    else if (Open() >= FLimits.MaxConnections && !MakeRoom(*client))
        refused = "too many connections";
    auto* socket = refused == nullptr ? new QTcpSocket() : nullptr;
    if (socket != nullptr && !socket->setSocketDescriptor(descriptor)) {
        delete socket;
        socket = nullptr;
    }
    if (socket == nullptr) {
        if (refused != nullptr)
            qCDebug(lcServices, "a connection from %s closed: %s", client ? client->ToString().c_str() : "?", refused);
        ::close(static_cast<int>(descriptor));
        return;
    }
    FConnections.push_back({socket, *client, {}});
    FConnections.back().Waiting.start();
    Watch(FConnections.back());
    addPendingConnection(socket);
}

void TStatusListener::Watch(TConnection& connection) {
    QTcpSocket* socket = connection.Socket;
    const auto entry = [this, socket]() -> TConnection* {
        for (TConnection& each : FConnections) {
            if (each.Socket == socket)
                return &each;
        }
        return nullptr;
    };
    connect(socket, &QObject::destroyed, this,
            [this, socket] { FConnections.remove_if([socket](const TConnection& c) { return c.Socket == socket; }); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A backstop: the socket never holds more than this, whatever the parser keeps.
    socket->setReadBufferSize(2 * FLimits.MaxRequestBytes);

    // One deadline at a time: the first request's whole head, then each response's progress and the next request.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->start(FLimits.HeaderTimeout);
    // The request as it comes, from the connection or the last response, read before the server's own reading:
    // its size is bounded, and what it says about the connection is kept (the server keeps every connection
    // open, which a client of HTTP/1.0 or one that asks for "Connection: close" would wait on).
    auto request = std::make_shared<TRequestHead>();
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket, deadline, request, entry, this](qint64) {
        deadline->start(FLimits.IdleTimeout);
        // Progress on a response that is still going out.
        if (socket->bytesToWrite() > 0)
            return;
        if (request->Complete && request->CloseAfter) {
            socket->disconnectFromHost();
            return;
        }
        *request = {};
        if (TConnection* connection = entry()) {
            connection->Serving = false;
            connection->Waiting.restart();
        }
    });
    connect(deadline, &QTimer::timeout, socket, [socket, request] {
        // What came in time but waited for this thread is read first (the readyRead below), so that a busy machine
        // never cuts a client that kept to its deadline; a head that it completes has restarted the deadline.
        const bool complete = request->Complete;
        socket->waitForReadyRead(0);
        if (!request->Complete || complete)
            socket->abort();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, deadline, request, entry] {
        const bool complete = request->Complete;
        request->Take(socket->peek(socket->bytesAvailable()));
        if (request->Bytes > FLimits.MaxRequestBytes) {
            // The server's own reading must not see the rest.
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            socket->write("HTTP/1.1 413 Content Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (request->Complete && !complete) {
            deadline->start(FLimits.IdleTimeout);
            if (TConnection* connection = entry())
                connection->Serving = true;
        }
    });
}

}  // namespace quorvel
