/*
 * Sends datagrams over loopback to a live feed and compares what its owner recorded, as event
 * strings, with what the messages should give. A fragment is two digits and a text; two digits
 * alone end the message, whose fragments are joined in the order of their numbers, while
 * "MINIMIZE" acts at once. Deliver sends a batch plus a marker of its own and returns the events
 * of that batch. Tests that hold the feed back use Send between Suspend and Resume instead, then
 * run the event loop until the events are there. Counters and the fragment store are read
 * afterwards to show what was dropped or is still held.
 */
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/feed/FeedTestSupport.h"

namespace quorvel::testing {
namespace {

using Datagrams = std::vector<std::string>;
using Events = std::vector<std::string>;

// The datagrams are sent in the order given, and the events must match in order too. The name
// becomes part of the gtest name, so it must be unique and made of letters, digits or underscores.
struct AssemblyCase {
    const char* name;
    Datagrams datagrams;
    Events delivered;
    int fragmentsLeft;
};

// With its two digits this makes a datagram of 2500 bytes. A cut to 1999 keeps the digits and 1997
// letters, so exactly the run of 'a' survives and a single 'b' in the result would show a wrong
// limit.
const std::string kLongPayload = std::string(1997, 'a') + std::string(501, 'b');

// Each row runs on a fixture object of its own, so fragments left over by one case cannot reach
// the next.
class AssemblyOverLoopback : public LoopbackFeed, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(AssemblyOverLoopback, DeliversTheJoinedMessage) {
    const AssemblyCase& row = GetParam();
    EXPECT_EQ(Deliver(row.datagrams), row.delivered);
    EXPECT_EQ(FFeed.Fragments().Count(), row.fragmentsLeft);
}

// An exact repeat of a held fragment is ignored, but a new text under a held number starts that
// part afresh. In 00A 01B 00C 02D 03, C replaces A and B goes with it, giving "CD"; in 00A 01B 01C
// 02, A comes before the reused number and stays, giving "AC". Where an error is expected,
// "fragments=0" shows that the store was already empty when the owner was told.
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
        AssemblyCase{"DuplicateRightAway", {"00A", "00A", "01B", "02C", "03"}, {"text:ABC"}, 0},
        AssemblyCase{"DuplicateAfterTheNextFragment", {"00A", "01B", "00A", "02C", "03"}, {"text:ABC"}, 0},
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
    // Two rows, each closed by EOREOR, in one table. The cut at 40 characters below falls inside
    // "clSilver", after "cl", so the report can only be read once the parts are joined.
    const std::string message =
        "DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,\"Team scores\",\"Team,Score\",\"left,right\","
        "Red,clNone,1,120,clNone,1,EOREOR,Blue,clYellow,-1,95,clNone,1,EOREOR,EOTEOT,EOSEOS";
    // The second part is sent first, so the numbers and not the arrival order must put the text
    // together.
    EXPECT_EQ(Deliver({"01" + message.substr(40), "00" + message.substr(0, 40), "55"}), Events{"report:1"});
    // Fatal on purpose: the lines below reach into the first panel.
    ASSERT_EQ(FOwner.FPanels.Count(), 1);
    const TZoomReport* table = FOwner.FPanels.Items(0)->Items(0);
    EXPECT_EQ(table->FTitle, "Team scores");
    EXPECT_EQ(table->FRows.Count(), 2);
    EXPECT_EQ(table->FMaxValue, 120.0);
}

const std::string kOnePanelReport =
    "DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,Scores,\"Team,Score\",\"left,right\","
    "Red,clNone,-1,120,clNone,-1,EOREOR,EOTEOT,EOSEOS";

// Waits out a pause in the feed, as the socket's receive times tell it.
void Pause() {
    // The extra 200 ms keeps the gap clearly over the limit. The sleep does not run the event
    // loop, so the feed handles nothing meanwhile.
    std::this_thread::sleep_for(FeedPause + std::chrono::milliseconds(200));
}

// A stray fragment (the datagram 57hello) before a pause does not reach the next report.
TEST_F(LoopbackFeed, StrayFragmentBeforeAPauseIsDropped) {
    EXPECT_EQ(Deliver({"57hello"}), Events{});
    Pause();
    EXPECT_EQ(Deliver({"00" + kOnePanelReport, "01"}), Events{"report:1"});
    // The one discarded fragment is the stray; had it been kept, its number 57 would have put
    // "hello" behind the report's text.
    EXPECT_EQ(FFeed.Counters().FragmentsDiscarded, 1u);
}

// The pause is measured between the datagrams' arrivals, not their handling: while the preferences dialog
// holds the feed back, what queues up keeps its true spacing.
TEST_F(LoopbackFeed, HeldBackDatagramsKeepTheirTrueSpacing) {
    // A stray, a pause, and a report, all handled back to back once the feed reads again.
    FFeed.Suspend();
    Send({"57hello"});
    Pause();
    Send({"00" + kOnePanelReport, "01"});
    FFeed.Resume();
    // Everything is read within moments of Resume, so only the arrival times can still show the
    // pause that drops the stray.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FOwner.FEvents.empty(); }, 5000));
    EXPECT_EQ(FOwner.FEvents, Events{"report:1"});

    // A message whose first fragment was handled before the feed was held back, the rest after a while.
    EXPECT_EQ(Deliver({"00A"}), Events{});
    FFeed.Suspend();
    Send({"01B", "02"});
    Pause();
    FFeed.Resume();
    // Three events: the report from above, the "hide" of the marker Deliver sent after 00A, and
    // the joined text. By handling time, 01B would come a pause after 00A, and A would be lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FOwner.FEvents.size() == 3; }, 5000));
    EXPECT_EQ(FOwner.FEvents.back(), "text:AB");
}

// The counters and the last message, as a status page reads them.
TEST_F(LoopbackFeed, CountsWhatItReceives) {
    const auto before = std::chrono::system_clock::now();
    // The second 00A is the one duplicate, and 00Y replaces 00X, which is the one discarded
    // fragment. "no fragment" delivers nothing but still counts as a datagram. The marker is a
    // hide command as well, hence two of those below but one "hide" here.
    EXPECT_EQ(Deliver({"00A", "01B", "00A", "02C", "03", "MINIMIZE", "00" + kOnePanelReport, "01", "00X", "00Y",
                       "no fragment", "07"}),
              (Events{"text:ABC", "hide", "report:1", "text:Y"}));
    const auto after = std::chrono::system_clock::now();
    const TFeedCounters& counters = FFeed.Counters();
    EXPECT_EQ(counters.Datagrams, 13u);  // with the marker that Deliver adds
    EXPECT_EQ(counters.Messages, 3u);
    EXPECT_EQ(counters.Reports, 1u);
    EXPECT_EQ(counters.TextMessages, 2u);
    EXPECT_EQ(counters.HideCommands, 2u);
    EXPECT_EQ(counters.DuplicatesDropped, 1u);
    EXPECT_EQ(counters.FragmentsDiscarded, 1u);
    EXPECT_EQ(counters.SendersRefused, 0u);
    EXPECT_EQ(counters.DroppedQueueFull, 0u);
    EXPECT_EQ(counters.DatagramsCut, 0u);
    EXPECT_EQ(counters.IncompleteMessages, 0u);
    const TLastMessage& last = FFeed.LastMessage();
    EXPECT_EQ(last.Sender, "127.0.0.1");
    EXPECT_EQ(last.Bytes, 1u);
    EXPECT_EQ(last.Fragments, 1);
    // Both bounds are cut to whole milliseconds, as the feed's time is, so a message received
    // within the same millisecond still passes.
    const auto ms = [](auto time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    };
    EXPECT_GE(last.ReceivedUnixMs, ms(before));
    EXPECT_LE(last.ReceivedUnixMs, ms(after));
}

// A datagram longer than is read is cut, as always, and counted; one of exactly the length read is not.
TEST_F(LoopbackFeed, CountsDatagramsCut) {
    // Two digits and 1997 letters are 1999 bytes, the longest datagram that is read whole.
    EXPECT_EQ(Deliver({"00" + std::string(1997, 'b'), "01"}), Events{"text:" + std::string(1997, 'b')});
    EXPECT_EQ(FFeed.Counters().DatagramsCut, 0u);
    EXPECT_EQ(Deliver({"00" + kLongPayload, "01"}), Events{"text:" + std::string(1997, 'a')});
    EXPECT_EQ(FFeed.Counters().DatagramsCut, 1u);
}

// A report whose fragments come 1.1 s apart loses its beginning to the pause rule: what is left is neither shown
// as text nor parsed, but counted and told to the owner; the next report is shown.
TEST_F(LoopbackFeed, AMessageWhosePauseDroppedItsBeginningIsNotShown) {
    // The division rounds down; the last part runs to the end of the string and so takes up the
    // remainder.
    const std::size_t third = kOnePanelReport.size() / 3;
    for (const std::string& part :
         {"00" + kOnePanelReport.substr(0, third), "01" + kOnePanelReport.substr(third, third),
          "02" + kOnePanelReport.substr(2 * third)}) {
        EXPECT_EQ(Deliver({part}), Events{});
        // This also runs after the last part, so the end marker comes late too and all three
        // fragments are discarded, each by the datagram that follows it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    EXPECT_EQ(Deliver({"03"}), Events{"notice:A message from 127.0.0.1 was not shown: a pause of a second or more "
                                      "between its fragments dropped its beginning."});
    EXPECT_EQ(FFeed.Counters().IncompleteMessages, 1u);
    EXPECT_EQ(FFeed.Counters().TextMessages, 0u);
    EXPECT_EQ(FFeed.Counters().FragmentsDiscarded, 3u);
    EXPECT_EQ(Deliver({"00" + kOnePanelReport, "01"}), Events{"report:1"});
}

