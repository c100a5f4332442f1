// Where the feed listens and whom it hears: the "FeedAddress" and "FeedSenders" settings, over real sockets
// sending from several loopback addresses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/SenderFilter.h"
#include "tests/feed/FeedTestSupport.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel::testing {
namespace {

using Datagrams = std::vector<std::string>;
using Events = std::vector<std::string>;

TIpAddress Address(const char* text) {
    const std::optional<TIpAddress> address = TIpAddress::Parse(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address.value_or(TIpAddress{});
}

TEST(SenderFilter, TakesTheListedAddressesAndNetworks) {
    const struct {
        const char* list;
        const char* sender;
        bool taken;
    } rows[] = {
        {"", "203.0.113.9", true},
        {"", "2001:db8::1", true},
        {"192.168.10.5, 10.1.0.0/16", "192.168.10.5", true},
        {"192.168.10.5, 10.1.0.0/16", "192.168.10.6", false},
        {"192.168.10.5, 10.1.0.0/16", "10.1.255.3", true},
        {"192.168.10.5, 10.1.0.0/16", "10.2.0.1", false},
        {"192.168.10.5, 10.1.0.0/16", "::ffff:10.1.0.9", true},  // as a socket for both families gets it
        {"192.168.10.5, 10.1.0.0/16", "::1", false},
        {"192.168.10.5,10.1.0.0/16", "10.1.0.1", true},
        {"fd00::/8\t::1", "fd12:3456::5", true},
        {"fd00::/8\t::1", "fe80::1", false},
        {"fd00::/8\t::1", "::1", true},
        {"fd00::/8\t::1", "127.0.0.1", false},
        {"0.0.0.0/0", "198.51.100.7", true},
        {"0.0.0.0/0", "2001:db8::7", false},
        {"10.0.0.128/25", "10.0.0.127", false},
        {"10.0.0.128/25", "10.0.0.200", true},
        {"2001:db8::/127", "2001:db8::1", true},
        {"2001:db8::/127", "2001:db8::2", false},
    };
    for (const auto& row : rows) {
        const TSenderFilter filter = TSenderFilter::Parse(row.list);
        EXPECT_EQ(filter.Takes(Address(row.sender)), row.taken) << row.list << " / " << row.sender;
        EXPECT_EQ(filter.TakesEveryone(), std::string(row.list).empty());
    }
    EXPECT_FALSE(TSenderFilter::Parse("10.0.0.1, 10.2.0.0/16").ListsIpv6());
    EXPECT_TRUE(TSenderFilter::Parse("10.0.0.1, ::1").ListsIpv6());
}

// An entry at fault is left out and quoted; the well-formed ones hold, and a list with none takes no one: a slip
// never widens a list to everyone.
TEST(SenderFilter, AMalformedListFailsClosed) {
    const struct {
        const char* list;
        const char* error;  // after the quoted entries
        const char* taken;
        const char* refused;
    } rows[] = {
        {"10.1.0.0/33", "'10.1.0.0/33' in FeedSenders is not an IPv4 or IPv6 address or network; the feed hears no one",
         nullptr, "10.1.0.1"},
        {"10.0.0.1, 10.1.2.3/16",
         "'10.1.2.3/16' in FeedSenders is not an IPv4 or IPv6 address or network; the feed hears only the other "
         "entries",
         "10.0.0.1", "10.1.2.3"},
        {"127.0.0.1; 10.0.0.0/8",
         "'127.0.0.1;' in FeedSenders is not an IPv4 or IPv6 address or network; the feed hears only the other "
         "entries",
         "10.9.8.7", "127.0.0.1"},
        {"192.168.1.300 fe80::1%eth0 10.0.0.0/ ::1",
         "'192.168.1.300', 'fe80::1%eth0' and '10.0.0.0/' in FeedSenders are not IPv4 or IPv6 addresses or "
         "networks; the feed hears only the other entries",
         "::1", "192.168.1.30"},
        {"10.0.0.0/8x, 10.0.0.0/-8 ::1/129 scores.example 10.0.0.1;10.0.0.2",
         "'10.0.0.0/8x', '10.0.0.0/-8', '::1/129', 'scores.example' and '10.0.0.1;10.0.0.2' in FeedSenders are "
         "not IPv4 or IPv6 addresses or networks; the feed hears no one",
         nullptr, "10.0.0.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.list);
        TSenderFilter filter;
        EXPECT_THROW_MSG(TSenderFilter::ParseSetting(row.list, "FeedSenders", "the feed hears", filter), Exception,
                         row.error);
        EXPECT_FALSE(filter.TakesEveryone());
        if (row.taken != nullptr) {
            EXPECT_TRUE(filter.Takes(Address(row.taken)));
        }
        EXPECT_FALSE(filter.Takes(Address(row.refused)));
        EXPECT_FALSE(filter.Takes(Address("203.0.113.9")));
    }
    // The same words for the status server's clients; a list without faults raises nothing.
    TSenderFilter clients;
    EXPECT_THROW_MSG(TSenderFilter::ParseSetting("desk", "StatusClients", "the status server serves", clients),
                     Exception,
                     "'desk' in StatusClients is not an IPv4 or IPv6 address or network; the status server serves no "
                     "one");
    EXPECT_FALSE(clients.Takes(Address("127.0.0.1")));
    EXPECT_NO_THROW(TSenderFilter::ParseSetting(" ", "StatusClients", "the status server serves", clients));
    EXPECT_TRUE(clients.TakesEveryone());
    std::vector<std::string> malformed;
    EXPECT_FALSE(TSenderFilter::Parse("x, 10.0.0.1", &malformed).Takes(Address("10.0.0.2")));
    EXPECT_EQ(malformed, std::vector<std::string>{"x"});
}

TEST(IpAddress, ReadsAndWritesBothFamilies) {
    const char* rows[][2] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.0.2.1", "192.0.2.1"},
        {"::1", "::1"},
        {"2001:DB8:0:0::1", "2001:db8::1"},
    };
    for (const auto& [text, written] : rows)
        EXPECT_EQ(Address(text).ToString(), written);
    EXPECT_TRUE(Address("10.0.0.1").IsIpv4());
    EXPECT_FALSE(Address("::1").IsIpv4());
    for (const char* text : {"", "1.2.3", "1.2.3.4.5", "::1%lo", " 1.2.3.4", "::g"})
        EXPECT_FALSE(TIpAddress::Parse(text).has_value()) << text;
}

// Whether the system can send and receive on the IPv6 loopback address.
bool HasIpv6Loopback() {
    const int probe = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool bound = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0)
        close(probe);
    return bound;
}

// A datagram socket bound to a source address, of either family.
class TSourceSocket {
  public:
    explicit TSourceSocket(const std::string& source) {
        const TIpAddress address = Address(source.c_str());
        FIpv6 = source.find(':') != std::string::npos;
        FSocket = socket(FIpv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
        sockaddr_storage local = SocketAddress(address, 0);
        EXPECT_EQ(bind(FSocket, reinterpret_cast<sockaddr*>(&local), Length()), 0) << source << ": " << errno;
    }
    ~TSourceSocket() { close(FSocket); }
    TSourceSocket(const TSourceSocket&) = delete;
    TSourceSocket& operator=(const TSourceSocket&) = delete;

    // Sends the datagrams to the address and port, in order.
    void Send(const std::string& destination, std::uint16_t port, const Datagrams& datagrams) const {
        const sockaddr_storage to = SocketAddress(Address(destination.c_str()), port);
        for (const std::string& datagram : datagrams) {
            EXPECT_EQ(
                sendto(FSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), Length()),
                static_cast<ssize_t>(datagram.size()))
                << destination << ": " << errno;
        }
    }

