#include "feed/Fragments.h"

namespace quorvel {

namespace {

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void TFragmentStore::Add(std::string_view text, TReceiveTime received) {
    if (text.size() < 2 || !IsAsciiDigit(text[0]) || !IsAsciiDigit(text[1]))
        return;
    // A clock set back makes the gap negative, which is no pause.
    if (FCount > 0 && received - FLastArrival >= FeedPause)
        FDiscarded += static_cast<std::uint64_t>(DropFrom(0));
    FLastArrival = received;
    const int number = (text[0] - '0') * 10 + (text[1] - '0');
    TSlot& slot = FSlots[number];
    if (slot.FHeld) {
        if (slot.FText == text) {
            ++FDuplicates;
            return;
        }
        FDiscarded += static_cast<std::uint64_t>(DropFrom(number));
    }
    slot.FHeld = true;
    slot.FText.assign(text);
    ++FCount;
}

int TFragmentStore::DropFrom(int number) noexcept {
    int dropped = 0;
    for (int i = number; i < MaxFragments && FCount > 0; ++i) {
        if (FSlots[i].FHeld) {
            FSlots[i].FHeld = false;
            --FCount;
            ++dropped;
        }
    }
    return dropped;
}

std::size_t TFragmentStore::PayloadBytes() const {
    std::size_t length = 0;
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            length += slot.FText.size() - 2;
    }
    return length;
}

const std::string& TFragmentStore::Join() {
    FJoined.clear();
    FJoined.reserve(PayloadBytes());
    for (const TSlot& slot : FSlots) {
        if (slot.FHeld)
            FJoined.append(slot.FText, 2);
    }
    return FJoined;
}

void TFragmentStore::Clear() noexcept {
    DropFrom(0);
}

const std::string* TFragmentStore::Fragment(int number) const {
    if (number < 0 || number >= MaxFragments || !FSlots[number].FHeld)
        return nullptr;
    return &FSlots[number].FText;
}

}  // namespace quorvel
