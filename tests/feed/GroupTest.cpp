// The multicast group a feed listens to: reading the "FeedGroup" value, and choosing the interfaces to be a member
// on as they come and go.
#include <net/if.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "feed/GroupMembership.h"
#include "tests/support/ExpectThrow.h"

namespace quorvel::testing {
namespace {

// A bad literal fails the test without stopping it: gtest's ASSERT macros need a void function, so
// this one expects, then falls back to a default address.
TIpAddress Address(const char* text) {
    const std::optional<TIpAddress> address = TIpAddress::Parse(text);
    EXPECT_TRUE(address.has_value()) << text;
    return address.value_or(TIpAddress{});
}

TEST(FeedGroup, TakesMulticastGroupsOfEitherFamily) {
    // Blanks around the value are dropped and the group is written back in one form, so "FF02::1"
    // comes out as "ff02::1".
    const char* rows[][2] = {
        {"239.255.21.57", "239.255.21.57"}, {" 224.0.0.1\t", "224.0.0.1"}, {"239.255.255.255", "239.255.255.255"},
        {"ff15::2157", "ff15::2157"},       {"FF02::1", "ff02::1"},
    };
    for (const auto& [text, group] : rows) {
        const std::optional<TIpAddress> parsed = ParseFeedGroup(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->ToString(), group);
    }
    // An empty or blank value gives nullopt and does not throw, unlike the malformed texts of the
    // next test.
    EXPECT_FALSE(ParseFeedGroup("").has_value());
    EXPECT_FALSE(ParseFeedGroup(" \t ").has_value());
}

// Unicast addresses of both families, the edges of the IPv4 range, and texts that are no address: each quoted as
// it was given.
TEST(FeedGroup, QuotesAValueThatIsNoGroup) {
    // Three of these begin with a valid group and fail on what follows it (a prefix length, a zone
    // or a port), so the whole text has to parse, not just its start.
    for (const char* text : {"192.0.2.50", "2001:db8::1", "223.255.255.255", "240.0.0.1", "239.255.21.999",
                             "ff15::2157/16", "ff02::1%eth0", "scores.example", "239.255.21.57:21570"}) {
        EXPECT_THROW_MSG(ParseFeedGroup(text), Exception,
                         std::string("'") + text +
                             "' in FeedGroup is not an IPv4 or IPv6 multicast group; the feed listens as without one");
    }
}

TNetworkInterface Interface(int index, const char* name, unsigned flags, std::vector<const char*> addresses = {}) {
    TNetworkInterface interface {
        index, name, flags, {}
    };
    for (const char* address : addresses)
        interface.Addresses.push_back(Address(address));
    return interface;
}

TEST(GroupInterfaces, EveryLiveInterfaceThatCanMulticastOrTheOneHoldingTheAddress) {
    // Both bits are needed: "unplugged" is up but not running, and "down" is neither.
    constexpr unsigned live = IFF_UP | IFF_RUNNING;
    // Index 7 stands before 2 so that the expected {2, 6, 7} shows a result sorted by index, not
    // one in list order.
    const std::vector<TNetworkInterface> interfaces = {
        Interface(1, "lo", live | IFF_LOOPBACK, {"127.0.0.1", "::1"}),
        Interface(7, "hall-b", live | IFF_MULTICAST, {"192.0.2.12"}),
        Interface(2, "hall-a", live | IFF_MULTICAST, {"192.0.2.11", "2001:db8::11"}),
        Interface(3, "unplugged", IFF_UP | IFF_MULTICAST, {"192.0.2.13"}),
        Interface(4, "down", IFF_MULTICAST, {"192.0.2.14"}),
        Interface(5, "tunnel", live | IFF_POINTOPOINT, {"192.0.2.15"}),
        Interface(6, "bare", live | IFF_MULTICAST),
    };
    // A null local address asks for every live interface with IFF_MULTICAST, even "bare", which
    // holds no address. A given address selects its holder whether or not it has that flag, so
    // "lo" and "tunnel" are found, but the holder must still be live.
    const struct {
        const char* local;
        std::vector<int> wanted;
    } rows[] = {
        {nullptr, {2, 6, 7}}, {"192.0.2.11", {2}}, {"2001:db8::11", {2}}, {"192.0.2.12", {7}},
        {"127.0.0.1", {1}},   {"192.0.2.15", {5}}, {"192.0.2.13", {}},  // the address is there, but not the link
        {"192.0.2.14", {}},   {"192.0.2.99", {}},
    };
    for (const auto& row : rows) {
        const std::optional<TIpAddress> local =
            row.local ? std::optional<TIpAddress>(Address(row.local)) : std::nullopt;
        EXPECT_EQ(GroupInterfaces(interfaces, local), row.wanted) << (row.local ? row.local : "every interface");
    }
    EXPECT_EQ(GroupInterfaces({}, std::nullopt), std::vector<int>{});
}

TEST(PlanJoins, JoinsWhatCameAndLeavesWhatWent) {
    // All lists are in ascending order. From {2, 5} to {3, 5, 9}, 5 is in both and is left alone,
    // 3 and 9 are joined, and 2 is left.
    const struct {
        std::vector<int> joined, wanted, join, leave;
    } rows[] = {
        {{}, {}, {}, {}},         {{}, {2, 5}, {2, 5}, {}},         {{2, 5}, {2, 5}, {}, {}},
        {{2, 5}, {}, {}, {2, 5}}, {{2, 5}, {3, 5, 9}, {3, 9}, {2}}, {{1, 4, 8}, {2, 4}, {2}, {1, 8}},
    };
    for (const auto& row : rows) {
        const TJoinPlan plan = PlanJoins(row.joined, row.wanted);
        EXPECT_EQ(plan.Join, row.join);
        EXPECT_EQ(plan.Leave, row.leave);
    }
}

}  // namespace
}  // namespace quorvel::testing
