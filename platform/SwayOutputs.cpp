#include "platform/SwayOutputs.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

namespace {

// Message types of the command socket.
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = sizeof kMagic - 1;
// How long the compositor may take to answer; it answers at once unless it hangs.
constexpr int kTimeout = 1000;

class TCommandSocket {
  public:
    TCommandSocket() {
        const char* path = std::getenv("SWAYSOCK");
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
            FHandle = -1;
        }
    }
    ~TCommandSocket() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TCommandSocket(const TCommandSocket&) = delete;
    TCommandSocket& operator=(const TCommandSocket&) = delete;

    bool Open() const { return FHandle >= 0; }

    // Sends one message and gives the answer's payload; nothing when the socket fails or stays silent.
    std::optional<QByteArray> Ask(std::uint32_t type, const QByteArray& payload) {
        QByteArray message(kMagic, kMagicSize);
        const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()), type};
        message.append(reinterpret_cast<const char*>(header), sizeof header);
        message.append(payload);
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::send(FHandle, message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return std::nullopt;
            sent += n;
        }
        QByteArray head;
        if (!Receive(head, kMagicSize + sizeof header) || !head.startsWith(kMagic))
            return std::nullopt;
        std::uint32_t answer[2];
        std::memcpy(answer, head.constData() + kMagicSize, sizeof answer);
        QByteArray body;
        if (answer[1] != type || !Receive(body, answer[0]))
            return std::nullopt;
        return body;
    }

  private:
    bool Receive(QByteArray& into, std::size_t size) {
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

    int FHandle = -1;
};

QRect RectOf(const QJsonObject& node) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
                 rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
}

// The X window's node below the given one, with the output it is on.
bool FindWindow(const QJsonObject& node, unsigned long window, const QString& output, QJsonObject& found,
                QString& foundOutput) {
    const QString here = node.value(QStringLiteral("type")).toString() == QStringLiteral("output")
                             ? node.value(QStringLiteral("name")).toString()
                             : output;
    if (node.value(QStringLiteral("window")).toDouble(-1) == static_cast<double>(window)) {
        found = node;
        foundOutput = here;
        return true;
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            if (FindWindow(child.toObject(), window, here, found, foundOutput))
                return true;
        }
    }
    return false;
}

}  // namespace

bool SwayRunning() {
    const char* socket = std::getenv("SWAYSOCK");
    return socket != nullptr && *socket != '\0';
}

bool SwayFullScreenOn(unsigned long window, const QRect& area) {
    TCommandSocket socket;
    if (!socket.Open() || window == 0)
        return false;
    const std::optional<QByteArray> tree = socket.Ask(kGetTree, QByteArray());
    if (!tree)
        return false;
    const QJsonObject root = QJsonDocument::fromJson(*tree).object();
    QString output;
    for (const QJsonValue node : root.value(QStringLiteral("nodes")).toArray()) {
        const QJsonObject candidate = node.toObject();
        // The tree's first output holds the scratchpad and has no place.
        if (candidate.value(QStringLiteral("type")).toString() == QStringLiteral("output") &&
            !candidate.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("__")) &&
            RectOf(candidate) == area)
            output = candidate.value(QStringLiteral("name")).toString();
    }
    QJsonObject view;
    QString on;
    if (output.isEmpty() || !FindWindow(root, window, QString(), view, on))
        return false;
    if (on == output && view.value(QStringLiteral("fullscreen_mode")).toInt() == 1)
        return true;
    // Criteria name the X window by its number; a full-screen window leaves full screen to change outputs.
    const QString criteria = QStringLiteral("[id=%1] ").arg(window);
    QString command = criteria + QStringLiteral("fullscreen disable, move container to output \"%1\", ").arg(output);
    command += QStringLiteral("fullscreen enable");
    const std::optional<QByteArray> answer = socket.Ask(kRunCommand, command.toUtf8());
    if (!answer)
        return false;
    for (const QJsonValue result : QJsonDocument::fromJson(*answer).array()) {
        if (!result.toObject().value(QStringLiteral("success")).toBool())
            return false;
    }
    return true;
}

}  // namespace quorvel