  private:
    sockaddr_storage SocketAddress(const TIpAddress& address, std::uint16_t port) const {
        sockaddr_storage result{};
        if (FIpv6) {
            auto& ipv6 = reinterpret_cast<sockaddr_in6&>(result);
            ipv6.sin6_family = AF_INET6;
            ipv6.sin6_port = htons(port);
            std::memcpy(&ipv6.sin6_addr, address.Bytes.data(), 16);
        } else {
            auto& ipv4 = reinterpret_cast<sockaddr_in&>(result);
            ipv4.sin_family = AF_INET;
            ipv4.sin_port = htons(port);
            std::memcpy(&ipv4.sin_addr, address.Bytes.data() + 12, 4);
        }
        return result;
    }
    socklen_t Length() const { return FIpv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in); }

    int FSocket = -1;
    bool FIpv6 = false;
};

// A feed opened with the given settings on a free port.
class ListeningFeed : public ::testing::Test {
  protected:
    void Open(const std::string& address, const std::string& senders) {
        FOwner.FFeed = &FFeed;
        FFeed.SetListening(address, senders);
        FFeed.Open();
        ASSERT_EQ(FOwner.FMessages, std::vector<std::string>{});
        ASSERT_NE(FFeed.LocalPort(), 0);
    }

    // Sends the datagrams from the source to the destination and waits until the feed has handled or
    // refused every datagram sent so far; returns what they delivered.
    Events Deliver(const std::string& source, const Datagrams& datagrams, const std::string& destination = "") {
        const std::size_t start = FOwner.FEvents.size();
        TSourceSocket(source).Send(destination.empty() ? source : destination, FFeed.LocalPort(), datagrams);
        FSent += datagrams.size();
        const auto seen = [&] {
            const TFeedCounters& counters = FFeed.Counters();
            return counters.Datagrams + counters.SendersRefused == FSent;
        };
        EXPECT_TRUE(RunEventLoopUntil(seen, 5000)) << "the feed did not see every datagram";
        return Events(FOwner.FEvents.begin() + static_cast<std::ptrdiff_t>(start), FOwner.FEvents.end());
    }

