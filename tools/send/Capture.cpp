/*
 * Pulls the UDP payloads sent to one port out of a recorded capture, peeling each packet layer by
 * layer: link header, IPv4 or IPv6, UDP, then the caller's sink. Whole datagrams go straight down
 * that path, while fragments wait in a map until their set is complete and then rejoin it at the
 * transport step. A damaged datagram known to be for the port, or an incomplete one that may be,
 * ends the run with an Exception. Members hold the current packet's number, file offset, time and
 * cut flag, so they are set before the packet is taken apart.
 */
#include "tools/send/Capture.h"

#include <arpa/inet.h>
#include <pcap/pcap.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "core/Errors.h"

namespace quorvel {

namespace {

using std::chrono::nanoseconds;

// Bounds of the reassembly, after the kernel's own: an IP datagram is at most 65535 bytes, and a datagram whose
// fragments are not all there within 30 seconds is given up. At most this many datagrams are open at once.
constexpr std::size_t kMaxDatagram = 65535;
constexpr nanoseconds kReassemblyTime = std::chrono::seconds(30);
constexpr std::size_t kMaxOpenDatagrams = 64;

constexpr int kProtocolUdp = 17;
constexpr int kIpv6Fragment = 44;
// Linux cooked capture: the loopback device's hardware type, and the packet type of a packet being sent. A
// capture on every interface sees a loopback packet twice, going out and coming in.
constexpr unsigned kLoopbackHardware = 772;
constexpr unsigned kOutgoingPacket = 4;

// Big-endian, as network headers are: bytes 0x08 0x00 give 0x0800. The casts to unsigned char keep
// a byte of 0x80 or more from being sign-extended. Callers check the size first, since indexing a
// string_view does not.
unsigned Read16(std::string_view data, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(data[at])) << 8 | static_cast<unsigned char>(data[at + 1]);
}

std::uint32_t Read32(std::string_view data, std::size_t at) {
    return static_cast<std::uint32_t>(Read16(data, at)) << 16 | Read16(data, at + 2);
}

// Lists only headers that carry their own length in the second byte. The fragment header, 44, is
// not among them and so ends the skipping, which lets Ipv6 handle it.
bool IsIpv6Option(int header) {
    return header == 0 || header == 43 || header == 60 || header == 51;
}

// Skips IPv6 hop-by-hop, routing, destination and authentication headers; false when they run past the data.
bool SkipIpv6Options(int& header, std::string_view& data) {
    while (IsIpv6Option(header)) {
        if (data.size() < 2)
            return false;
        // The authentication header counts 4-byte words less two, the others 8-byte units less
        // one: a length byte of 4 means 24 bytes in the first case and 40 in the second. The
        // result is never 0, so the loop always moves forward.
        const std::size_t length = header == 51
                                       ? (static_cast<std::size_t>(static_cast<unsigned char>(data[1])) + 2) * 4
                                       : (static_cast<std::size_t>(static_cast<unsigned char>(data[1])) + 1) * 8;
        if (data.size() < length)
            return false;
        // Taken before remove_prefix drops the byte that names the following header.
        header = static_cast<unsigned char>(data[0]);
        data.remove_prefix(length);
    }
    return true;
}

// pcap_close also closes the FILE the handle was opened on, so Run closes the file itself only
// when no handle was made.
struct TPcapClose {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};

// One IP datagram being put together from its fragments.
struct TFragmentKey {
    int Version = 4;
    // An IPv4 address fills the first 4 bytes; the rest stay zero, so that equal addresses compare
    // equal.
    std::array<char, 16> Source{};
    std::array<char, 16> Destination{};
    std::uint32_t Id = 0;
    int Protocol = 0;  // the IPv4 protocol, or the first header of the fragmentable part of an IPv6 datagram