// Datagrams that the system drops while the feed is held back and both its queue and the socket's buffer
// are full are counted once a later datagram arrives.
TEST_F(LoopbackFeed, CountsDatagramsDroppedForWantOfRoom) {
    FFeed.Suspend();
    constexpr int kSent = 10000;
    Send(Datagrams(kSent, "MINIMIZE"));
    FFeed.Resume();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !FFeed.Waiting(); }));
    // Taken as a copy before the next Deliver, whose marker would otherwise be counted and make
    // the sum one too high.
    const std::uint64_t handled = FFeed.Counters().Datagrams;
    // Without any loss the sum below would hold trivially and prove nothing.
    EXPECT_LT(handled, static_cast<std::uint64_t>(kSent));
    // An empty batch still sends the marker, and that is the later datagram with which the losses
    // become known.
    EXPECT_EQ(Deliver({}), Events{});
    EXPECT_EQ(FFeed.Counters().DroppedQueueFull + handled, static_cast<std::uint64_t>(kSent));
}

// The report is recorded first and the failure after it, with the store already empty.
TEST_F(LoopbackFeed, FailingRefreshIsReportedAfterCleanUp) {
    FOwner.FFailRefresh = true;
    EXPECT_EQ(Deliver({"00DISPLAYREPORTS EOSEOS", "00"}), (Events{"report:0", "error:Refresh failed fragments=0"}));
}