    int Family() const {
        int family = 0;
        socklen_t length = sizeof family;
        getsockopt(FFeed.Socket(), SOL_SOCKET, SO_DOMAIN, &family, &length);
        return family;
    }

    TRecordingOwner FOwner;
    TScoreFeed FFeed{FOwner, FOwner.FPanels, 0};
    std::uint64_t FSent = 0;
};

TEST_F(ListeningFeed, ByDefaultEverySenderIsHeardOnIpv4) {
    Open("", "");
    EXPECT_EQ(Family(), AF_INET);
    EXPECT_EQ(Deliver("127.0.0.1", {"00A", "00"}), Events{"text:A"});
    EXPECT_EQ(Deliver("127.0.0.2", {"00B", "00"}), Events{"text:B"});
    EXPECT_EQ(FFeed.LastMessage().Sender, "127.0.0.2");
    EXPECT_EQ(FFeed.Counters().SendersRefused, 0u);
}

// A listed sender is heard; an unlisted one is not, not even its "MINIMIZE", and its fragments never reach
// the store.
TEST_F(ListeningFeed, OnlyListedSendersAreHeard) {
    Open("", "127.0.0.1, 10.0.0.0/8");
    EXPECT_EQ(Family(), AF_INET);
    EXPECT_EQ(Deliver("127.0.0.2", {"00Intruder", "00", "MINIMIZE", "00X"}), Events{});
    EXPECT_EQ(FFeed.Fragments().Count(), 0);
    EXPECT_EQ(Deliver("127.0.0.1", {"01Y", "02", "MINIMIZE"}), (Events{"text:Y", "hide"}));
    EXPECT_EQ(FFeed.Counters().SendersRefused, 4u);
    EXPECT_EQ(FFeed.Counters().Datagrams, 3u);
}

