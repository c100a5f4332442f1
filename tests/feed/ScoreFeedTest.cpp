#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/feed/FeedTestSupport.h"

namespace quorvel::testing {
namespace {

using Datagrams = std::vector<std::string>;
using Events = std::vector<std::string>;

struct AssemblyCase {
    const char* name;
    Datagrams datagrams;
    Events delivered;
    int fragmentsLeft;
};

const std::string kLongPayload = std::string(1997, 'a') + std::string(501, 'b');

class AssemblyOverLoopback : public LoopbackFeed, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(AssemblyOverLoopback, DeliversTheJoinedMessage) {
    const AssemblyCase& row = GetParam();
    EXPECT_EQ(Deliver(row.datagrams), row.delivered);
    EXPECT_EQ(FFeed.FFragments.Count(), row.fragmentsLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblyOverLoopback,
    ::testing::Values(
        AssemblyCase{"ArrivalOrderDoesNotMatter", {"01B", "00A", "07"}, {"text:AB"}, 0},
        AssemblyCase{"GapsInTheNumbering", {"00A", "05B", "99"}, {"text:AB"}, 0},
        AssemblyCase{"NewerOfOneNumberWins", {"00abd", "00ABC", "00"}, {"text:ABC"}, 0},
        AssemblyCase{"NewestOfOneNumberWinsWhateverItsLetters", {"00ABC", "00abd", "00b", "00"}, {"text:b"}, 0},
        AssemblyCase{
            "StrayFragmentGivesWayToTheNextReport", {"00!", "00DISPLAYREPORTS,EOS", "01EOS", "02"}, {"report:0"}, 0},
        AssemblyCase{"DuplicateCountsOnce", {"00A", "01B", "00A", "01B", "01"}, {"text:AB"}, 0},
        AssemblyCase{"TokenCutBetweenFragments", {"00DISP", "01LAYREPORTS,EOS", "02EOS", "03"}, {"report:0"}, 0},
        AssemblyCase{"LowerCaseKeywordIsText", {"00displayreports,EOSEOS", "00"}, {"text:displayreports,EOSEOS"}, 0},
        AssemblyCase{"PlainText", {"00Hello", "00"}, {"text:Hello"}, 0},
        AssemblyCase{"EmptyEndMarker", {"42"}, {"text:"}, 0},
        AssemblyCase{"OddShapesAreIgnored", {"minimize", "MINIMIZE ", "7", "1A2", "", "A", "00x"}, {}, 1},
        AssemblyCase{"MinimizeBetweenFragments", {"00A", "MINIMIZE", "01B"}, {"hide"}, 2},
        AssemblyCase{"MinimizeBetweenFragmentsThenEnd", {"00A", "MINIMIZE", "01B", "02"}, {"hide", "text:AB"}, 0},
        AssemblyCase{"TextEndsAtNul", {std::string("00abc\0def", 9), "01"}, {"text:abc"}, 0},
        AssemblyCase{"NulRightAfterDigitsMakesAnEndMarker", {"00A", std::string("01\0B", 4)}, {"text:A"}, 0},
        AssemblyCase{"ThreeCharacterFragment", {"00,", "00"}, {"text:,"}, 0},
        AssemblyCase{
            "LongDatagramIsCutTo1999Bytes", {"00" + kLongPayload, "01"}, {"text:" + std::string(1997, 'a')}, 0},
        AssemblyCase{"LostEndMarkerLeavesNothingInTheNextMessage", {"00A", "01B", "00C", "02D", "03"}, {"text:CD"}, 0},
        AssemblyCase{"LostEndMarkerJoinsFragmentsTheNextMessageLacks", {"00A", "01B", "01C", "02"}, {"text:AC"}, 0},
        AssemblyCase{"ParseErrorReportedAfterCleanUp",
                     {"00DISPLAYREPORTS", "01"},
                     {"error:List index out of bounds (1) fragments=0"},
                     0},
        AssemblyCase{"ReceptionGoesOnAfterAnError",
                     {"00DISPLAYREPORTS,red", "01", "00Next", "01"},
                     {"error:'red' is not a valid integer value fragments=0", "text:Next"},
                     0}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return info.param.name; });

TEST_F(LoopbackFeed, ReportMessageRebuildsTheOwnersPanels) {
    const std::string message =
        "DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,\"Team scores\",\"Team,Score\",\"left,right\","
        "Red,clNone,1,120,clNone,1,EOREOR,Blue,clYellow,-1,95,clNone,1,EOREOR,EOTEOT,EOSEOS";
    EXPECT_EQ(Deliver({"01" + message.substr(40), "00" + message.substr(0, 40), "55"}), Events{"report:1"});
    ASSERT_EQ(FOwner.FPanels.Count(), 1);
    const TZoomReport* table = FOwner.FPanels.Items(0)->Items(0);
    EXPECT_EQ(table->FTitle, "Team scores");
    EXPECT_EQ(table->FRows.Count(), 2);
    EXPECT_EQ(table->FMaxValue, 120.0);
}

TEST_F(LoopbackFeed, FailingRefreshIsReportedAfterCleanUp) {
    FOwner.FFailRefresh = true;
    EXPECT_EQ(Deliver({"00DISPLAYREPORTS EOSEOS", "00"}), (Events{"report:0", "error:Refresh failed fragments=0"}));
}

TEST_F(LoopbackFeed, SecondFeedOnThePortReportsAddressInUse) {
    TRecordingOwner other;
    TScoreFeed second(other, other.FPanels, FFeed.LocalPort());
    second.Open();
    EXPECT_EQ(other.FMessages, std::vector<std::string>{"Socket error 10048 occurred."});
    // The first feed still receives.
    EXPECT_EQ(Deliver({"00Still here", "00"}), Events{"text:Still here"});
    EXPECT_EQ(other.FEvents, Events{});
}

TEST(WinSockErrorCode, MapsTheSystemsErrors) {
    const std::vector<std::pair<int, int>> rows = {
        {EADDRINUSE, 10048}, {EACCES, 10013},       {EADDRNOTAVAIL, 10049}, {EBADF, 10038},
        {EINVAL, 10022},     {EAFNOSUPPORT, 10047}, {ENOBUFS, 10055},       {EMFILE, 10024},
    };
    for (const auto& [error, code] : rows)
        EXPECT_EQ(WinSockErrorCode(error), code) << "errno " << error;
}

TEST_F(LoopbackFeed, SuspendedFeedLeavesDatagramsWaitingInOrder) {
    FFeed.Suspend();
    Send({"01B", "00A", "MINIMIZE", "02"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return FFeed.Waiting(); }, 2000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(FOwner.FEvents, Events{});
    EXPECT_EQ(FFeed.FFragments.Count(), 0);

    FFeed.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FOwner.FEvents.size() == 2; }, 5000));
    EXPECT_EQ(FOwner.FEvents, (Events{"hide", "text:AB"}));
}

TEST_F(LoopbackFeed, ClosedFeedFreesItsPort) {
    const std::uint16_t port = FFeed.LocalPort();
    FFeed.Close();
    EXPECT_EQ(FFeed.FSocket, -1);
    TRecordingOwner other;
    TScoreFeed again(other, other.FPanels, port);
    again.Open();
    EXPECT_EQ(other.FMessages, std::vector<std::string>{});
    EXPECT_EQ(again.LocalPort(), port);
}

}  // namespace
}  // namespace quorvel::testing