TEST_F(LoopbackFeed, SecondFeedOnThePortReportsAddressInUse) {
    TRecordingOwner other;
    TScoreFeed second(other, other.FPanels, FFeed.LocalPort());
    second.Open();
    // Open does not throw; it tells the owner, with the WinSock number for EADDRINUSE.
    EXPECT_EQ(other.FMessages, std::vector<std::string>{"Socket error 10048 occurred."});
    // The first feed still receives.
    EXPECT_EQ(Deliver({"00Still here", "00"}), Events{"text:Still here"});
    EXPECT_EQ(other.FEvents, Events{});
}

// The errors are given by name because errno numbers differ between systems, while the WinSock
// codes are fixed.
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
    // Gives a feed that wrongly went on reading several chances to show it.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(FOwner.FEvents, Events{});
    EXPECT_EQ(FFeed.Fragments().Count(), 0);

    FFeed.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FOwner.FEvents.size() == 2; }, 5000));
    // "hide" comes first although two fragments arrived before it: they deliver nothing until the
    // end marker 02, which was sent last.
    EXPECT_EQ(FOwner.FEvents, (Events{"hide", "text:AB"}));
}

TEST_F(LoopbackFeed, ClosedFeedFreesItsPort) {
    // Read while the feed is open, so that the second feed can ask for this very number instead of
    // any free port.
    const std::uint16_t port = FFeed.LocalPort();
    FFeed.Close();
    EXPECT_EQ(FFeed.Socket(), -1);
    TRecordingOwner other;
    TScoreFeed again(other, other.FPanels, port);
    again.Open();
    EXPECT_EQ(other.FMessages, std::vector<std::string>{});
    EXPECT_EQ(again.LocalPort(), port);
}

}  // namespace
}  // namespace quorvel::testing
