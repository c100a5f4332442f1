#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvel {

// The fragments collected since the last end marker, at most one per number.
//
// A fragment whose number is already held replaces the held one, and the held fragments with higher
// numbers go with it: a host sends a message's numbers once each, in ascending order, so a number that
// comes again begins a new message, and what lies above it is left over from one whose end marker never
// came (a host that stopped mid-send, a stray datagram). Such a leftover therefore cannot take the place
// of, or be joined after, the fragments of the next message. A host that sends each number once per
// message sees no difference, also when datagrams arrive out of order.
class TFragmentStore {
  public:
    static constexpr int MaxFragments = 100;

    // Takes a fragment text: two ASCII digits, then its payload.
    void Add(std::string_view text);
    // The payloads of the kept fragments in ascending fragment number, joined with nothing between them.
    // The text is the store's own, valid until the next Join; its storage serves every message.
    const std::string& Join();
    // Forgets every fragment.
    void Clear() noexcept;
    // Number of fragment numbers held.
    int Count() const { return FCount; }
    // The kept text of a fragment number, or nullptr.
    const std::string* Fragment(int number) const;

  private:
    struct TSlot {
        bool FHeld = false;
        std::string FText;
    };
    // Forgets the fragments from the number up; their storage is kept for the next message.
    void DropFrom(int number) noexcept;

    std::array<TSlot, MaxFragments> FSlots;
    int FCount = 0;
    std::string FJoined;
};

}  // namespace quorvel