    // Orders the map of open datagrams. All five fields take part, so fragments share a set only
    // when every one of them matches.
    auto operator<=>(const TFragmentKey&) const = default;
};

// The key of a fragment, from the source and destination addresses that sit back to back in the IP header.
TFragmentKey FragmentKey(int version, std::string_view addresses, std::uint32_t id, int protocol) {
    TFragmentKey key;
    key.Version = version;
    // 8 bytes of IPv4 addresses split into 4 and 4, 32 bytes of IPv6 addresses into 16 and 16.
    const std::size_t size = addresses.size() / 2;
    std::memcpy(key.Source.data(), addresses.data(), size);
    std::memcpy(key.Destination.data(), addresses.data() + size, size);
    key.Id = id;
    key.Protocol = protocol;
    return key;
}

// The First fields describe the fragment that arrived first, which need not be the one at offset
// 0. They place the error message, start the time limit and decide which set is oldest.
struct TFragmentSet {
    std::uint64_t FirstPacket = 0;
    long FirstOffset = 0;
    nanoseconds FirstTime{};
    // Holds copies, because the packet bytes from libpcap are only valid until the next read.
    std::map<std::size_t, std::string> Pieces;  // by offset
    std::optional<std::size_t> Total;           // known from the last fragment
};

// Good for one Run: the counters and open sets are not reset, so ReadCapture makes a new reader
// for each call.
class TCaptureReader {
  public:
    TCaptureReader(const std::string& fileName, std::uint16_t port,
                   const std::function<void(const TCapturedDatagram&)>& sink)
        : FFileName(fileName), FPort(port), FSink(sink) {}

    std::uint64_t Run() {
        std::FILE* file = std::fopen(FFileName.c_str(), "rb");
        if (file == nullptr)
            throw Exception("Cannot read " + FFileName + ": " + std::strerror(errno) + ".");
        char error[PCAP_ERRBUF_SIZE] = "";
        FHandle.reset(pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, error));
        if (!FHandle) {
            std::fclose(file);
            throw Exception(FFileName + ": byte 0: not a capture that libpcap reads (" + error + ").");
        }
        FLinkType = pcap_datalink(FHandle.get());
        if (!KnownLinkType(FLinkType)) {
            const char* name = pcap_datalink_val_to_name(FLinkType);
            throw Exception(FFileName + ": the capture's link type " + (name ? name : "") + " (" +
                            std::to_string(FLinkType) +
                            ") is not one that replay reads: Ethernet, Linux cooked, loopback or raw IP.");
        }

        for (;;) {
            // Taken before the read, so that an error points at where the packet's record was
            // looked for and not past it.
            FOffset = std::ftell(pcap_file(FHandle.get()));
            pcap_pkthdr* header = nullptr;
            const u_char* bytes = nullptr;
            const int result = pcap_next_ex(FHandle.get(), &header, &bytes);
            if (result == PCAP_ERROR_BREAK)
                break;
            // Counted before the result is checked, so a damaged record is reported under its own
            // number.
            ++FPacket;
            if (result != 1)
                Fail(pcap_geterr(FHandle.get()));
            // With nanosecond precision asked for at opening, tv_usec holds nanoseconds despite
            // its name.
            FTime = std::chrono::seconds(header->ts.tv_sec) + nanoseconds(header->ts.tv_usec);
            FCut = header->caplen < header->len;
            // Runs before the packet is handled, so that a new fragment cannot join a stale set
            // that happens to have the same key.
            ExpireOld();
            LinkLayer(std::string_view(reinterpret_cast<const char*>(bytes), header->caplen));
        }
        // GiveUp either throws or erases the set, so this ends. What is still open here has no
        // more packets to complete it.
        while (!FOpen.empty())
            GiveUp(FOpen.begin());
        if (FDelivered == 0) {
            throw Exception(FFileName + ": no UDP datagram to port " + std::to_string(FPort) + " in its " +
                            std::to_string(FPacket) + " packets.");
        }
        return FDelivered;
    }

  private:
    static bool KnownLinkType(int type) {
        switch (type) {
            case DLT_EN10MB:
            case DLT_NULL:
            case DLT_LOOP:
            case DLT_RAW:
            case DLT_IPV4:
            case DLT_IPV6:
            case DLT_LINUX_SLL:
            case DLT_LINUX_SLL2:
                return true;
            default:
                return false;
        }
    }

