#include "tools/send/Datagrams.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>

#include "core/Errors.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

std::vector<std::string> MessageDatagrams(std::string_view message) {
    if (const std::size_t nul = message.find('\0'); nul != std::string_view::npos) {
        throw Exception("The message holds a NUL byte at offset " + std::to_string(nul) +
                        ", which would cut its fragment short. Nothing was sent.");
    }
    const std::size_t count = (message.size() + MaxFragmentPayload - 1) / MaxFragmentPayload;
    if (count > MaxFragmentCount) {
        throw Exception("The message is " + std::to_string(message.size()) + " bytes long, but at most " +
                        std::to_string(MaxFragmentCount * MaxFragmentPayload) + " bytes fit into " +
                        std::to_string(MaxFragmentCount) + " fragments. Nothing was sent.");
    }
    std::vector<std::string> datagrams;
    datagrams.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        std::string datagram{static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
        datagram.append(message.substr(i * MaxFragmentPayload, MaxFragmentPayload));
        datagrams.push_back(std::move(datagram));
    }
    // The end marker's digits carry no meaning.
    datagrams.emplace_back("00");
    return datagrams;
}

std::string TextMessage(std::string text) {
    const TStringList tokens(text);
    if (IsReportMessage(tokens)) {
        throw Exception("A text that begins with DISPLAYREPORTS would be read as a report message; send it with raw.");
    }
    return text;
}

TUdpSender::TUdpSender(const std::string& host, std::uint16_t port, bool broadcast) : FAddressText(host) {
    sockaddr_in& address = FAddress;
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
            throw Exception("Unknown host '" + host + "'.");
        }
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    FAddressText += ':';
    FAddressText += std::to_string(port);

    FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        throw Exception(std::string("Cannot make a UDP socket: ") + std::strerror(errno) + ".");
    const int on = 1;
    if (broadcast && setsockopt(FSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(FSocket);
        throw Exception(std::string("Cannot allow broadcasts: ") + std::strerror(error) + ".");
    }
}

TUdpSender::~TUdpSender() {
    if (FSocket >= 0)
        ::close(FSocket);
}

void TUdpSender::Send(const std::vector<std::string>& datagrams, std::chrono::microseconds interval) const {
    for (std::size_t i = 0; i < datagrams.size(); ++i) {
        if (i > 0 && interval.count() > 0)
            std::this_thread::sleep_for(interval);
        const std::string& datagram = datagrams[i];
        if (sendto(FSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&FAddress),
                   sizeof FAddress) < 0) {
            throw Exception("Sending to " + FAddressText + " failed: " + std::strerror(errno) + ".");
        }
    }
}

}  // namespace quorvel
