#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "feed/SenderFilter.h"

namespace quorvel {

// When a datagram was received, on the monotonic clock, which never steps (see TReceiveClock).
using TReceiveTime = std::chrono::nanoseconds;

// A gap between two fragments at least this long ends the message that was being collected. A host sends a
// message's fragments together, in one burst that takes milliseconds even when paced; a second is far
// longer than any gap within a message, and far shorter than the time between two reports.
inline constexpr std::chrono::milliseconds FeedPause{1000};

// The fragments collected since the last end marker, at most one per number.
//
// Three rules keep a leftover (the fragments of a message whose end marker was lost, a datagram that was
// never ours) out of the next message:
// - What was held before a pause goes when the next fragment arrives: a message's fragments come together.
// - A fragment whose number is held with the same text is a duplicate the network made: it is dropped.
// - A fragment whose number is held with another text begins a new message: it replaces the held one, and
//   the held fragments with higher numbers go with it. A host sends a message's numbers once each, in
//   ascending order, so what lies above is left over from a message that never ended.
// A host that sends each number once per message sees no difference, also when datagrams arrive out of
// order or with gaps in the numbering.
//
// Where a pause dropped fragments numbered below the one that came after it, those were the beginning of the
// message now collected: the store says so (Incomplete) until a new message begins or the message is assembled.
class TFragmentStore {
  public:
    static constexpr int MaxFragments = 100;

    // Takes a fragment text, two ASCII digits and then its payload, received at the given time.
    void Add(std::string_view text, TReceiveTime received = {});
    // The payloads of the kept fragments in ascending fragment number, joined with nothing between them.
    // The text is the store's own, valid until the next Join; its storage serves every message.
    const std::string& Join();
    // An end marker arrived at the given time: what was held from before a pause is dropped, and the message then
    // lacks its beginning.
    void End(TReceiveTime received);
    // Forgets every fragment, as assembled: they do not count as discarded. The next message begins whole.
    void Clear() noexcept;
    // Whether the message held lacks fragments that a pause dropped from its beginning.
    bool Incomplete() const { return FIncomplete; }
    // When the last fragment or end marker arrived.
    TReceiveTime LastArrival() const { return FLastArrival; }
    // Number of fragment numbers held.
    int Count() const { return FCount; }
    // The bytes of the held payloads, as Join would give them.
    std::size_t PayloadBytes() const;
    // The kept text of a fragment number, or nullptr.
    const std::string* Fragment(int number) const;

    // Held fragments dropped without being assembled, since the store was made: after a pause, or replaced
    // by a new message.
    std::uint64_t Discarded() const { return FDiscarded; }
    // Duplicates dropped since the store was made.
    std::uint64_t Duplicates() const { return FDuplicates; }

  private:
    struct TSlot {
        bool FHeld = false;
        std::string FText;
    };
    // Forgets the fragments from the number up, returning how many; their storage is kept for the next message.
    int DropFrom(int number) noexcept;
    // Drops what is held when the gap since the last arrival is a pause, returning the lowest number dropped, or
    // MaxFragments when nothing was. A clock set back makes the gap negative, which is no pause.
    int DropAfterPause(TReceiveTime received);

    std::array<TSlot, MaxFragments> FSlots;
    int FCount = 0;
    TReceiveTime FLastArrival{};
    bool FIncomplete = false;
    std::uint64_t FDiscarded = 0;
    std::uint64_t FDuplicates = 0;
    std::string FJoined;
};

// The fragments held per sender: a host sends each message from one address, so a message is joined only from
// the fragments of the sender of its end marker, and a stray datagram from elsewhere never joins it. Senders are
// told apart by address, not port, as a host may send each message from a fresh socket. At most MaxSenders are
// held; a new one takes the place of the one heard from longest ago, whose fragments are dropped and counted.
// Join, End, Clear and Incomplete work on the store of the sender chosen last (Of, Add).
class TSenderFragments {
  public:
    // Enough for a host, a stand-by host and strays, and at most some 200 KB each.
    static constexpr int MaxSenders = 8;

    // Takes a fragment text from the sender, received at the given time.
    void Add(std::string_view text, TReceiveTime received = {}, const TIpAddress& sender = {});
    // The store of the sender, made when it has none (in place of the one heard from longest ago when MaxSenders
    // are held); it becomes the chosen one.
    TFragmentStore& Of(const TIpAddress& sender);
    // The store of the sender, which becomes the chosen one; null when the sender has none.
    TFragmentStore* Find(const TIpAddress& sender);
    // The chosen sender's store; the unknown address's (::) when none was chosen yet.
    TFragmentStore& Chosen() { return FChosen != nullptr ? FChosen->Store : Of(TIpAddress{}); }
    // The chosen sender's payloads, joined as TFragmentStore::Join does; empty when none is chosen.
    const std::string& Join();
    // The chosen sender's message was assembled: forgets its fragments.
    void Clear() noexcept;
    // Number of fragment numbers held, of all senders.
    int Count() const;
    // Senders whose fragments are held.
    int Senders() const;

    // Totals over every sender since this was made: held fragments discarded (after a pause, replaced, or for a
    // newer sender), duplicates dropped, and of the discarded those that gave way to a newer sender.
    std::uint64_t Discarded() const;
    std::uint64_t Duplicates() const;
    std::uint64_t Evicted() const { return FEvicted; }

  private:
    struct TSender {
        TIpAddress Address;
        TFragmentStore Store;
    };
    // Held by pointer: a store is large, and the chosen one's address must stay put.
    std::vector<std::unique_ptr<TSender>> FSenders;
    TSender* FChosen = nullptr;
    std::uint64_t FEvicted = 0;
};

}  // namespace quorvel