    std::string Place(std::uint64_t packet, long offset) const {
        return FFileName + ": packet " + std::to_string(packet) + " (byte " + std::to_string(offset) + ")";
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw Exception(Place(FPacket, FOffset) + ": " + what + ".");
    }

    // Finds where the IP header starts and passes on the rest. Frames too short for their link
    // header, or carrying something other than IP, are dropped without an error.
    void LinkLayer(std::string_view frame) {
        std::size_t at = 0;
        unsigned etherType = 0;
        switch (FLinkType) {
            case DLT_EN10MB:
                if (frame.size() < 14)
                    return;
                etherType = Read16(frame, 12);
                at = 14;
                // 802.1Q and 802.1ad tags.
                while ((etherType == 0x8100 || etherType == 0x88A8 || etherType == 0x9100) && frame.size() >= at + 4) {
                    etherType = Read16(frame, at + 2);
                    at += 4;
                }
                if (etherType != 0x0800 && etherType != 0x86DD)
                    return;
                break;
            case DLT_NULL:
            case DLT_LOOP:
                at = 4;  // the address family, in the byte order of whichever machine wrote it: the IP version tells
                break;
            case DLT_LINUX_SLL:
                if (frame.size() < 16 || (Read16(frame, 2) == kLoopbackHardware && Read16(frame, 0) == kOutgoingPacket))
                    return;
                at = 16;
                break;
            case DLT_LINUX_SLL2:
                if (frame.size() < 20 ||
                    (Read16(frame, 8) == kLoopbackHardware && static_cast<unsigned char>(frame[10]) == kOutgoingPacket))
                    return;
                at = 20;
                break;
            default:  // raw IP
                break;
        }
        if (frame.size() <= at)
            return;
        const std::string_view packet = frame.substr(at);
        // The version is the high half of the first byte: 0x45 gives 4, 0x60 gives 6.
        const int version = static_cast<unsigned char>(packet[0]) >> 4;
        if (version == 4)
            Ipv4(packet);
        else if (version == 6)
            Ipv6(packet);
    }

    void Ipv4(std::string_view packet) {
        if (packet.size() < 20)
            return;
        // The low half counts 4-byte words: 0x45 gives 5, a header of 20 bytes without options.
        const std::size_t headerLength = (static_cast<unsigned char>(packet[0]) & 0x0F) * 4u;
        const std::size_t total = Read16(packet, 2);
        // Keeps total - headerLength from wrapping around and substr from throwing below.
        if (headerLength < 20 || total < headerLength || packet.size() < headerLength)
            return;
        const int protocol = static_cast<unsigned char>(packet[9]);
        if (protocol != kProtocolUdp)
            return;
        // The frame may be padded past the datagram, or cut before its end.
        std::string_view data = packet.substr(headerLength, total - headerLength);
        const unsigned flags = Read16(packet, 6);
        // The field counts 8-byte units: 185 stands for byte 1480.
        const std::size_t offset = (flags & 0x1FFF) * 8u;
        const bool more = (flags & 0x2000) != 0;
        if (offset == 0 && !more) {
            Udp(data);
            return;
        }
        AddFragment(FragmentKey(4, packet.substr(12, 8), Read16(packet, 4), protocol), offset, more, data);
    }

    void Ipv6(std::string_view packet) {
        if (packet.size() < 40)
            return;
        const std::size_t payload = Read16(packet, 4);
        if (payload == 0)
            return;  // a jumbogram, never the feed
        int header = static_cast<unsigned char>(packet[6]);
        std::string_view data = packet.substr(40, payload);
        if (!SkipIpv6Options(header, data))
            return;
        // Without a fragment header the datagram is whole and needs no reassembly.
        if (header != kIpv6Fragment) {
            Transport6(header, data);
            return;
        }
        if (data.size() < 8)
            return;
        const TFragmentKey key =
            FragmentKey(6, packet.substr(8, 32), Read32(data, 4), static_cast<unsigned char>(data[0]));
        // An option header may still lead to UDP inside the fragmented part, which shows only
        // after reassembly, so such fragments are kept as well.
        if (key.Protocol != kProtocolUdp && !IsIpv6Option(key.Protocol))
            return;
        const unsigned field = Read16(data, 2);
        // The offset sits in the upper 13 bits, so masking alone yields bytes: 0x05A9 means offset
        // 1448 with more to follow. A fragment at 0 with nothing to follow completes at once in
        // AddFragment.
        AddFragment(key, field & 0xFFF8u, (field & 1u) != 0, data.substr(8));
    }

