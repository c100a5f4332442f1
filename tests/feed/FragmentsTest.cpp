#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/Assembly.h"
#include "feed/Fragments.h"

namespace quorvel {
namespace {

TEST(FragmentStore, KeepsPerNumberTheFragmentFirstInCaseInsensitiveOrder) {
    struct Row {
        std::vector<std::string> arrivals;
        std::string kept;
    };
    const std::vector<Row> rows = {
        {{"00abd", "00ABC"}, "00ABC"},          // later but first in order: replaces
        {{"00ABC", "00abd"}, "00ABC"},          // later and after in order: dropped
        {{"00abc", "00ABC"}, "00abc"},          // differ in letter case only: the earlier stays
        {{"00ABC", "00abc"}, "00ABC"},          //
        {{"00b", "00a", "00c", "00A"}, "00a"},  //
        {{"00Zebra", "00apple"}, "00apple"},    // letter case does not put Z before a
        {{"00x", "00x"}, "00x"},                //
    };
    for (const Row& row : rows) {
        TFragmentStore store;
        for (const std::string& text : row.arrivals)
            store.Add(text);
        ASSERT_NE(store.Fragment(0), nullptr);
        EXPECT_EQ(*store.Fragment(0), row.kept) << ::testing::PrintToString(row.arrivals);
        EXPECT_EQ(store.Count(), 1);
    }
}

// Whatever arrives, the store holds at most one fragment per number, and the one it holds is the one
// a sort of everything received would have used: the first in case-insensitive order, ties to the earlier.
TEST(FragmentStore, StaysBoundedAndAgreesWithSortingEverything) {
    std::mt19937 random(21570);
    const std::string letters = "aAbBcC,\" ";
    std::vector<std::string> received;
    TFragmentStore store;
    for (int i = 0; i < 20000; ++i) {
        std::string text = std::to_string(random() % 100);
        if (text.size() == 1)
            text.insert(0, "0");
        for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
            text += letters[random() % letters.size()];
        received.push_back(text);
        store.Add(text);
        ASSERT_LE(store.Count(), TFragmentStore::MaxFragments);
    }
    // The unbounded way: sort everything stably (so ties keep arrival order), take the first of each number.
    const TFragmentCollator collator;
    std::stable_sort(received.begin(), received.end(),
                     [&](const std::string& a, const std::string& b) { return collator.Compare(a, b) < 0; });
    std::map<std::string, std::string> expected;  // number -> kept text
    for (const std::string& text : received)
        expected.emplace(text.substr(0, 2), text);
    EXPECT_EQ(store.Count(), static_cast<int>(expected.size()));
    std::string joined;
    for (const auto& [number, text] : expected) {
        ASSERT_NE(store.Fragment(std::stoi(number)), nullptr);
        EXPECT_EQ(*store.Fragment(std::stoi(number)), text);
        joined += text.substr(2);
    }
    EXPECT_EQ(store.Join(), joined);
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
