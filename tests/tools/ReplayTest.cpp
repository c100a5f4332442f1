/*
 * Checks that UDP datagrams come back whole from packet captures, first through ReadCapture inside
 * this process, then through the quorvel-send program run as a child. Captures are built with
 * TCaptureFile and saved into the fixture's temporary folder, except in the live test, which
 * records with tcpdump. The program tests bind a TListener to a loopback port before the sender
 * starts, so datagrams wait in its socket buffer and Receive may be called after the sender has
 * ended. Expected errors name packets and byte offsets, so they depend on the exact sizes of the
 * frames built here.
 */
#include <linux/sockios.h>
#include <netinet/in.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/tools/CaptureFiles.h"
#include "tools/send/Capture.h"
#include "tools/send/Datagrams.h"
#include "tools/send/Replay.h"

namespace quorvel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Arrival = std::chrono::system_clock::time_point;
using Payloads = std::vector<std::string>;

// A payload that spells out its own offsets, so a fragment put at the wrong place shows.
std::string Payload(std::size_t size, char tag) {
    // The braces make a two-character string; parentheses would pick the constructor that takes a
    // count and a character. Digits then start at offset 2, so the byte at offset k is (k - 2) %
    // 10: offset 1480 holds '8'.
    std::string payload = {tag, tag};
    for (std::size_t i = 0; payload.size() < size; ++i)
        payload += std::to_string(i % 10);
    // The loop stops at the exact size for anything from 2 up; the cut matters for sizes 0 and 1,
    // which are shorter than the doubled tag.
    return payload.substr(0, size);
}

// Gathers the payloads in the order ReadCapture hands them over. `packets`, when given, gets one
// number per payload at the same index. An exception from ReadCapture passes through, which the
// tests of bad input rely on.
Payloads Read(const std::string& file, std::uint16_t port = DefaultFeedPort,
              std::vector<std::uint64_t>* packets = nullptr) {
    Payloads payloads;
    ReadCapture(file, port, [&](const TCapturedDatagram& datagram) {
        payloads.push_back(datagram.Payload);
        if (packets)
            packets->push_back(datagram.Packet);
    });
    return payloads;
}

class CaptureTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const {
        return QDir(FDir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    // Removes the folder with its captures when the fixture goes away. Every test gets its own
    // fixture, so a name such as "show" may be used again in another test.
    QTemporaryDir FDir;
};

// The fragments of a full-size datagram as they cross an Ethernet link, in the order given.
std::vector<std::string> Fragmented(int version, const std::string& payload, bool reversed) {
    // Fragment offsets count in units of 8 bytes, so both piece sizes are multiples of 8 (185 and
    // 181 units). A 1999-byte payload plus its 8-byte UDP header is 2007 bytes, which IPv4 splits
    // into 1480 and 527. The identification 0x4242 comes back in the expected error texts.
    std::vector<std::string> pieces = version == 4 ? Ipv4Fragments(Ipv4Udp(payload, DefaultFeedPort, 0x4242), 1480)
                                                   : Ipv6Fragments(Ipv6Udp(payload, DefaultFeedPort, true), 1448);
    // Reversed, the piece with the UDP header comes last, so the reader has to hold the earlier
    // piece before it can know the port.
    if (reversed)
        std::reverse(pieces.begin(), pieces.end());
    return pieces;
}

TEST_F(CaptureTest, FindsTheFeedsDatagramsOnEveryLinkAndFormat) {
    // At 1999 bytes this needs two fragments on either IP version, while the short payloads beside
    // it cross in one packet.
    const std::string big = Payload(1999, '0');
    for (const TLink link : {TLink::Ethernet, TLink::EthernetVlan, TLink::LinuxCooked, TLink::LinuxCooked2,
                             TLink::BsdLoopback, TLink::RawIp}) {
        for (const bool pcapng : {false, true}) {
            for (const int version : {4, 6}) {
                const auto ip = [&](const std::string& payload, std::uint16_t port) {
                    return version == 4 ? Ipv4Udp(payload, port) : Ipv6Udp(payload, port);
                };
                TCaptureFile capture(LinkTypeNumber(link), pcapng);
                capture.Add(Frame(link, ip("00Hello", DefaultFeedPort)), 1'000'000'000);
                capture.Add(Frame(link, ip("a name query", 53)), 1'100'000'000);
                for (const std::string& fragment : Fragmented(version, big, true))
                    capture.Add(Frame(link, fragment), 1'200'000'000);
                capture.Add(Frame(link, ip("00", DefaultFeedPort)), 1'300'000'000);
                // Names the failing combination among the 24 of link type, file format and IP
                // version.
                const std::string where = "link " + std::to_string(LinkTypeNumber(link)) +
                                          (pcapng ? " pcapng" : " pcap") + " IPv" + std::to_string(version);
                std::vector<std::uint64_t> packets;
                EXPECT_EQ(Read(capture.Save(Path("show")), DefaultFeedPort, &packets), (Payloads{"00Hello", big, "00"}))
                    << where;
                // Packets are numbered from 1 and those of other traffic count too: the name query
                // is 2 and the fragments are 3 and 4. The joined datagram carries 4, the packet
                // that made it whole.
                EXPECT_EQ(packets, (std::vector<std::uint64_t>{1, 4, 5})) << where;
            }
        }
    }
}

TEST_F(CaptureTest, KeepsTheRecordedTimesAndTheChosenPort) {
    TCaptureFile capture(LinkTypeNumber(TLink::Ethernet), false);
    // The odd last digits show that nanoseconds survive: a file or reader working in microseconds
    // would turn 5'250'000'002 into 5'250'000'000 and fail the comparison below.
    capture.Add(Frame(TLink::Ethernet, Ipv4Udp("to the feed", DefaultFeedPort)), 5'000'000'001);
    capture.Add(Frame(TLink::Ethernet, Ipv4Udp("to another board", 9999)), 5'250'000'002);
    std::vector<std::chrono::nanoseconds> times;
    Payloads payloads;
    ReadCapture(capture.Save(Path("show")), 9999, [&](const TCapturedDatagram& datagram) {
        payloads.push_back(datagram.Payload);
        times.push_back(datagram.Time);
    });
    EXPECT_EQ(payloads, Payloads{"to another board"});
    EXPECT_EQ(times, std::vector<std::chrono::nanoseconds>{std::chrono::nanoseconds(5'250'000'002)});
}

// A capture on every interface sees each loopback packet going out and coming in; a packet that left through
// a network card was seen once.
TEST_F(CaptureTest, TakesEachLoopbackPacketOnce) {
    for (const TLink link : {TLink::LinuxCooked, TLink::LinuxCooked2}) {
        TCaptureFile capture(LinkTypeNumber(link), true);
        for (const char* payload : {"00one", "00"}) {
            capture.Add(Frame(link, Ipv4Udp(payload, DefaultFeedPort), PacketOutgoing, DeviceLoopback), 1);
            capture.Add(Frame(link, Ipv4Udp(payload, DefaultFeedPort), PacketIncoming, DeviceLoopback), 2);
        }
        // This packet is outgoing as well but belongs to another device type, so dropping outgoing
        // packets by direction alone would lose "sent".
        capture.Add(Frame(link, Ipv4Udp("sent", DefaultFeedPort), PacketOutgoing, DeviceEthernet), 3);
        EXPECT_EQ(Read(capture.Save(Path("any"))), (Payloads{"00one", "00", "sent"})) << LinkTypeNumber(link);
    }
}

// Open datagrams are bounded: fragments of other traffic that never complete are given up quietly, and so
// many of them that the feed's datagram is pushed out gives the feed's datagram up.
TEST_F(CaptureTest, BoundsTheDatagramsBeingReassembled) {
    const std::vector<std::string> feed = Fragmented(4, Payload(1999, '1'), false);
    // Puts the first fragment of `others` unrelated datagrams between the two halves of the feed's
    // datagram and returns the path of the saved file.
    const auto capture = [&](int others) {
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false);
        file.Add(Frame(TLink::Ethernet, feed[0]), 1);
        for (int i = 0; i < others; ++i) {
            // Fragments are matched by identification among other things, so a distinct number per
            // datagram keeps them apart. The range from 1000 stays clear of the feed's 0x4242,
            // which is 16962.
            const auto id = static_cast<std::uint16_t>(1000 + i);
            file.Add(Frame(TLink::Ethernet, Ipv4Fragments(Ipv4Udp(Payload(3000, 'x'), 53, id), 1480)[0]), 2);
        }
        file.Add(Frame(TLink::Ethernet, feed[1]), 3);
        return file.Save(Path("show-" + std::to_string(others)));
    };
    // With 63 others, 64 datagrams are open at once and the feed's still completes. One more makes
    // 65, and the oldest, begun in packet 1, is given up. The others went to port 53 and are
    // dropped without an error in both runs.
    EXPECT_EQ(Read(capture(63)), Payloads{Payload(1999, '1')});
    const std::string pushedOut = capture(64);
    EXPECT_THROW_MSG(Read(pushedOut), Exception,
                     pushedOut +
                         ": packet 1 (byte 24): the fragments of the IPv4 datagram 0x4242 from 192.0.2.1 to "
                         "192.0.2.2 never complete.");
}

// Each case is a whole file's bytes with the error it must raise. In the pcap cases, offsets
// follow from a 24-byte file header and a 16-byte header before each packet, so packet 1 starts at
// byte 24.
TEST_F(CaptureTest, NamesTheFileAndThePlaceOfBadInput) {
    const std::vector<std::string> feed = Fragmented(4, Payload(1999, '2'), false);
    const std::string good = Frame(TLink::Ethernet, Ipv4Udp("00Hello", DefaultFeedPort));
    struct TCase {
        std::string Name;
        std::string Bytes;
        std::string Error;  // after "<file>: "
    };
    std::vector<TCase> cases;
    cases.push_back(
        {"text", "DISPLAYREPORTS,EOSEOS\n", "byte 0: not a capture that libpcap reads (unknown file format)."});
    {
        // The short frame is 60 bytes long, so the second record starts at 24 + 16 + 60 = 100.
        // Cutting 10 bytes off the end leaves 50 of its 60.
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false);
        file.Add(good, 1);
        file.Add(good, 2);
        cases.push_back({"truncated", file.Bytes().substr(0, file.Bytes().size() - 10),
                         "packet 2 (byte 100): truncated dump file; tried to read 60 captured bytes, only got 50."});
    }
    {
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), true);
        file.Add(Frame(TLink::Ethernet, Ipv4Udp("a name query", 53)), 1);
        cases.push_back({"other-port", file.Bytes(), "no UDP datagram to port 21570 in its 1 packets."});
    }
    {
        // A whole datagram to the feed's port comes first, so the capture is not empty of feed
        // traffic; the unfinished one after it must still raise an error.
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false);
        file.Add(good, 1);
        file.Add(Frame(TLink::Ethernet, feed[0]), 2);
        cases.push_back({"first-fragment-only", file.Bytes(),
                         "packet 2 (byte 100): the fragments of the IPv4 datagram 0x4242 from 192.0.2.1 to 192.0.2.2 "
                         "never complete."});
    }
    {
        TCaptureFile file(LinkTypeNumber(TLink::RawIp), false);
        // The 3008 bytes with the UDP header make three pieces of 1448, 1448 and 112, and this is
        // the middle one. It holds no UDP header, so its port is unknown, and it is reported
        // rather than passed over as other traffic.
        file.Add(Ipv6Fragments(Ipv6Udp(Payload(3000, '3'), DefaultFeedPort), 1448)[1], 1);
        cases.push_back({"middle-fragment-only", file.Bytes(),
                         "packet 1 (byte 24): the fragments of the IPv6 datagram 0x7 from 2001:db8::1 to 2001:db8::2 "
                         "never complete."});
    }
    {
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false);
        file.Add(Frame(TLink::Ethernet, feed[0]), 1'000'000'000);
        // Arrives 30 s and 1 ns after the first fragment, too late to be joined with it, though
        // both halves are in the file.
        file.Add(Frame(TLink::Ethernet, feed[1]), 31'000'000'001);
        cases.push_back({"late-fragment", file.Bytes(),
                         "packet 1 (byte 24): the fragments of the IPv4 datagram 0x4242 from 192.0.2.1 to 192.0.2.2 "
                         "never complete."});
    }
    {
        std::string changed = feed[0];
        // Flips one bit in the last payload byte. The IPv4 header checksum does not cover it, so
        // the fragment stays well formed and claims the same byte range with different content.
        changed.back() ^= 1;
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false);
        file.Add(Frame(TLink::Ethernet, feed[0]), 1);
        file.Add(Frame(TLink::Ethernet, changed), 2);
        // The first record takes 16 + 14 + 20 + 1480 = 1530 bytes after the 24-byte file header,
        // which puts the second at 1554.
        cases.push_back({"conflicting-fragments", file.Bytes(),
                         "packet 2 (byte 1554): fragments of the IPv4 datagram 0x4242 from 192.0.2.1 to 192.0.2.2 "
                         "overlap with different bytes."});
    }
    {
        TCaptureFile file(LinkTypeNumber(TLink::Ethernet), false, 200);
        file.Add(good, 1);
        // Of the 200 bytes kept, 14 are the Ethernet header and 20 the IPv4 header, leaving 166 of
        // the datagram's 8 + 500 = 508.
        file.Add(Frame(TLink::Ethernet, Ipv4Udp(Payload(500, '4'), DefaultFeedPort)), 2);
        cases.push_back({"snapshot", file.Bytes(),
                         "packet 2 (byte 100): the capture kept 166 of the 508 bytes of a datagram to port 21570 (its "
                         "snapshot length is 200)."});
    }
    {
        TCaptureFile file(105, false);  // 802.11
        file.Add(good, 1);
        cases.push_back({"wireless", file.Bytes(),
                         "the capture's link type IEEE802_11 (105) is not one that replay reads: Ethernet, Linux "
                         "cooked, loopback or raw IP."});
    }
    for (const TCase& c : cases) {
        const std::string file = Path(c.Name);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before Read opens the file.
        std::ofstream(file, std::ios::binary) << c.Bytes;
        EXPECT_THROW_MSG(Read(file), Exception, file + ": " + c.Error);
    }
    const std::string missing = Path("missing.pcap");
    EXPECT_THROW_MSG(Read(missing), Exception, "Cannot read " + missing + ": No such file or directory.");
}

// A UDP socket on a free loopback port that collects what arrives.
class TListener {
  public:
    TListener() {
        // Close-on-exec keeps the programs started by the tests from inheriting the socket.
        FSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int buffer = 8 << 20;
        // Asks for 8 MiB of queue, because several tests read only after the sender has finished.
        // The kernel may grant less, down to its own limit.
        setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        const int on = 1;  // stamps every datagram as it arrives, also one that waits before the first read
        setsockopt(FSocket, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is still 0, which lets the kernel choose a free one; getsockname
        // then reads back which it chose.
        bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size);
        FPort = ntohs(address.sin_port);
    }
    ~TListener() { ::close(FSocket); }
    // A copy would close the same descriptor a second time.
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    std::uint16_t Port() const { return FPort; }

    // Collects datagrams until `count` have come or nothing came for `quiet`; notes when each arrived, by the
    // kernel's stamp, which a busy test thread does not delay.
    Payloads Receive(std::size_t count, std::chrono::milliseconds quiet, std::vector<Arrival>* times = nullptr) {
        Payloads received;
        // Larger than the biggest UDP payload, so no datagram is cut short.
        std::vector<char> buffer(70000);
        // The wait of `quiet` starts anew for each datagram. Fewer than `count` come back when the
        // wait runs out or a call fails, so callers compare the whole list. Asking for one more
        // than expected makes a surplus datagram show.
        while (received.size() < count) {
            pollfd ready{FSocket, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0)
                break;
            iovec data{buffer.data(), buffer.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
            // Built afresh in each round, since recvmsg overwrites the control length with what it
            // used.
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t size = recvmsg(FSocket, &message, 0);
            if (size < 0)
                break;
            received.emplace_back(buffer.data(), static_cast<std::size_t>(size));
            const cmsghdr* stamp = CMSG_FIRSTHDR(&message);
            // `times` grows only for datagrams that bring a stamp, so it can end up shorter than
            // the result; a caller should check its size before indexing.
            if (times && stamp && stamp->cmsg_level == SOL_SOCKET && stamp->cmsg_type == SCM_TIMESTAMP) {
                timeval arrival{};
                // Copied out because the control data need not be aligned for a timeval.
                std::memcpy(&arrival, CMSG_DATA(stamp), sizeof arrival);
                times->push_back(
                    Arrival(std::chrono::seconds(arrival.tv_sec) + std::chrono::microseconds(arrival.tv_usec)));
            }
        }
        return received;
    }

  private:
    int FSocket = -1;
    std::uint16_t FPort = 0;
};

// What a finished child process left behind; ExitCode is -1 until Finish fills it in.
struct TRun {
    int ExitCode = -1;
    std::string Output;
    std::string Errors;
};

// Waits up to a minute, then collects both output streams. Call it once per process:
// waitForFinished returns false for one already known to have ended, which fails the test.
TRun Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

// Blocks until the tool has ended, so whatever it sent is by then waiting in the listener's
// socket.
TRun RunSend(const QStringList& arguments) {
    QProcess process;
    process.start(QUORVEL_SEND_PATH, arguments);
    return Finish(process);
}

// The port goes before the command word and the replay options after the file name.
QStringList Replay(std::uint16_t port, const std::string& file, const QStringList& options = {}) {
    return QStringList{"--port", QString::number(port), "replay", QString::fromStdString(file)} + options;
}

// A generated Ethernet capture of a report message whose full-size datagrams crossed as two fragments each;
// `lost` names an IP packet (from 1) that the capture missed.
std::string FragmentedShow(const std::string& file, Payloads& datagrams, std::size_t lost = 0) {
    datagrams = MessageDatagrams(Payload(5000, 'D'));
    TCaptureFile capture(LinkTypeNumber(TLink::Ethernet), false);
    std::uint64_t time = 10'000'000'000;
    std::uint16_t id = 1;
    std::size_t packet = 0;
    // Each datagram takes the next identification, so the second is 0x2 in error texts. The
    // counter advances for the lost packet too, but that packet is not written and adds no time.
    // Packets lie 1000 ns apart, so a replay at recorded speed ends quickly.
    for (const std::string& datagram : datagrams) {
        for (const std::string& fragment : Ipv4Fragments(Ipv4Udp(datagram, DefaultFeedPort, id++), 1480)) {
            if (++packet != lost)
                capture.Add(Frame(TLink::Ethernet, fragment), time += 1000);
        }
    }
    return capture.Save(file);
}

TEST_F(CaptureTest, ReplaySendsTheCapturedPayloadsByteForByte) {
    Payloads datagrams;
    const std::string show = FragmentedShow(Path("show.pcap"), datagrams);
    ASSERT_EQ(datagrams.size(), 4u);
    for (const QStringList& options : {QStringList{}, QStringList{"--speed", "0"}, QStringList{"--speed", "2.5"}}) {
        // A new socket for each set of options keeps datagrams of one run out of the next run's
        // comparison.
        TListener listener;
        const TRun run = RunSend(Replay(listener.Port(), show, options));
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_EQ(listener.Receive(datagrams.size() + 1, std::chrono::milliseconds(500)), datagrams)
            << options.join(' ').toStdString();
    }
}

TEST_F(CaptureTest, ReplayKeepsTheRecordedPaceDividedBySpeed) {
    TCaptureFile capture(LinkTypeNumber(TLink::RawIp), false);
    // The recorded gaps are 600 ms and 19.4 s; divided by 20 they are 30 ms and 970 ms. The checks
    // below ask for 25 and 900 ms, which leaves room for timing noise.
    capture.Add(Ipv4Udp("first", DefaultFeedPort), 1'000'000'000);
    capture.Add(Ipv4Udp("second", DefaultFeedPort), 1'600'000'000);
    capture.Add(Ipv4Udp("last", DefaultFeedPort), 21'000'000'000);
    const std::string show = capture.Save(Path("paced.pcap"));

    // At speed 20 the gaps become 30 ms and 970 ms: the tool must wait at least that long.
    TListener listener;
    QProcess process;
    process.start(QUORVEL_SEND_PATH, Replay(listener.Port(), show, {"--speed", "20", "--interval", "0"}));
    std::vector<Arrival> times;
    // The tool is still running here. The 10 s of patience cover its start as well as the longest
    // gap.
    EXPECT_EQ(listener.Receive(3, std::chrono::seconds(10), &times), (Payloads{"first", "second", "last"}));
    EXPECT_EQ(Finish(process).ExitCode, 0);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[1] - times[0], std::chrono::milliseconds(25));
    EXPECT_GE(times[2] - times[1], std::chrono::milliseconds(900));

    // Speed 0 skips the recorded 20 seconds.
    const Clock::time_point start = Clock::now();
    // The first round took its three datagrams out of the socket, so what is read below comes from
    // this run.
    EXPECT_EQ(RunSend(Replay(listener.Port(), show, {"--speed", "0"})).ExitCode, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(listener.Receive(3, std::chrono::milliseconds(500)), (Payloads{"first", "second", "last"}));
}

// The gaps a replay makes between two fragments of one message, which the scoreboard must not take for a pause.
TEST(FragmentGaps, FollowTheSpeedAndTheInterval) {
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    struct Sent {
        int ms;
        const char* payload;
    };
    // Each row gives the speed, the interval, the datagrams with their recorded milliseconds, the
    // longest gap expected and the packet that ends it, or 0 when there is none. Speed divides
    // recorded gaps: 3 ms at 0.002 is 1.5 s. At speed 0 the interval alone counts, and the
    // unrelated MINIMIZE adds a step, so fragments 00 and 01 lie 2 x 400 = 800 ms apart. A gap
    // before a bare end marker may be long without counting: in the row at speed 4 the 2 ms before
    // "00" would give 500 microseconds, yet 250 is expected.
    const struct {
        double speed;
        int interval;
        std::vector<Sent> sent;
        microseconds longest;
        std::uint64_t packet;
    } rows[] = {
        {1, 0, {{0, "00A"}, {3, "01B"}, {4, "02"}}, microseconds(3000), 2},
        {0.002, 0, {{0, "00A"}, {3, "01B"}, {4, "02"}}, microseconds(1'500'000), 2},
        {0, 0, {{0, "00A"}, {3000, "01B"}, {4000, "02"}}, microseconds(0), 0},
        {0, 400, {{0, "00A"}, {1, "MINIMIZE"}, {2, "01B"}, {4, "02"}}, microseconds(800'000), 3},
        // An end marker ends the message: the gap to the next message's first fragment is no gap within one.
        {4, 0, {{0, "00A"}, {1, "01B"}, {9000, "01"}, {20000, "00C"}, {20002, "00"}}, microseconds(250), 2},
        {1, 0, {{0, "00A"}, {10, "00"}, {5000, "00B"}}, microseconds(0), 0},
    };
    for (const auto& row : rows) {
        TReplayOptions options;
        options.Speed = row.speed;
        options.Interval = milliseconds(row.interval);
        TFragmentGaps gaps(options);
        std::uint64_t packet = 0;
        // Packet numbers start at 1, which leaves 0 free to mean that no gap was found.
        for (const Sent& sent : row.sent)
            gaps.Add(milliseconds(sent.ms), ++packet, sent.payload);
        EXPECT_EQ(gaps.Longest(), row.longest) << row.speed << " " << row.interval;
        EXPECT_EQ(gaps.Packet(), row.packet) << row.speed << " " << row.interval;
    }
}

TEST_F(CaptureTest, ReplaySlowedToAPauseWithinAMessageWarns) {
    TCaptureFile capture(LinkTypeNumber(TLink::RawIp), false);
    capture.Add(Ipv4Udp("00A", DefaultFeedPort), 1'000'000'000);
    capture.Add(Ipv4Udp("01B", DefaultFeedPort), 1'003'000'000);
    capture.Add(Ipv4Udp("02", DefaultFeedPort), 1'004'000'000);
    const std::string show = capture.Save(Path("slow.pcap"));
    TListener listener;
    const TRun run = RunSend(Replay(listener.Port(), show, {"--speed", "0.002"}));
    EXPECT_EQ(run.ExitCode, 0);
    // The gap of 3 ms divided by 0.002 is 1.5 s, past the 1000 ms limit; the next, 1 ms, becomes
    // 500 ms and stays below it. This is a warning: the exit code is 0 and the datagrams still go
    // out.
    EXPECT_EQ(run.Errors,
              "quorvel-send: two fragments of one message go 1.5 s apart (at packet 2); the scoreboard takes a gap of "
              "1000 ms or more for the end of an unfinished message and drops the fragments before it.\n");
    EXPECT_EQ(listener.Receive(3, std::chrono::milliseconds(500)), (Payloads{"00A", "01B", "02"}));
}

TEST_F(CaptureTest, ReplayLoopsUntilStopped) {
    TCaptureFile capture(LinkTypeNumber(TLink::RawIp), true);
    capture.Add(Ipv4Udp("00tick", DefaultFeedPort), 1);
    capture.Add(Ipv4Udp("00", DefaultFeedPort), 2);
    const std::string show = capture.Save(Path("loop.pcapng"));
    TListener listener;
    QProcess process;
    process.start(QUORVEL_SEND_PATH, Replay(listener.Port(), show, {"--loop", "--interval", "5"}));
    // Six datagrams are three passes over a capture of two, so the replay has started again twice.
    EXPECT_EQ(listener.Receive(6, std::chrono::seconds(5)), (Payloads{"00tick", "00", "00tick", "00", "00tick", "00"}));
    EXPECT_FALSE(process.waitForFinished(200)) << "the replay ended by itself";
    process.kill();
    // Waits for the killed child to be gone before its QProcess is destroyed.
    process.waitForFinished();
}

TEST_F(CaptureTest, ReplayOfABadCaptureSendsNothing) {
    // The second datagram's second fragment is lost; the datagrams around it are whole.
    Payloads datagrams;
    const std::string show = FragmentedShow(Path("lost.pcap"), datagrams, 4);
    TListener listener;
    const TRun run = RunSend(Replay(listener.Port(), show));
    EXPECT_EQ(run.ExitCode, 1);
    // Packet 3 is the first half of the second datagram. Before it lie the file header and two
    // records: 24 + 1530 + 577 = 2131.
    EXPECT_EQ(run.Errors, "quorvel-send: " + show +
                              ": packet 3 (byte 2131): the fragments of the IPv4 datagram 0x2 from 192.0.2.1 to "
                              "192.0.2.2 never complete.\n");
    // Even the first datagram, which is whole, is not sent: the capture is read to its end before
    // sending begins.
    EXPECT_EQ(listener.Receive(1, std::chrono::milliseconds(300)), Payloads{});

    const TRun misuse = RunSend({"--speed", "2", "minimize"});
    EXPECT_EQ(misuse.ExitCode, 1);
    EXPECT_EQ(misuse.Errors, "quorvel-send: --speed, --loop and --capture-port go with replay.\n");
}

TEST(ToolHelp, HelpAndVersionOfBothTools) {
    const struct {
        const char* Tool;
        const char* Option;
        std::string Shows;
    } cases[] = {
        {QUORVEL_SEND_PATH, "--help", "replay FILE"},
        {QUORVEL_SEND_PATH, "--help", "--capture-port <port>"},
        {QUORVEL_SEND_PATH, "--version", "quorvel-send " QUORVEL_VERSION "\n"},
        {QUORVEL_RENDER_PATH, "--help", "Usage: quorvel-render --size WIDTHxHEIGHT"},
        {QUORVEL_RENDER_PATH, "--version", "quorvel-render " QUORVEL_VERSION "\n"},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(c.Tool, {c.Option});
        const TRun run = Finish(process);
        EXPECT_EQ(run.ExitCode, 0) << c.Tool << ' ' << c.Option;
        // Looks in standard output alone, so help written to the error stream would fail.
        EXPECT_NE(run.Output.find(c.Shows), std::string::npos) << c.Tool << ' ' << c.Option << ":\n" << run.Output;
    }
}

// Records on the loopback interface with tcpdump while quorvel-send sends, then replays the recording.
// Run in a private network namespace whose loopback has an Ethernet-sized MTU, a full-size datagram
// crosses it as two fragments, so the recording holds them in pieces as one made at a venue does.
class LiveCapture : public CaptureTest, public ::testing::WithParamInterface<const char*> {};

// Counts packets as recorded, before any joining, so a datagram in two fragments counts twice. A
// file that cannot be opened gives 0, and a damaged record ends the count early.
std::size_t CountRecords(const std::string& file) {
    char error[PCAP_ERRBUF_SIZE];
    pcap_t* handle = pcap_open_offline(file.c_str(), error);
    if (!handle)
        return 0;
    std::size_t count = 0;
    pcap_pkthdr* header;
    const u_char* bytes;
    while (pcap_next_ex(handle, &header, &bytes) == 1)
        ++count;
    pcap_close(handle);
    return count;
}

TEST_P(LiveCapture, ReplayGivesBackTheBytesTcpdumpRecorded) {
    // The search covers these folders rather than the user's PATH, which often lacks the sbin
    // ones.
    const QString tcpdump = QStandardPaths::findExecutable("tcpdump", {"/usr/sbin", "/usr/bin", "/sbin"});
    if (tcpdump.isEmpty())
        GTEST_SKIP() << "tcpdump is not installed";
    TListener live;
    const std::string recording = Path("live.pcap");
    // Non-first fragments carry no UDP header, so a port filter alone would drop them.
    const QString filter = QString("udp port %1 or (ip[6:2] & 0x1fff != 0)").arg(live.Port());
    QProcess capture;
    // Packets are delivered and written as they come, not in batches. Staying root lets tcpdump
    // create its file in the temporary folder, which is private to its owner.
    capture.start(tcpdump, {"-i", GetParam(), "--immediate-mode", "-U", "-n", "-Z", "root", "-w",
                            QString::fromStdString(recording), filter});
    std::string started;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    // Datagrams sent before tcpdump listens would be missing from the recording, so the test waits
    // for its notice. It stops waiting after 10 s, or sooner when tcpdump has quit.
    while (started.find("listening on") == std::string::npos && Clock::now() < deadline &&
           capture.state() != QProcess::NotRunning) {
        capture.waitForReadyRead(200);
        started += capture.readAllStandardError().toStdString();
    }
    if (started.find("listening on") == std::string::npos) {
        capture.kill();
        capture.waitForFinished();
        GTEST_SKIP() << "tcpdump cannot capture here: " << started;
    }

    const QString port = QString::number(live.Port());
    EXPECT_EQ(RunSend({"--port", port, "report", QUORVEL_EXAMPLES_DIR "/tournament-12.json"}).ExitCode, 0);
    EXPECT_EQ(RunSend({"--port", port, "text", "Round 3 starts in 5 minutes"}).ExitCode, 0);
    // The number of datagrams is not known beforehand, so 1000 serves as a ceiling and half a
    // second of silence ends the reading.
    const Payloads sent = live.Receive(1000, std::chrono::milliseconds(500));
    // A termination request lets tcpdump close its file properly, and the wait makes sure it has
    // done so before the file is read.
    capture.terminate();
    capture.waitForFinished(10000);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_GT(sent.front().size(), 1990u) << "the example should fill whole datagrams";

    std::ifstream mtu("/sys/class/net/lo/mtu");
    int loopbackMtu = 0;
    mtu >> loopbackMtu;
    // Restricted to "lo" because on "any" each loopback packet is recorded twice, which would
    // exceed the datagram count even without fragments.
    if (std::string(GetParam()) == "lo" && loopbackMtu <= 1500) {
        EXPECT_GT(CountRecords(recording), sent.size()) << "full-size datagrams should have crossed in fragments";
    }

    TListener rehearsal;
    // The recorded datagrams carry the live listener's port, not the default one, so the replay
    // has to be told which port to pick out.
    const TRun run = RunSend(Replay(rehearsal.Port(), recording, {"--capture-port", port, "--speed", "0"}));
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    // One more than was sent is asked for, so a packet taken twice from the "any" recording would
    // show.
    const Payloads replayed = rehearsal.Receive(sent.size() + 1, std::chrono::milliseconds(500));
    EXPECT_TRUE(replayed == sent) << replayed.size() << " datagrams replayed, " << sent.size() << " sent";
}

// The two interfaces give different link types: Ethernet frames on "lo", Linux cooked ones on
// "any".
INSTANTIATE_TEST_SUITE_P(Interfaces, LiveCapture, ::testing::Values("lo", "any"));

}  // namespace
}  // namespace quorvel::testing