    // Takes both whole and reassembled data, and skips the options that stand before the UDP
    // header.
    void Transport6(int header, std::string_view data) {
        if (SkipIpv6Options(header, data) && header == kProtocolUdp)
            Udp(data);
    }

    void Udp(std::string_view data) {
        // The destination port needs only the first 4 bytes, so it is checked before anything
        // else. Malformed datagrams to other ports thus never raise an error.
        if (data.size() < 4 || Read16(data, 2) != FPort)
            return;
        if (data.size() < 8)
            Fail(FCut ? "the capture cut a datagram to port " + std::to_string(FPort) + " short"
                      : "a datagram to port " + std::to_string(FPort) + " has no room for its UDP header");
        const std::size_t length = Read16(data, 4);
        if (length < 8)
            Fail("a datagram to port " + std::to_string(FPort) + " gives a UDP length of " + std::to_string(length));
        // FCut tells the two causes apart: a capture that kept too few bytes, or a packet that was
        // wrong when recorded.
        if (length > data.size()) {
            Fail(FCut ? "the capture kept " + std::to_string(data.size()) + " of the " + std::to_string(length) +
                            " bytes of a datagram to port " + std::to_string(FPort) + " (its snapshot length is " +
                            std::to_string(pcap_snapshot(FHandle.get())) + ")"
                      : "a datagram to port " + std::to_string(FPort) + " gives a UDP length of " +
                            std::to_string(length) + ", past the end of its IP packet");
        }
        // The length includes the 8-byte header: 12 gives 4 payload bytes, and 8 an empty payload
        // that is still delivered. Bytes after the length are ignored.
        FSink(TCapturedDatagram{FTime, FPacket, std::string(data.substr(8, length - 8))});
        ++FDelivered;
    }

    // Whether a datagram given up on may have been one for the port: only its first fragment tells.
    bool MayBeFeed(const TFragmentKey& key, const TFragmentSet& set) const {
        // Doubt counts as yes: with no piece at offset 0, or too little of it to reach the port,
        // the datagram may be for the port.
        const auto first = set.Pieces.find(0);
        if (first == set.Pieces.end())
            return true;
        int header = key.Protocol;
        std::string_view data = first->second;
        if (key.Version == 6 && !SkipIpv6Options(header, data))
            return true;
        return header == kProtocolUdp && (data.size() < 4 || Read16(data, 2) == FPort);
    }

    static std::string Describe(const TFragmentKey& key) {
        const int family = key.Version == 4 ? AF_INET : AF_INET6;
        char source[INET6_ADDRSTRLEN] = "";
        char destination[INET6_ADDRSTRLEN] = "";
        inet_ntop(family, key.Source.data(), source, sizeof source);
        inet_ntop(family, key.Destination.data(), destination, sizeof destination);
        char id[16];
        std::snprintf(id, sizeof id, "0x%X", static_cast<unsigned>(key.Id));
        return "IPv" + std::to_string(key.Version) + " datagram " + id + " from " + source + " to " + destination;
    }

    using TOpen = std::map<TFragmentKey, TFragmentSet>;

    // Losing a datagram that may be for the port would leave a silent hole in the feed, so that
    // throws; one surely for another port is just forgotten.
    void GiveUp(TOpen::iterator open) {
        if (MayBeFeed(open->first, open->second)) {
            throw Exception(Place(open->second.FirstPacket, open->second.FirstOffset) + ": the fragments of the " +
                            Describe(open->first) + " never complete.");
        }
        FOpen.erase(open);
    }

