// The gap between fragments measured on a clock that never steps: the wall clock is stepped under the fragment
// store, between datagrams and between a datagram's receipt and its read, with the clocks injected.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feed/Fragments.h"
#include "feed/ReceiveClock.h"

namespace quorvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Clocks of the test's own: time goes on when the test says, and the wall clock steps when it says.
class TSteppingClocks : public IFeedClocks {
  public:
    nanoseconds Wall() const override { return FMonotonic + FWallOffset; }
    TReceiveTime Monotonic() const override { return FMonotonic; }

    nanoseconds FMonotonic = milliseconds(10'000);
    // A kiosk that booted without a clock: 1970 until its first time sync.
    nanoseconds FWallOffset = milliseconds(0);
};

struct TEvent {
    enum { Receive, Read, Step, Wait } Kind;
    int Ms = 0;                  // how far the wall clock steps, or how long to wait
    const char* Text = nullptr;  // the datagram received
};

TEvent Receive(const char* text) {
    return {TEvent::Receive, 0, text};
}
TEvent Read() {
    return {TEvent::Read};
}
TEvent Step(int ms) {
    return {TEvent::Step, ms};
}
TEvent Wait(int ms) {
    return {TEvent::Wait, ms};
}

// Runs the events: a received datagram gets its stamp from the wall clock as the socket would give it, and is
// read, its stamp turned into monotonic time, and stored at the next Read. Stamps are not given when `stamped` is
// false, as by a socket that refuses them.
std::string StoreThrough(const std::vector<TEvent>& events, std::uint64_t& discarded, bool stamped = true) {
    TSteppingClocks clocks;
    TReceiveClock clock(clocks);
    TFragmentStore store;
    struct TWaiting {
        const char* Text;
        nanoseconds Stamp;
    };
    std::vector<TWaiting> waiting;
    for (const TEvent& event : events) {
        switch (event.Kind) {
            case TEvent::Receive:
                waiting.push_back({event.Text, clocks.Wall()});
                break;
            case TEvent::Read:
                for (const TWaiting& datagram : waiting) {
                    store.Add(datagram.Text, clock.Received(stamped ? std::optional(datagram.Stamp) : std::nullopt));
                    clocks.FMonotonic += milliseconds(1);
                }
                waiting.clear();
                break;
            case TEvent::Step:
                clocks.FWallOffset += milliseconds(event.Ms);
                break;
            case TEvent::Wait:
                clocks.FMonotonic += milliseconds(event.Ms);
                break;
        }
    }
    discarded = store.Discarded();
    return store.Join();
}

TEST(ReceiveClock, TheGapRuleHoldsThroughAWallClockStep) {
    constexpr int kHours = 3 * 3600 * 1000;
    struct Row {
        const char* what;
        std::vector<TEvent> events;
        std::string joined;
        std::uint64_t discarded;
    };
    const std::vector<Row> rows = {
        {"no step", {Receive("00A"), Read(), Wait(300), Receive("01B"), Read()}, "AB", 0},
        {"a step forward in the middle of a message",
         {Receive("00A"), Read(), Wait(100), Step(kHours), Wait(200), Receive("01B"), Read()},
         "AB",
         0},
        {"a step of a second forward", {Receive("00A"), Read(), Step(1500), Wait(10), Receive("01B"), Read()}, "AB", 0},
        {"a step back in the middle of a message",
         {Receive("00A"), Read(), Step(-kHours), Wait(300), Receive("01B"), Read()},
         "AB",
         0},
        {"a step back between a leftover and the next message",
         {Receive("57left"), Read(), Wait(5000), Step(-kHours), Receive("00A"), Read()},
         "A",
         1},
        {"a step forward between a datagram's receipt and its read",
         {Receive("00A"), Read(), Wait(300), Receive("01B"), Step(kHours), Wait(5), Read()},
         "AB",
         0},
        {"a step back between a datagram's receipt and its read",
         {Receive("00A"), Read(), Wait(300), Receive("01B"), Step(-kHours), Wait(5), Read()},
         "AB",
         0},
        {"a pause of datagrams read late keeps its length",
         {Receive("57left"), Wait(1500), Receive("00A"), Wait(3000), Read()},
         "A",
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::uint64_t discarded = 0;
        EXPECT_EQ(StoreThrough(row.events, discarded), row.joined);
        EXPECT_EQ(discarded, row.discarded);
    }
}

// Without stamps the read time stands in, which no step of the wall clock moves.
TEST(ReceiveClock, WithoutStampsTheReadTimeCounts) {
    std::uint64_t discarded = 0;
    EXPECT_EQ(
        StoreThrough({Receive("00A"), Read(), Step(-3600 * 1000), Wait(300), Receive("01B"), Read()}, discarded, false),
        "AB");
    EXPECT_EQ(StoreThrough({Receive("57left"), Read(), Step(3600 * 1000), Wait(1000), Receive("00A"), Read()},
                           discarded, false),
              "A");
    EXPECT_EQ(discarded, 1u);
    TSteppingClocks clocks;
    TReceiveClock clock(clocks);
    EXPECT_EQ(clock.Received(std::nullopt), clocks.FMonotonic);
}

// The system's clocks: the monotonic one is read as CLOCK_MONOTONIC, and a fresh stamp becomes nearly now.
TEST(ReceiveClock, TheSystemsClocksGiveAFreshStampTheTimeOfItsRead) {
    const TSystemClocks clocks;
    TReceiveClock clock(clocks);
    const TReceiveTime before = clocks.Monotonic();
    const TReceiveTime received = clock.Received(clocks.Wall() - milliseconds(20));
    const TReceiveTime after = clocks.Monotonic();
    EXPECT_GE(received, before - milliseconds(25));
    EXPECT_LE(received, after - milliseconds(15));
}

}  // namespace
}  // namespace quorvel
