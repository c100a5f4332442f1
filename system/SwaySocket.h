#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>

#include "system/Screens.h"

namespace quorvel {

// A connection to sway's command socket (SWAYSOCK), closed with the object.
class TSwaySocket {
  public:
    // Message types of the command socket.
    static constexpr std::uint32_t kRunCommand = 0;
    static constexpr std::uint32_t kGetOutputs = 3;
    static constexpr std::uint32_t kGetTree = 4;

    // Connects to the socket that SWAYSOCK names; not open where none is named or it refuses.
    TSwaySocket();
    ~TSwaySocket();
    TSwaySocket(const TSwaySocket&) = delete;
    TSwaySocket& operator=(const TSwaySocket&) = delete;

    // Whether the connection stands.
    bool Open() const { return FHandle >= 0; }

    // Sends one message and gives the answer's payload; nothing when the socket fails or stays silent a second.
    std::optional<QByteArray> Ask(std::uint32_t type, const QByteArray& payload);

  private:
    bool Receive(QByteArray& into, std::size_t size);

    int FHandle = -1;
};

// The outputs in sway's answer to get_outputs: each one's name with the maker, model and serial number from its
// EDID, each empty where sway does not know it ("Unknown"), and the place of those that are on.
std::vector<TMonitor> SwayMonitorsFrom(const QByteArray& answer);

// The outputs of the sway that SWAYSOCK names, as SwayMonitorsFrom gives them; empty where no sway answers.
std::vector<TMonitor> SwayMonitors();

}  // namespace quorvel
