#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/Assembly.h"
#include "feed/Fragments.h"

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
