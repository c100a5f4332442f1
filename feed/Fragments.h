#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// When a datagram was received: the system clock's time since 1970, as the socket stamps it.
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
class TFragmentStore {
  public:
    static constexpr int MaxFragments = 100;

    // Takes a fragment text, two ASCII digits and then its payload, received at the given time.
    void Add(std::string_view text, TReceiveTime received = {});
    // The payloads of the kept fragments in ascending fragment number, joined with nothing between them.
    // The text is the store's own, valid until the next Join; its storage serves every message.
    const std::string& Join();
    // Forgets every fragment, as assembled: they do not count as discarded.
    void Clear() noexcept;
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

    std::array<TSlot, MaxFragments> FSlots;
    int FCount = 0;
    // When the last fragment arrived.
    TReceiveTime FLastArrival{};
    std::uint64_t FDiscarded = 0;
    std::uint64_t FDuplicates = 0;
    std::string FJoined;
};

}  // namespace quorvel
