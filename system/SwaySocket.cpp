/*
 * Asks sway for its outputs over its IPC socket and turns the JSON answer into monitors. The
 * constructor connects, Ask sends one framed message and reads the framed answer through Receive,
 * and SwayMonitors uses a connection for a single request. Parsing is kept apart in
 * SwayMonitorsFrom, which needs no socket. A failed connection or exchange ends as an empty list,
 * not as an error.
 */
#include "system/SwaySocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {
constexpr char kMagic[] = "i3-ipc";
// Without the terminator, which is not part of the message: 6 bytes.
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// How long the compositor may take to answer; it answers at once unless it hangs.
constexpr int kTimeout = 1000;

// What sway says of a maker, model or serial number, empty where it says it does not know.
std::string Known(const QJsonValue& value) {
    // A missing value or one that is no string becomes an empty text here.
    const QString text = value.toString().trimmed();
    return text == QStringLiteral("Unknown") ? std::string() : text.toStdString();
}
}  // namespace

TSwaySocket::TSwaySocket() {
    const char* path = std::getenv("SWAYSOCK");
    // The path and its terminator must both fit into sun_path, as strcpy below checks no length.
    if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return;
    FHandle = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FHandle < 0)
        return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    if (::connect(FHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(FHandle);
        // Marks the connection as not open, and keeps the destructor from closing the handle a
        // second time.
        FHandle = -1;
    }
}

TSwaySocket::~TSwaySocket() {
    if (FHandle >= 0)
        ::close(FHandle);
}

std::optional<QByteArray> TSwaySocket::Ask(std::uint32_t type, const QByteArray& payload) {
    if (FHandle < 0)
        return std::nullopt;
    // The message is the magic, the payload's length, the type, then the payload, both numbers in
    // the machine's byte order. A request for the outputs has no payload and takes 6 + 4 + 4 = 14
    // bytes.
    QByteArray message(kMagic, kMagicSize);
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    for (qsizetype sent = 0; sent < message.size();) {
        // One call may take only part of the message, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a SIGPIPE that would end the program.
        const ssize_t n = ::send(FHandle, message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return std::nullopt;
        sent += n;
    }
    QByteArray head;
    // Reads exactly the 14 bytes of the header, so that the body is next in the stream.
    if (!Receive(head, kMagicSize + sizeof header) || !head.startsWith(kMagic))
        return std::nullopt;
    std::uint32_t answer[2];
    std::memcpy(answer, head.constData() + kMagicSize, sizeof answer);
    QByteArray body;
    // The answer repeats the request's type; its first number is the length of the body.
    if (answer[1] != type || !Receive(body, answer[0]))
        return std::nullopt;
    return body;
}

// Fills the array with exactly `size` bytes, however many pieces they come in. The time limit
// holds for each wait, not for the whole. A size of 0 succeeds without waiting.
bool TSwaySocket::Receive(QByteArray& into, std::size_t size) {
    into.resize(static_cast<qsizetype>(size));
    for (std::size_t got = 0; got < size;) {
        pollfd ready{FHandle, POLLIN, 0};
        if (::poll(&ready, 1, kTimeout) <= 0)
            return false;
        const ssize_t n = ::recv(FHandle, into.data() + got, size - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<TMonitor> SwayMonitorsFrom(const QByteArray& answer) {
    std::vector<TMonitor> result;
    // An answer that is no JSON array gives an empty array here, and so no monitors.
    for (const QJsonValue value : QJsonDocument::fromJson(answer).array()) {
        const QJsonObject output = value.toObject();
        const QString name = output.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            continue;
        TMonitor monitor;
        // An output that is off keeps the place it had.
        if (output.value(QStringLiteral("active")).toBool()) {
            const QJsonObject rect = output.value(QStringLiteral("rect")).toObject();
            monitor =
                TMonitor(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                         rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        }
        // Set after the place, because the assignment above replaces the whole monitor.
        monitor.Name = name.toStdString();
        monitor.Manufacturer = Known(output.value(QStringLiteral("make")));
        monitor.Model = Known(output.value(QStringLiteral("model")));
        monitor.Serial = Known(output.value(QStringLiteral("serial")));
        result.push_back(monitor);
    }
    return result;
}

std::vector<TMonitor> SwayMonitors() {
    TSwaySocket socket;
    const std::optional<QByteArray> answer = socket.Ask(TSwaySocket::kGetOutputs, QByteArray());
    return answer ? SwayMonitorsFrom(*answer) : std::vector<TMonitor>{};
}

}  // namespace quorvel