    void ExpireOld() {
        for (auto open = FOpen.begin(); open != FOpen.end();) {
            // Fetched first, because GiveUp may erase the element that open points to.
            const auto next = std::next(open);
            // Measured on the capture's clock, not the time this run takes.
            if (FTime - open->second.FirstTime > kReassemblyTime)
                GiveUp(open);
            open = next;
        }
    }

    void AddFragment(const TFragmentKey& key, std::size_t offset, bool more, std::string_view data) {
        // Checked before a set is opened: 8 bytes at offset 65528 would end at 65536 and fail.
        if (offset + data.size() > kMaxDatagram)
            Fail("a fragment of the " + Describe(key) + " reaches past " + std::to_string(kMaxDatagram) + " bytes");
        auto [open, added] = FOpen.try_emplace(key);
        TFragmentSet& set = open->second;
        if (added) {
            set.FirstPacket = FPacket;
            set.FirstOffset = FOffset;
            set.FirstTime = FTime;
            if (FOpen.size() > kMaxOpenDatagrams) {
                // The set just added has the highest packet number, so it is never the one given
                // up, and a map erase leaves open and set valid.
                const auto oldest = std::min_element(FOpen.begin(), FOpen.end(), [](const auto& a, const auto& b) {
                    return a.second.FirstPacket < b.second.FirstPacket;
                });
                GiveUp(oldest);
            }
        }
        // Only the last fragment reveals the full length: 100 bytes at offset 1480 make it 1580. A
        // repeated last fragment must give the same figure.
        if (!more) {
            if (set.Total && *set.Total != offset + data.size())
                Fail("the fragments of the " + Describe(key) + " disagree on its length");
            set.Total = offset + data.size();
        }
        std::string& piece = set.Pieces[offset];
        // Compares only the common length: a stored piece of 8 bytes against a new one of 16
        // compares 8. A piece just created is empty and matches anything.
        if (piece.compare(0, data.size(), data, 0, piece.size()) != 0)
            Fail("fragments of the " + Describe(key) + " overlap with different bytes");
        if (data.size() > piece.size())
            piece.assign(data);
        // Asked after the piece is stored, so that a first fragment can show its own port and be
        // spared when it is for another.
        if (FCut && MayBeFeed(key, set))
            Fail("the capture cut a fragment of the " + Describe(key) + " short");

        // Joins the pieces in order; overlapping pieces must agree.
        if (!set.Total)
            return;
        std::string joined;
        // The map yields offsets in ascending order, so a piece starting beyond the joined end
        // means a hole, and the set stays open.
        for (const auto& [at, bytes] : set.Pieces) {
            if (at > joined.size())
                return;
            // With 1480 bytes joined, a piece of 100 at 1472 overlaps by 8; those must match, and
            // the other 92 are appended.
            const std::size_t overlap = std::min(joined.size() - at, bytes.size());
            if (joined.compare(at, overlap, bytes, 0, overlap) != 0)
                Fail("fragments of the " + Describe(key) + " overlap with different bytes");
            joined.append(bytes, overlap);
        }
        if (joined.size() < *set.Total)
            return;
        joined.resize(*set.Total);
        // Copied because the erase destroys the key along with its set.
        const TFragmentKey done = open->first;
        FOpen.erase(open);
        if (done.Version == 4)
            Udp(joined);
        else
            Transport6(done.Protocol, joined);
    }

    std::string FFileName;
    std::uint16_t FPort;
    // Only a reference: the caller's function must outlive the reader, as it does within
    // ReadCapture.
    const std::function<void(const TCapturedDatagram&)>& FSink;
    std::unique_ptr<pcap_t, TPcapClose> FHandle;
    int FLinkType = 0;
    std::uint64_t FPacket = 0;
    long FOffset = 0;
    nanoseconds FTime{};
    // Set for each packet when the capture kept fewer bytes than were on the wire.
    bool FCut = false;
    std::uint64_t FDelivered = 0;
    TOpen FOpen;
};

}  // namespace

std::uint64_t ReadCapture(const std::string& fileName, std::uint16_t port,
                          const std::function<void(const TCapturedDatagram&)>& sink) {
    return TCaptureReader(fileName, port, sink).Run();
}

}  // namespace quorvel
