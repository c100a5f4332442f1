#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/Assembly.h"
#include "feed/Fragments.h"
#include "feed/SenderFilter.h"

namespace quorvel {
namespace {

// A number that comes again begins a new message: it replaces the held fragment of that number and drops
// every held fragment above it, so that nothing left over from an unfinished message is joined into the next.
TEST(FragmentStore, NumberThatComesAgainBeginsANewMessage) {
    struct Row {
        std::vector<std::string> arrivals;
        std::string joined;
    };
    const std::vector<Row> rows = {
        {{"00!", "00DISPLAYREPORTS"}, "DISPLAYREPORTS"},  // a stray fragment gives way to the next message
        {{"00ABC", "00abd"}, "abd"},                      // the newer wins whatever the letters
        {{"00abd", "00ABC"}, "ABC"},                      //
        {{"00abc", "00ABC"}, "ABC"},                      //
        {{"00x", "00x"}, "x"},                            // the same fragment twice counts once
        {{"00A", "01B", "00A", "01B"}, "AB"},             // a message sent twice in a row
        {{"00A", "01B", "02C", "00D", "01E"}, "DE"},      // a host stopped mid-send: its 02 goes too
        {{"00A", "01B", "02C", "01D"}, "AD"},             // below the number that comes again stays
        {{"05!", "00A", "01B", "05C"}, "ABC"},            // a stray within the next message's numbers
        {{"01B", "00A", "02C"}, "ABC"},                   // out of order, each number once: all kept
        {{"99Z", "00A", "98Y"}, "AYZ"},                   //
    };
    for (const Row& row : rows) {
        TFragmentStore store;
        for (const std::string& text : row.arrivals)
            store.Add(text);
        EXPECT_EQ(store.Join(), row.joined) << ::testing::PrintToString(row.arrivals);
        int held = 0;
        for (int number = 0; number < TFragmentStore::MaxFragments; ++number)
            held += store.Fragment(number) != nullptr ? 1 : 0;
        EXPECT_EQ(store.Count(), held) << ::testing::PrintToString(row.arrivals);
    }
}

// Whatever is left over from unfinished messages (a host that stopped mid-send, with stray datagrams of any
// number among them), a message sent in full afterwards is joined exactly; the store never holds more than
// one fragment per number.
TEST(FragmentStore, LeftoversNeverReachTheNextMessage) {
    std::mt19937 random(21570);
    TFragmentStore store;
    const auto number = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    for (int round = 0; round < 2000; ++round) {
        const int stopped = static_cast<int>(random() % 100);
        for (int n = 0; n <= stopped; ++n) {
            store.Add(number(n) + "left" + std::to_string(round));
            if (random() % 4 == 0)
                store.Add(number(static_cast<int>(random() % 100)) + "stray");
            ASSERT_LE(store.Count(), TFragmentStore::MaxFragments);
        }
        const int last = static_cast<int>(random() % 100);
        std::string message;
        for (int n = 0; n <= last; ++n) {
            const std::string payload = "m" + std::to_string(round) + "." + std::to_string(n) + ",";
            store.Add(number(n) + payload);
            message += payload;
        }
        // The leftover of a host began at 00 like every message, so the next message's 00 meets it.
        EXPECT_EQ(store.Join(), message) << "round " << round;
        store.Clear();
    }
}

// Fragments held from before a pause go when the next fragment arrives; a repeated fragment with the same
// text is a duplicate and is dropped. Both are counted. Times are milliseconds of the receive clock.
TEST(FragmentStore, PausesAndDuplicatesKeepLeftoversOut) {
    struct Arrival {
        const char* text;
        int ms;
    };
    struct Row {
        const char* what;
        std::vector<Arrival> arrivals;
        std::string joined;
        std::uint64_t discarded;
        std::uint64_t duplicates;
    };
    const std::vector<Row> rows = {
        {"a stray before a pause",
         {{"57hello", 0}, {"00DISPLAYREPORTS,", 1000}, {"01EOS", 1001}},
         "DISPLAYREPORTS,EOS",
         1,
         0},
        {"a whole unfinished message", {{"00A", 0}, {"01B", 1}, {"02C", 2}, {"00D", 5000}}, "D", 3, 0},
        {"just short of a pause", {{"57hello", 0}, {"00Hi", 999}}, "Hihello", 0, 0},
        {"gaps in the numbering", {{"00A", 0}, {"05B", 400}}, "AB", 0, 0},
        {"any order", {{"01B", 0}, {"00A", 300}, {"02C", 600}}, "ABC", 0, 0},
        {"paced, each gap short", {{"00A", 0}, {"01B", 900}, {"02C", 1800}, {"03D", 2700}}, "ABCD", 0, 0},
        {"a clock set back", {{"00A", 5000}, {"01B", 0}}, "AB", 0, 0},
        {"a duplicate right away", {{"00A", 0}, {"00A", 0}, {"01B", 0}, {"02C", 0}}, "ABC", 0, 1},
        {"a duplicate after the next fragment", {{"00A", 0}, {"01B", 0}, {"00A", 0}, {"02C", 0}}, "ABC", 0, 1},
        {"a duplicate of the last", {{"00A", 0}, {"01B", 0}, {"02C", 0}, {"01B", 0}}, "ABC", 0, 1},
        {"a message sent twice", {{"00A", 0}, {"01B", 0}, {"00A", 0}, {"01B", 0}}, "AB", 0, 2},
        {"another text begins anew", {{"00A", 0}, {"01B", 0}, {"02C", 0}, {"01D", 0}}, "AD", 2, 0},
        {"a duplicate after a pause is new", {{"00A", 0}, {"01B", 0}, {"00A", 2000}}, "A", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TFragmentStore store;
        for (const Arrival& arrival : row.arrivals)
            store.Add(arrival.text, std::chrono::milliseconds(1'800'000'000'000LL + arrival.ms));
        EXPECT_EQ(store.Join(), row.joined);
        EXPECT_EQ(store.Discarded(), row.discarded);
        EXPECT_EQ(store.Duplicates(), row.duplicates);
        EXPECT_EQ(store.PayloadBytes(), row.joined.size());
        // Assembling is no discarding.
        store.Clear();
        EXPECT_EQ(store.Discarded(), row.discarded);
    }
}

// A pause that dropped fragments numbered below the one after it took the message's beginning: the store says so
// until a new message begins. A pause that dropped a leftover, which a new message follows, takes nothing.
TEST(FragmentStore, KnowsWhenAPauseTookTheBeginning) {
    struct Arrival {
        const char* text;  // an end marker is two digits
        int ms;
    };
    struct Row {
        const char* what;
        std::vector<Arrival> arrivals;
        bool incomplete;
    };
    const std::vector<Row> rows = {
        {"each fragment 1.1 s after the last", {{"00A", 0}, {"01B", 1100}, {"02C", 2200}}, true},
        {"the last fragment late", {{"00A", 0}, {"01B", 10}, {"02C", 1200}}, true},
        {"the end marker late", {{"00A", 0}, {"01B", 10}, {"02", 1200}}, true},
        {"a leftover, then a new message", {{"00A", 0}, {"01B", 10}, {"00C", 5000}, {"01D", 5010}}, false},
        {"a leftover above, then a new message", {{"57x", 0}, {"00C", 5000}}, false},
        {"the beginning lost, then a lower number", {{"00A", 0}, {"01B", 1100}, {"00C", 1110}}, true},
        {"the beginning lost, then the same number anew", {{"00A", 0}, {"01B", 1100}, {"01C", 1110}}, false},
        {"the beginning lost, then the next after a pause", {{"00A", 0}, {"01B", 1100}, {"00C", 3000}}, false},
        {"paced below a pause", {{"00A", 0}, {"01B", 999}, {"02", 1998}}, false},
        {"an end marker alone after a pause", {{"02", 5000}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TFragmentStore store;
        for (const Arrival& arrival : row.arrivals) {
            const auto at = std::chrono::milliseconds(arrival.ms);
            if (std::string_view(arrival.text).size() == 2)
                store.End(at);
            else
                store.Add(arrival.text, at);
        }
        EXPECT_EQ(store.Incomplete(), row.incomplete);
        store.Clear();
        EXPECT_FALSE(store.Incomplete());
    }
}

// What the assembly delivers with datagrams from several senders: a message is joined only from the fragments of
// the sender of its end marker, whatever others send between them, and one whose beginning a pause took is
// delivered as incomplete, never as text.
TEST(SenderFragments, AMessageIsJoinedFromItsOwnSendersFragmentsOnly) {
    struct Datagram {
        const char* sender;
        std::string text;
        int ms;
    };
    struct Row {
        const char* what;
        std::vector<Datagram> datagrams;
        std::vector<std::string> delivered;
    };
    const std::string report =
        "DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,Scores,\"Team,Score\",\"left,right\","
        "Red,clNone,-1,120,clNone,-1,EOREOR,EOTEOT,EOSEOS";
    std::vector<Datagram> strayEvery500ms;
    std::vector<std::string> fourReports;
    for (int second = 0; second < 4; ++second) {
        strayEvery500ms.push_back({"10.0.0.9", "99x", second * 1000});
        strayEvery500ms.push_back({"10.0.0.1", "00" + report.substr(0, 20), second * 1000 + 200});
        strayEvery500ms.push_back({"10.0.0.9", "99x", second * 1000 + 500});
        strayEvery500ms.push_back({"10.0.0.1", "01" + report.substr(20), second * 1000 + 501});
        strayEvery500ms.push_back({"10.0.0.1", "02", second * 1000 + 502});
        fourReports.emplace_back("report");
    }
    const std::vector<Row> rows = {
        {"a stray 50 ms before the host's report",
         {{"10.0.0.9", "57stray", 0}, {"10.0.0.1", "00" + report, 50}, {"10.0.0.1", "01", 51}},
         {"report"}},
        {"a stray between the host's fragments and end marker",
         {{"10.0.0.1", "00" + report.substr(0, 30), 0},
          {"10.0.0.9", "01stray", 1},
          {"10.0.0.9", "57x", 2},
          {"10.0.0.1", "01" + report.substr(30), 3},
          {"10.0.0.1", "02", 4}},
         {"report"}},
        {"a stray every 0.5 s, a report every second", strayEvery500ms, fourReports},
        {"another sender's end marker ends nothing of the host's",
         {{"10.0.0.1", "00Hello", 0}, {"10.0.0.9", "07", 1}, {"10.0.0.1", "01 world", 2}, {"10.0.0.1", "02", 3}},
         {"text:", "text:Hello world"}},
        {"two hosts, interleaved",
         {{"10.0.0.1", "00A", 0},
          {"10.0.0.2", "00X", 1},
          {"10.0.0.1", "01B", 2},
          {"10.0.0.2", "01Y", 3},
          {"10.0.0.2", "02", 4},
          {"10.0.0.1", "02", 5}},
         {"text:XY", "text:AB"}},
        {"IPv6 and IPv4 senders apart",
         {{"2001:db8::1", "00six", 0}, {"192.0.2.1", "00four", 1}, {"2001:db8::1", "01", 2}},
         {"text:six"}},
        {"fragments 1.1 s apart",
         {{"10.0.0.1", "00" + report.substr(0, 20), 0},
          {"10.0.0.1", "01" + report.substr(20, 20), 1100},
          {"10.0.0.1", "02" + report.substr(40), 2200},
          {"10.0.0.1", "03", 3300},
          {"10.0.0.1", "00" + report, 5000},
          {"10.0.0.1", "01", 5001}},
         {"incomplete", "report"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        struct TSink : IMessageSink {
            void FeedHideCommand() override { Delivered.emplace_back("hide"); }
            void FeedTextMessage(const std::string& text) override { Delivered.push_back("text:" + text); }
            void FeedReportMessage() override { Delivered.emplace_back("report"); }
            void FeedIncompleteMessage() override { Delivered.emplace_back("incomplete"); }
            std::vector<std::string> Delivered;
        } sink;
        TSenderFragments fragments;
        TStringList tokens;
        TZoomReportss panels;
        for (const Datagram& datagram : row.datagrams) {
            const std::optional<TIpAddress> sender = TIpAddress::Parse(datagram.sender);
            ASSERT_TRUE(sender.has_value());
            HandleDatagram(datagram.text, fragments, tokens, panels, sink, std::chrono::milliseconds(datagram.ms),
                           *sender);
        }
        EXPECT_EQ(sink.Delivered, row.delivered);
    }
}

// Many senders: at most MaxSenders are held, and a new one takes the place of the one heard from longest ago,
// whose fragments are counted; the sender that is sending now keeps its message.
TEST(SenderFragments, ManySendersKeepMemoryBoundedAndTheNewestMessage) {
    TSenderFragments fragments;
    const TIpAddress host = TIpAddress::Parse("10.0.0.1").value();
    fragments.Add("00host", std::chrono::milliseconds(0), host);
    std::uint64_t strays = 0;
    for (int i = 0; i < 100; ++i) {
        const TIpAddress stray = TIpAddress::Parse("10.1.0." + std::to_string(i)).value();
        fragments.Add("00a", std::chrono::milliseconds(1 + 2 * i), stray);
        fragments.Add("01b", std::chrono::milliseconds(1 + 2 * i), stray);
        strays += 2;
        // The host goes on sending its message meanwhile.
        fragments.Add("0" + std::to_string(1 + i % 9) + "host", std::chrono::milliseconds(2 + 2 * i), host);
        ASSERT_LE(fragments.Senders(), TSenderFragments::MaxSenders);
    }
    EXPECT_EQ(fragments.Count(), 10 + 2 * (TSenderFragments::MaxSenders - 1));
    EXPECT_EQ(fragments.Evicted(), strays - 2 * (TSenderFragments::MaxSenders - 1));
    EXPECT_EQ(fragments.Discarded(), fragments.Evicted());
    ASSERT_NE(fragments.Find(host), nullptr);
    EXPECT_EQ(fragments.Find(host)->Count(), 10);
    EXPECT_EQ(fragments.Find(TIpAddress::Parse("10.1.0.0").value()), nullptr);
    // Stores emptied by their messages make room first, and nothing is counted for them.
    TSenderFragments assembled;
    for (int i = 0; i < 3 * TSenderFragments::MaxSenders; ++i) {
        const TIpAddress sender = TIpAddress::Parse("10.2.0." + std::to_string(i)).value();
        assembled.Add("00m", std::chrono::milliseconds(i), sender);
        assembled.Of(sender).Clear();
    }
    EXPECT_EQ(assembled.Evicted(), 0u);
    EXPECT_EQ(assembled.Count(), 0);
}

TEST(FragmentStore, JoinsInAscendingNumberAndClears) {
    TFragmentStore store;
    for (const char* text : {"99C", "05B", "00A", "42,"})
        store.Add(text);
    EXPECT_EQ(store.Join(), "AB,C");
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.Join(), "");
    EXPECT_EQ(store.Fragment(0), nullptr);
}

TEST(ClassifyDatagram, SortsByShape) {
    const std::vector<std::pair<std::string, TDatagramKind>> rows = {
        {"MINIMIZE", TDatagramKind::HideCommand}, {"00", TDatagramKind::EndMarker},
        {"99", TDatagramKind::EndMarker},         {"00A", TDatagramKind::Fragment},
        {"00,", TDatagramKind::Fragment},         {"minimize", TDatagramKind::Ignored},
        {"MINIMIZE ", TDatagramKind::Ignored},    {"7", TDatagramKind::Ignored},
        {"1A2", TDatagramKind::Ignored},          {"", TDatagramKind::Ignored},
        {"A0", TDatagramKind::Ignored},           {"\xD9\xB0\xD9\xB1", TDatagramKind::Ignored},
    };
    for (const auto& [text, kind] : rows)
        EXPECT_EQ(ClassifyDatagram(text), kind) << text;
    EXPECT_EQ(DatagramText(std::string_view("00abc\0def", 9)), "00abc");
}

}  // namespace
}  // namespace quorvel
