#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Captures made by code, packet by packet, so that every byte of a test's input is visible in the test.
namespace quorvel::testing {

// IP packets: a UDP datagram, and its pieces as a sender with a small MTU cuts it.
std::string Ipv4Udp(const std::string& payload, std::uint16_t destinationPort, std::uint16_t id = 1);
std::string Ipv6Udp(const std::string& payload, std::uint16_t destinationPort, bool withOptions = false);
// Cuts an IPv4 packet into fragments whose data is at most `size` bytes (a multiple of 8).
std::vector<std::string> Ipv4Fragments(const std::string& packet, std::size_t size);
// Cuts an IPv6 packet into fragments behind a fragment header, the same way.
std::vector<std::string> Ipv6Fragments(const std::string& packet, std::size_t size, std::uint32_t id = 7);

// Link-layer framings, named by their libpcap link type.
enum class TLink { Ethernet, EthernetVlan, LinuxCooked, LinuxCooked2, BsdLoopback, RawIp };
int LinkTypeNumber(TLink link);
// Linux cooked captures name each packet's direction and device kind.
inline constexpr std::uint8_t PacketIncoming = 0;
inline constexpr std::uint8_t PacketOutgoing = 4;
inline constexpr std::uint16_t DeviceEthernet = 1;
inline constexpr std::uint16_t DeviceLoopback = 772;
// The frame of an IP packet on the link; the packet type and device kind matter only to Linux cooked frames.
std::string Frame(TLink link, const std::string& ip, std::uint8_t packetType = PacketIncoming,
                  std::uint16_t device = DeviceEthernet);

// A capture file's bytes.
class TCaptureFile {
  public:
    TCaptureFile(int linkType, bool pcapng, std::uint32_t snapshot = 262144);
    // Adds a record taken at the time (nanoseconds); a record longer than the snapshot is cut to it.
    void Add(const std::string& frame, std::uint64_t timeNs);
    const std::string& Bytes() const { return FBytes; }
    // Writes the bytes to a file, and returns its name.
    std::string Save(const std::string& fileName) const;

  private:
    bool FPcapng;
    std::uint32_t FSnapshot;
    std::string FBytes;
};

}  // namespace quorvel::testing
