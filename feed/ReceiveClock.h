#pragma once

#include <chrono>
#include <optional>

#include "feed/Fragments.h"

namespace quorvel {

// The two clocks that a receive time is read against: the wall clock, which the socket stamps each datagram with
// and which steps when it is set, and the monotonic clock, which never steps.
class IFeedClocks {
  public:
    virtual ~IFeedClocks() = default;
    // The wall clock's time since 1970.
    virtual std::chrono::nanoseconds Wall() const = 0;
    // The monotonic clock's time since an arbitrary start.
    virtual TReceiveTime Monotonic() const = 0;
};

// The system's clocks: CLOCK_REALTIME and CLOCK_MONOTONIC.
class TSystemClocks : public IFeedClocks {
  public:
    std::chrono::nanoseconds Wall() const override;
    TReceiveTime Monotonic() const override;
};

// Turns the socket's receive stamps into monotonic time as each datagram is read, so that the gaps between
// fragments are measured on a clock that never steps. A stamp's age on the wall clock, read together with the
// monotonic clock, is taken from the monotonic time of the read. Where the wall clock stepped between the receipt
// and the read the age is wrong by the step, so the result is held between the last datagram's time (datagrams are
// read in the order received) and the read (none was received later): a step then costs a gap, never makes one.
// A datagram without a stamp gets the time of its read. Used by one thread.
class TReceiveClock {
  public:
    explicit TReceiveClock(const IFeedClocks& clocks) : FClocks(clocks) {}

    // The monotonic receive time of the datagram read now, from its wall-clock stamp where the socket gave one.
    TReceiveTime Received(std::optional<std::chrono::nanoseconds> wallStamp);

  private:
    const IFeedClocks& FClocks;
    std::optional<TReceiveTime> FLast;
};

}  // namespace quorvel
