/*
 * Builds UDP packets byte by byte and stores them as capture files for tests. A payload becomes an
 * IPv4 or IPv6 packet, may be cut into fragments, is wrapped by Frame for a link and is appended
 * by TCaptureFile::Add; the bytes stay in memory until Save. Packet fields are big-endian, the
 * file's own fields little-endian. The link type given to TCaptureFile must match the link given
 * to Frame, because nothing compares them.
 */
#include "tests/tools/CaptureFiles.h"

#include <fstream>
#include <stdexcept>

namespace quorvel::testing {

namespace {

// Network order, high byte first: 0x0800 becomes 08 00. Bits above the lower 16 are dropped.
void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

// Capture files are written little-endian, as on the machines that make them here.
void Little16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

// The low half goes first, so 0xA1B23C4D is written as 4D 3C B2 A1.
void Little32(std::string& out, std::uint32_t value) {
    Little16(out, value & 0xFFFF);
    Little16(out, value >> 16);
}

// Overwrites two bytes in place, so both must already exist in the packet.
void Set16(std::string& packet, std::size_t at, unsigned value) {
    packet[at] = static_cast<char>(value >> 8 & 0xFF);
    packet[at + 1] = static_cast<char>(value & 0xFF);
}

// The field is zeroed first because the sum runs over it as well. The loop covers exactly 20
// bytes, a header without options.
void SetIpv4Checksum(std::string& packet) {
    Set16(packet, 10, 0);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum += static_cast<unsigned char>(packet[i]) << 8 | static_cast<unsigned char>(packet[i + 1]);
    // Carries are added back into the low 16 bits: 0x2A3F1 becomes 0xA3F1 + 2 = 0xA3F3.
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    Set16(packet, 10, ~sum & 0xFFFF);
}

std::string UdpDatagram(const std::string& payload, std::uint16_t destinationPort) {
    std::string udp;
    Put16(udp, 40000);
    Put16(udp, destinationPort);
    // The length includes the 8-byte UDP header, so a payload of 10 bytes gives 18.
    Put16(udp, static_cast<unsigned>(payload.size() + 8));
    Put16(udp, 0);
    return udp + payload;
}

// The flags argument fills the whole 16-bit field that holds both the flag bits and the fragment
// offset. 0x45 means version 4 and a header of five 4-byte words.
std::string Ipv4Header(std::size_t dataSize, std::uint16_t id, unsigned flags) {
    std::string header = {0x45, 0};
    Put16(header, static_cast<unsigned>(20 + dataSize));
    Put16(header, id);
    Put16(header, flags);
    // Time to live 64, protocol 17 for UDP, and two zero bytes that SetIpv4Checksum fills once the
    // addresses are in.
    header += {64, 17, 0, 0};
    header += {static_cast<char>(192), 0, 2, 1, static_cast<char>(192), 0, 2, 2};  // 192.0.2.1 to 192.0.2.2
    SetIpv4Checksum(header);
    return header;
}

std::string Ipv6Header(std::size_t payloadSize, int nextHeader) {
    std::string header = {0x60, 0, 0, 0};
    // Unlike the IPv4 total length, this leaves out the 40-byte header itself.
    Put16(header, static_cast<unsigned>(payloadSize));
    header += {static_cast<char>(nextHeader), 64};
    for (const char last : {1, 2}) {  // 2001:db8::1 to 2001:db8::2
        header += {0x20, 0x01, 0x0D, static_cast<char>(0xB8)};
        // Four prefix bytes, 11 zeros and the last byte make the 16 of an address.
        header += std::string(11, '\0');
        header += last;
    }
    return header;
}

}  // namespace

std::string Ipv4Udp(const std::string& payload, std::uint16_t destinationPort, std::uint16_t id) {
    const std::string udp = UdpDatagram(payload, destinationPort);
    return Ipv4Header(udp.size(), id, 0) + udp;
}

std::string Ipv6Udp(const std::string& payload, std::uint16_t destinationPort, bool withOptions) {
    std::string data = UdpDatagram(payload, destinationPort);
    // With options the headers form a chain: the IPv6 header names 60 and the options header names
    // 17. Its length byte 0 stands for 8 bytes in all: two of header, two of PadN type and length,
    // four of padding.
    if (withOptions)
        data = std::string{17, 0, 1, 4, 0, 0, 0, 0} + data;  // destination options: one PadN
    return Ipv6Header(data.size(), withOptions ? 60 : 17) + data;
}

std::vector<std::string> Ipv4Fragments(const std::string& packet, std::size_t size) {
    const std::uint16_t id =
        static_cast<std::uint16_t>(static_cast<unsigned char>(packet[4]) << 8 | static_cast<unsigned char>(packet[5]));
    std::vector<std::string> fragments;
    for (std::size_t at = 20; at < packet.size(); at += size) {
        const std::string data = packet.substr(at, size);
        const bool more = at + size < packet.size();
        // The offset counts units of 8 bytes, hence the size rule. A 48-byte packet cut at 16
        // gives 16 bytes with field 0x2000 (more to come, offset 0), then 12 bytes with field
        // 0x0002.
        fragments.push_back(Ipv4Header(data.size(), id, (more ? 0x2000u : 0u) | static_cast<unsigned>((at - 20) / 8)) +
                            data);
    }
    return fragments;
}

std::vector<std::string> Ipv6Fragments(const std::string& packet, std::size_t size, std::uint32_t id) {
    // The original next header moves into each fragment header, while the rebuilt IPv6 header
    // names 44, the fragment header. If the packet has options, they are cut along with the data.
    const int nextHeader = static_cast<unsigned char>(packet[6]);
    std::vector<std::string> fragments;
    for (std::size_t at = 40; at < packet.size(); at += size) {
        const std::string data = packet.substr(at, size);
        const bool more = at + size < packet.size();
        std::string fragment = Ipv6Header(8 + data.size(), 44);
        fragment += {static_cast<char>(nextHeader), 0};
        // The offset field starts three bits up, so a byte offset that is a multiple of 8 fits
        // unshifted and the lowest bit says more follows: 16 with more gives 0x0011.
        Put16(fragment, static_cast<unsigned>(at - 40) | (more ? 1u : 0u));
        Put32(fragment, id);
        fragments.push_back(fragment + data);
    }
    return fragments;
}

int LinkTypeNumber(TLink link) {
    switch (link) {
        case TLink::Ethernet:
        // The VLAN tag is part of the Ethernet frame, so both share one number.
        case TLink::EthernetVlan:
            return 1;
        case TLink::LinuxCooked:
            return 113;
        case TLink::LinuxCooked2:
            return 276;
        case TLink::BsdLoopback:
            return 0;
        case TLink::RawIp:
            return 101;
    }
    throw std::logic_error("unknown link");
}

std::string Frame(TLink link, const std::string& ip, std::uint8_t packetType, std::uint16_t device) {
    // The version is the upper half of the packet's first byte, so callers need not say which kind
    // they pass.
    const bool v6 = (static_cast<unsigned char>(ip[0]) >> 4) == 6;
    const unsigned etherType = v6 ? 0x86DD : 0x0800;
    const std::string address = {0x02, 0, 0, 0, 0, 1};
    std::string frame;
    switch (link) {
        case TLink::Ethernet:
        case TLink::EthernetVlan:
            frame = std::string{0x02, 0, 0, 0, 0, 2} + address;
            if (link == TLink::EthernetVlan) {
                Put16(frame, 0x8100);
                Put16(frame, 100);
            }
            // This completes the header, 14 bytes or 18 with a tag, which the padding sum below
            // relies on.
            Put16(frame, etherType);
            // A network card pads a short frame to 60 bytes, past the end of its IP packet.
            return frame + ip + std::string(frame.size() + ip.size() < 60 ? 60 - frame.size() - ip.size() : 0, '\0');
        case TLink::LinuxCooked:
            Put16(frame, packetType);
            Put16(frame, device);
            Put16(frame, 6);
            // The address field is 8 bytes wide and the 6-byte address is filled up with zeros.
            frame += address + std::string(2, '\0');
            Put16(frame, etherType);
            break;
        case TLink::LinuxCooked2:
            // This header puts the protocol first and adds an interface index, which makes it 20
            // bytes instead of 16.
            Put16(frame, etherType);
            Put16(frame, 0);
            Put32(frame, 1);
            Put16(frame, device);
            frame += {static_cast<char>(packetType), 6};
            frame += address + std::string(2, '\0');
            break;
        case TLink::BsdLoopback:
            // The address family is in the byte order of the capturing machine, unlike the other
            // link headers here.
            Little32(frame, v6 ? 10 : 2);
            break;
        case TLink::RawIp:
            break;
    }
    return frame + ip;
}

TCaptureFile::TCaptureFile(int linkType, bool pcapng, std::uint32_t snapshot) : FPcapng(pcapng), FSnapshot(snapshot) {
    if (!pcapng) {
        Little32(FBytes, 0xA1B23C4D);  // nanosecond timestamps
        Little16(FBytes, 2);
        Little16(FBytes, 4);
        Little32(FBytes, 0);
        Little32(FBytes, 0);
        Little32(FBytes, snapshot);
        Little32(FBytes, static_cast<std::uint32_t>(linkType));
        return;
    }
    // Section header block, then one interface with nanosecond timestamps (option if_tsresol = 9).
    for (const std::uint32_t word : {0x0A0D0D0Au, 28u, 0x1A2B3C4Du, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 28u})
        Little32(FBytes, word);
    Little32(FBytes, 1);
    Little32(FBytes, 32);
    Little16(FBytes, static_cast<unsigned>(linkType));
    Little16(FBytes, 0);
    Little32(FBytes, snapshot);
    Little16(FBytes, 9);
    Little16(FBytes, 1);
    // One byte of value and three of padding, as options are aligned to 4 bytes; the zero word
    // that follows ends the option list.
    FBytes += {9, 0, 0, 0};
    Little32(FBytes, 0);
    Little32(FBytes, 32);
}

void TCaptureFile::Add(const std::string& frame, std::uint64_t timeNs) {
    // Both lengths are recorded, so a reader can see that a frame was cut.
    const std::string kept = frame.substr(0, FSnapshot);
    if (!FPcapng) {
        Little32(FBytes, static_cast<std::uint32_t>(timeNs / 1000000000));
        Little32(FBytes, static_cast<std::uint32_t>(timeNs % 1000000000));
        Little32(FBytes, static_cast<std::uint32_t>(kept.size()));
        Little32(FBytes, static_cast<std::uint32_t>(frame.size()));
        FBytes += kept;
        return;
    }
    // Block data is padded to 4 bytes: 61 kept bytes take 64, for a block length of 96. The
    // recorded size stays 61.
    const std::size_t padded = (kept.size() + 3) / 4 * 4;
    const auto length = static_cast<std::uint32_t>(32 + padded);
    Little32(FBytes, 6);  // enhanced packet block
    Little32(FBytes, length);
    Little32(FBytes, 0);
    Little32(FBytes, static_cast<std::uint32_t>(timeNs >> 32));
    Little32(FBytes, static_cast<std::uint32_t>(timeNs & 0xFFFFFFFF));
    Little32(FBytes, static_cast<std::uint32_t>(kept.size()));
    Little32(FBytes, static_cast<std::uint32_t>(frame.size()));
    FBytes += kept + std::string(padded - kept.size(), '\0');
    // The length is repeated at the end so that a reader can also step backwards through the
    // blocks.
    Little32(FBytes, length);
}

std::string TCaptureFile::Save(const std::string& fileName) const {
    // The temporary stream closes at the end of this statement, so the file is closed before its
    // name is returned.
    std::ofstream(fileName, std::ios::binary) << FBytes;
    return fileName;
}

}  // namespace quorvel::testing