TEST_F(ListeningFeed, Ipv6SendersAreHeardBesideIpv4Ones) {
    if (!HasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    Open("", "127.0.0.1, ::1");
    EXPECT_EQ(Family(), AF_INET6);
    EXPECT_EQ(Deliver("::1", {"00six", "00"}), Events{"text:six"});
    EXPECT_EQ(FFeed.LastMessage().Sender, "::1");
    EXPECT_EQ(Deliver("127.0.0.1", {"00four", "00"}), Events{"text:four"});
    EXPECT_EQ(FFeed.LastMessage().Sender, "127.0.0.1");
    EXPECT_EQ(Deliver("127.0.0.2", {"00other", "00"}), Events{});
    EXPECT_EQ(FFeed.Counters().SendersRefused, 2u);
}

// The feed listens on the one address: a datagram to another address of the machine does not reach it.
TEST_F(ListeningFeed, ListensOnTheGivenAddressOnly) {
    Open("127.0.0.2", "");
    EXPECT_EQ(Family(), AF_INET);
    TSourceSocket("127.0.0.1").Send("127.0.0.1", FFeed.LocalPort(), {"00elsewhere", "00"});
    EXPECT_EQ(Deliver("127.0.0.3", {"00here", "00"}, "127.0.0.2"), Events{"text:here"});
}

TEST_F(ListeningFeed, ListensOnAnIpv6Address) {
    if (!HasIpv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback here";
    Open(" ::1 ", "");
    EXPECT_EQ(Family(), AF_INET6);
    EXPECT_EQ(Deliver("::1", {"00six", "00"}), Events{"text:six"});
}

// An address that cannot be read is reported once, quoting it, and the feed listens on every address; a sender
// list with an entry at fault is reported and hears only its other entries, never everyone.
TEST_F(ListeningFeed, MalformedValuesAreReportedAndTheListFailsClosed) {
    Open("127.0.0.300", "10.1.0.0/33, 127.0.0.1");
    EXPECT_EQ(FOwner.FEvents,
              (Events{"error:'127.0.0.300' in FeedAddress is not an IPv4 or IPv6 address; the feed listens on every "
                      "address fragments=0",
                      "error:'10.1.0.0/33' in FeedSenders is not an IPv4 or IPv6 address or network; the feed hears "
                      "only the other entries fragments=0"}));
    FOwner.FEvents.clear();
    EXPECT_EQ(Family(), AF_INET);
    EXPECT_EQ(Deliver("127.0.0.2", {"00B", "00", "MINIMIZE"}), Events{});
    EXPECT_EQ(Deliver("127.0.0.1", {"00A", "00"}), Events{"text:A"});
    EXPECT_EQ(FFeed.Counters().SendersRefused, 3u);
}

TEST_F(ListeningFeed, ASenderListWithoutAWellFormedEntryHearsNoOne) {
    Open("", "127.0.0.1;");
    EXPECT_EQ(FOwner.FEvents, Events{"error:'127.0.0.1;' in FeedSenders is not an IPv4 or IPv6 address or network; "
                                     "the feed hears no one fragments=0"});
    FOwner.FEvents.clear();
    EXPECT_EQ(Deliver("127.0.0.1", {"00A", "00", "MINIMIZE"}), Events{});
    EXPECT_EQ(FFeed.Counters().SendersRefused, 3u);
}

// Over real sockets from other loopback addresses: a stray never joins the host's message, which the host may send
// from a fresh socket, and so a fresh port, for each part.
TEST_F(ListeningFeed, FragmentsAreHeldPerSenderAddress) {
    Open("", "");
    EXPECT_EQ(Deliver("127.0.0.2", {"57stray"}), Events{});
    EXPECT_EQ(Deliver("127.0.0.1", {"00Hello"}), Events{});
    EXPECT_EQ(Deliver("127.0.0.3", {"01 stray", "07"}), Events{"text: stray"});
    EXPECT_EQ(Deliver("127.0.0.1", {"01 world"}), Events{});
    EXPECT_EQ(Deliver("127.0.0.1", {"02"}), Events{"text:Hello world"});
    EXPECT_EQ(FFeed.LastMessage().Sender, "127.0.0.1");
    EXPECT_EQ(FFeed.LastMessage().Fragments, 2);
    EXPECT_EQ(FFeed.Fragments().Count(), 1) << "the first stray waits, alone";
}

// A group value that is no multicast group is reported once, quoting it, and the feed listens as without one.
TEST_F(ListeningFeed, AValueThatIsNoGroupIsReportedAndTheDefaultHolds) {
    for (const std::string value : {"127.0.0.2", "::1", "239.255.21.300"}) {
        FOwner.FEvents.clear();
        FFeed.SetGroup(value);
        Open("", "");
        EXPECT_EQ(FOwner.FEvents, Events{"error:'" + value +
                                         "' in FeedGroup is not an IPv4 or IPv6 multicast group; the feed listens as "
                                         "without one fragments=0"});
        FOwner.FEvents.clear();
        EXPECT_EQ(Family(), AF_INET);
        EXPECT_FALSE(FFeed.Group().has_value());
        EXPECT_EQ(Deliver("127.0.0.1", {"00A", "00"}), Events{"text:A"}) << value;
    }
}

}  // namespace
}  // namespace quorvel::testing
